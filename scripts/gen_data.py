#!/usr/bin/env python3
"""Generates input files for brask, deterministically from a seed.

Synthetic-data mode (a text centres file and a binary distribution file of
templates, given in brask's order: centres first):

    gen_data.py synthetic --dim 3 --templates 10 --instances 10 \
        --objects 10000 --centres anti --range 0 10000 --box 100 \
        --seed 1 OUT.centres OUT.dist
    brask-d3 OUT.centres OUT.dist INDEX_DIR

Real-data mode (one text file of objects and their instances):

    gen_data.py real --dim 3 --instances 10 --objects 1000 \
        --centres independent --range 0 10000 --box 100 --seed 1 OUT.txt
    brask-real-d3 OUT.txt INDEX_DIR

gen_data.py --help lists the options and their defaults. Every number
written is a float (IEEE single), as brask reads it: the text files give the
shortest decimal that reads back as that float (unless --decimals asks for
rounding), the binary file the float's bytes. An object's
probabilities are multiples of 2^-20 that sum to exactly 1, so every float
sum over them is exact. Templates' boxes are the smallest boxes around their
offsets. Python standard library only.
"""

import argparse
import decimal
import math
import random
import struct

WEIGHT_UNIT = 1 << 20
FLT_MAX = 3.4028234663852886e38


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_text(x):
    """The shortest decimal, without exponent, that reads back as f32(x)."""
    v = f32(x)
    for digits in range(1, 10):
        text = "%.*g" % (digits, v)
        if f32(float(text)) == v:
            break
    return format(decimal.Decimal(text), "f")


def number_text(x, decimals):
    """A coordinate as written: the float it is, or rounded to decimals."""
    if decimals is None:
        return float_text(x)
    return "%.*f" % (decimals, x)


def probabilities(rng, n):
    """n float probabilities with an exact float sum of 1."""
    if n == 0:
        return []
    cuts = sorted(rng.randrange(1, WEIGHT_UNIT) for _ in range(n - 1))
    bounds = [0] + cuts + [WEIGHT_UNIT]
    return [(bounds[k + 1] - bounds[k]) / WEIGHT_UNIT for k in range(n)]


def unit_centre(rng, dim, kind):
    """A point of [0, 1]^dim with the requested correlation."""
    while True:
        if kind == "independent":
            p = [rng.random() for _ in range(dim)]
        elif kind == "corr":
            t = rng.random()
            p = [t + rng.gauss(0, 0.05) for _ in range(dim)]
        else:  # anti: near the plane where the coordinates sum to dim / 2
            p = [rng.random() for _ in range(dim)]
            shift = rng.gauss(0.5, 0.05) - sum(p) / dim
            p = [x + shift for x in p]
        if all(0 <= x <= 1 for x in p):
            return p


def centres(rng, args):
    lo, hi = args.range
    if args.decimals is None:
        place = f32
    else:
        def place(x):
            return round(x, args.decimals)
    return [[place(lo + x * (hi - lo)) for x in unit_centre(rng, args.dim, args.centres)]
            for _ in range(args.objects)]


def offsets(rng, args, n):
    half = args.box / 2
    return [[f32(rng.uniform(-half, half)) for _ in range(args.dim)] for _ in range(n)]


def write_synthetic(args, dist_path, centres_path):
    rng = random.Random(args.seed)
    with open(dist_path, "wb") as out:
        out.write(struct.pack("<ii", args.templates, args.dim))
        for j in range(args.templates):
            offs = offsets(rng, args, args.instances)
            probs = probabilities(rng, args.instances)
            low = [min((o[d] for o in offs), default=0.0) for d in range(args.dim)]
            high = [max((o[d] for o in offs), default=0.0) for d in range(args.dim)]
            out.write(struct.pack("<ii", j, args.instances))
            out.write(struct.pack("<%df" % args.dim, *low))
            out.write(struct.pack("<%df" % args.dim, *high))
            for o, p in zip(offs, probs):
                out.write(struct.pack("<%df" % (args.dim + 1), *o, p))
    with open(centres_path, "w") as out:
        out.write("%d %d\n" % (args.objects, args.dim))
        for c in centres(rng, args):
            out.write(" ".join(number_text(x, args.decimals) for x in c) + "\n")


