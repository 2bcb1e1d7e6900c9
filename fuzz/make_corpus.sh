#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/, from
# small inputs made with scripts/gen_data.py and indexes built by brask.
#   fuzz/make_corpus.sh BIN_DIR     (BIN_DIR holds brask-d3, brask-real-d3)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$1
gen=scripts/gen_data.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=fuzz/corpus
rm -rf "$corpus"
mkdir -p "$corpus"/{tree_file,tree_file_builder,distribution,centres,textnum,real_data,index_dir,index_dir_nostat}

# Inputs: tiny, small and the sample data.
$gen synthetic --dim 3 --templates 2 --instances 3 --objects 5 --centres independent \
    --range 0 100 --box 10 --seed 1 "$work/tiny.centres" "$work/tiny.dist"
$gen synthetic --dim 3 --templates 3 --instances 20 --objects 40 --centres anti \
    --range 0 100 --box 10 --seed 2 "$work/small.centres" "$work/small.dist"
$gen real --dim 3 --instances 3 --objects 6 --centres corr --range 0 100 --box 10 \
    --seed 3 "$work/tiny.txt"
cp "$work/tiny.dist" "$corpus/distribution/tiny"
cp data/sample/dist.bin "$corpus/distribution/sample"
cp "$work/tiny.centres" "$corpus/centres/tiny"
cp data/sample/centres.txt "$corpus/centres/sample"
cp data/sample/centres.txt "$corpus/textnum/sample"
printf '4 3\n+1.5e+3 -0.25 00012 .5 1e 7 1e-50 3.4e38 0x1p3\n4e39 1..2 -.e5\n' > "$corpus/textnum/forms"
cp "$work/tiny.txt" "$corpus/real_data/tiny"
cp data/sample/real.txt "$corpus/real_data/sample"

# Packs an index directory into one input: global, global_STAT, 0, 1, ...
pack() {
    local dir=$1 out=$2 n
    n=$(( $(stat -c %s "$dir/global_STAT") / 24 ))
    {
        cat "$dir/global"; printf '#@FILE@#'; cat "$dir/global_STAT"
        for ((i = 0; i < n; i++)); do printf '#@FILE@#'; cat "$dir/$i"; done
    } > "$out"
}

build() {  # build NAME brask-arguments...
    local name=$1; shift
    mkdir -p "$work/$name"
    "$@" "$work/$name" "${PAGE_K[@]}" 2>/dev/null
}
PAGE_K=(1)
build tiny "$bin/brask-d3" "$work/tiny.centres" "$work/tiny.dist"
build small "$bin/brask-d3" "$work/small.centres" "$work/small.dist"
PAGE_K=()
build real "$bin/brask-real-d3" "$work/tiny.txt"
printf '0 3\n' > "$work/none.centres"
printf '\0\0\0\0\3\0\0\0' > "$work/none.dist"
build none "$bin/brask-d3" "$work/none.centres" "$work/none.dist"

for name in tiny real none; do
    pack "$work/$name" "$corpus/index_dir/$name"
done
# small: an index root over 40 objects with deep instance trees.
pack "$work/small" "$corpus/index_dir/small"
cp "$corpus"/index_dir/* "$corpus/index_dir_nostat/"

for f in tiny/global tiny/0 small/global small/0 small/7 none/global real/global real/2; do
    cp "$work/$f" "$corpus/tree_file/${f//\//-}"
done
cp "$corpus"/tree_file/* "$corpus/tree_file_builder/"
du -sh "$corpus"/*
