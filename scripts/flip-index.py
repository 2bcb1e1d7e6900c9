#!/usr/bin/env python3
"""Flips every byte of every file of an index directory, once with each mask
(0x80 and 0x01 by default), each on a fresh copy of the directory, runs the
query program on it and counts per file class (global, instance trees,
global_STAT) the runs that were refused (status 3), gave the same skyline
size (status 0), gave another size (status 0) or ended otherwise.

    scripts/flip-index.py [--jobs N] [--csv OUT] [--masks 0x80,0x01] QUERY_PROGRAM INDEX_DIR

--csv writes one row per run: file, offset, mask, outcome, the failed
condition or the size. A directory of 80 objects of 10 instances (DIM 3)
takes about 220 000 runs, some 4 minutes on 4 jobs.
"""
import argparse
import collections
import csv
import multiprocessing
import os
import re
import shutil
import subprocess
import tempfile

OUTCOMES = ("refused", "same", "wrong", "other")


def run(program, index):
    try:
        r = subprocess.run([program, index], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
    except subprocess.TimeoutExpired:
        return "timeout", None, ""
    size = re.search(rb"^(\d+) # ZORV SIZE", r.stdout, re.M)
    lines = r.stderr.decode(errors="replace").strip().splitlines()
    return r.returncode, int(size.group(1)) if size else None, lines[-1] if lines else ""


def flip_files(task):
    program, source, names, masks, expected = task
    work = tempfile.mkdtemp(prefix="flip-index-")
    index = os.path.join(work, "index")
    shutil.copytree(source, index)
    rows = []
    try:
        for name in names:
            path = os.path.join(index, name)
            with open(path, "rb") as f:
                original = f.read()
            for offset in range(len(original)):
                for mask in masks:
                    damaged = bytearray(original)
                    damaged[offset] ^= mask
                    with open(path, "wb") as f:
                        f.write(damaged)
                    status, size, last = run(program, index)
                    if status == 3:
                        rows.append((name, offset, mask, "refused",
                                     re.sub(r"^.*Assertion `", "", last)))
                    elif status == 0:
                        rows.append((name, offset, mask, "same" if size == expected else "wrong",
                                     size))
                    else:
                        rows.append((name, offset, mask, "other", status))
            with open(path, "wb") as f:
                f.write(original)
    finally:
        shutil.rmtree(work)
    return rows


def file_class(name):
    return name if name in ("global", "global_STAT") else "instance trees"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("index")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--csv")
    parser.add_argument("--masks", default="0x80,0x01")
    args = parser.parse_args()
    masks = [int(m, 0) for m in args.masks.split(",")]
    status, expected, last = run(args.program, args.index)
    if status != 0:
        raise SystemExit("the undamaged index is not answered: " + last)
    names = sorted(os.listdir(args.index))
    tasks = [(args.program, args.index, names[i::4 * args.jobs], masks, expected)
             for i in range(4 * args.jobs)]
    counts = collections.Counter()
    out = open(args.csv, "w", newline="") if args.csv else None
    writer = csv.writer(out) if out else None
    with multiprocessing.Pool(args.jobs) as pool:
        for rows in pool.imap_unordered(flip_files, tasks):
            for row in rows:
                counts[(file_class(row[0]), row[3])] += 1
            if writer:
                writer.writerows(rows)
    if out:
        out.close()
    print("skyline size %d" % expected)
    print("%-15s" % "file class" + "".join("%9s" % o for o in OUTCOMES) + "%9s" % "total")
    for cls in ("global", "instance trees", "global_STAT"):
        row = [counts[(cls, o)] for o in OUTCOMES]
        print("%-15s" % cls + "".join("%9d" % n for n in row) + "%9d" % sum(row))


if __name__ == "__main__":
    main()