def write_real(args, path):
    rng = random.Random(args.seed)
    half = args.box / 2
    with open(path, "w") as out:
        out.write("%d %d\n" % (args.objects, args.dim))
        for i, c in enumerate(centres(rng, args)):
            out.write("%d %d\n" % (i, args.instances))
            for k in range(args.instances):
                x = [cd + rng.uniform(-half, half) for cd in c]
                out.write("%d " % k + " ".join(number_text(v, args.decimals) for v in x)
                          + "\n")


def main():
    parser = argparse.ArgumentParser(
        description="Writes input files for brask (see README.md, 'Input files').")
    parser.add_argument("mode", choices=["synthetic", "real"],
                        help="synthetic: a centres file and a distribution file; "
                             "real: one real-data file")
    parser.add_argument("paths", nargs="+", metavar="PATH",
                        help="synthetic: CENTRES DIST (brask's order); real: TXT")
    parser.add_argument("--dim", type=int, default=3,
                        help="dimensionality, 2 to 5; must match the brask build "
                             "(default 3)")
    parser.add_argument("--templates", type=int, default=None,
                        help="synthetic only: number of templates; object i uses "
                             "template i mod T (default 10)")
    parser.add_argument("--instances", type=int, default=10,
                        help="instances per template (synthetic) or per object "
                             "(real), at least 1 (default 10)")
    parser.add_argument("--objects", type=int, default=1000,
                        help="number of objects (default 1000)")
    parser.add_argument("--centres", choices=["independent", "corr", "anti"],
                        default="independent",
                        help="placement of the centres: independent, corr "
                             "(correlated) or anti (anti-correlated) "
                             "(default independent)")
    parser.add_argument("--range", type=float, nargs=2, default=[0.0, 10000.0],
                        metavar=("LO", "HI"),
                        help="coordinate range of the centres (default 0 10000)")
    parser.add_argument("--box", type=float, default=100.0,
                        help="instances lie in a cube of this side around their "
                             "centre (default 100)")
    parser.add_argument("--decimals", type=int, default=None, metavar="N",
                        help="round the coordinates of the text files (centres, "
                             "real-data instances) to N decimals (data/sample and "
                             "the benchmarks use 2); by default each is "
                             "written as the float that brask reads, in the "
                             "shortest decimal that reads back as it")
    parser.add_argument("--seed", type=int, default=1,
                        help="random seed; equal arguments give equal files "
                             "(default 1)")
    args = parser.parse_args()
    if not 2 <= args.dim <= 5:
        parser.error("--dim must lie in 2 to 5")
    if args.instances < 1:
        parser.error("--instances must be at least 1: brask refuses objects "
                     "without instances")
    if args.objects < 0:
        parser.error("--objects must not be negative")
    if args.decimals is not None and args.decimals < 0:
        parser.error("--decimals must not be negative")
    bounds = [args.range[0], args.range[1], args.box]
    if not all(math.isfinite(v) and abs(v) <= FLT_MAX / 4 for v in bounds):
        parser.error("--range and --box must keep every coordinate within float's range")
    if args.mode == "synthetic":
        if args.templates is None:
            args.templates = 10
        if len(args.paths) != 2:
            parser.error("synthetic needs CENTRES and DIST paths")
        if args.objects > 0 and args.templates < 1:
            parser.error("objects need at least one template")
        if args.templates > args.objects:
            parser.error("more templates than objects")
        centres_path, dist_path = args.paths
        write_synthetic(args, dist_path, centres_path)
    else:
        if args.templates is not None:
            parser.error("--templates applies to synthetic only")
        if len(args.paths) != 1:
            parser.error("real needs one TXT path")
        write_real(args, args.paths[0])


if __name__ == "__main__":
    main()
