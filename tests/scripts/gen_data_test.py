#!/usr/bin/env python3
"""The generator writes each coordinate as the float it is, and keeps its
rounded output for the committed sample data."""

import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GEN = os.path.join(ROOT, "scripts", "gen_data.py")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import gen_data  # noqa: E402

f32 = gen_data.f32


def generate(*args):
    return subprocess.run([sys.executable, GEN] + [str(a) for a in args],
                          capture_output=True, text=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FloatText(unittest.TestCase):
    def check(self, x):
        text = gen_data.float_text(x)
        self.assertNotIn("e", text.lower())
        self.assertEqual(struct.pack("<f", float(text)), struct.pack("<f", f32(x)), text)
        digits = len(text.lstrip("-").replace(".", "").strip("0"))
        for fewer in range(1, digits):
            self.assertNotEqual(f32(float("%.*g" % (fewer, f32(x)))), f32(x),
                                "%s is not the shortest" % text)

    def test_reads_back_as_the_same_float_in_the_fewest_digits(self):
        cases = [0.1, 0.01, 0.001, 1e-30, 1.4e-45, -0.0, 0.0, 16777217.0, 3.4e38,
                 -123.456, 10000.0, 0.0049999]
        rng = random.Random(3)
        while len(cases) < 3000:
            v = struct.unpack("<f", struct.pack("<I", rng.getrandbits(32)))[0]
            if v == v and abs(v) != float("inf"):
                cases.append(v)
        for x in cases:
            with self.subTest(x=x):
                self.check(x)


class Output(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.path = lambda name: os.path.join(self.tmp.name, name)

    def tearDown(self):
        self.tmp.cleanup()

    def test_a_small_range_keeps_its_values_apart(self):
        # Rounded to 2 decimals, every value of this range is -0, 0 or 0.01.
        r = generate("real", "--dim", 2, "--instances", 5, "--objects", 40,
                     "--range", 0, 0.01, "--box", 0.001, self.path("r"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = generate("synthetic", "--dim", 2, "--templates", 2, "--objects", 40,
                     "--range", 0, 0.01, "--box", 0.001, self.path("c"), self.path("d"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.path("r")) as f:
            real = [line.split()[1:] for line in f.readlines()[1:]]
        real = [v for fields in real if len(fields) == 2 for v in fields]
        with open(self.path("c")) as f:
            centres = [v for line in f.readlines()[1:] for v in line.split()]
        for name, values, lo, hi in [("real", real, -0.0005, 0.0105),
                                     ("centres", centres, 0, 0.01)]:
            with self.subTest(name):
                self.assertEqual(len(values), 40 * (5 if name == "real" else 1) * 2)
                self.assertEqual(len(set(values)), len(values))
                for v in values:
                    self.assertEqual(v, gen_data.float_text(float(v)))
                    self.assertTrue(lo <= float(v) <= hi, v)

    def test_two_decimals_remake_the_sample_data(self):
        common = ["--dim", 3, "--centres", "independent", "--range", 0, 100, "--box", 10,
                  "--seed", 7, "--decimals", 2]
        r = generate("synthetic", "--templates", 4, "--instances", 5, "--objects", 40,
                     *common, self.path("centres.txt"), self.path("dist.bin"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = generate("real", "--instances", 4, "--objects", 30, *common, self.path("real.txt"))
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ["centres.txt", "dist.bin", "real.txt"]:
            with self.subTest(name):
                self.assertEqual(read(self.path(name)),
                                 read(os.path.join(ROOT, "data", "sample", name)))

    def test_refuses_what_no_float_holds(self):
        for args, message in [(["--decimals", -1], "--decimals must not be negative"),
                              (["--range", 0, 1e39], "within float's range"),
                              (["--range", "nan", 1], "within float's range"),
                              (["--box", "inf"], "within float's range")]:
            with self.subTest(args=args):
                r = generate("real", *args, self.path("r"))
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.path("r")))


if __name__ == "__main__":
    unittest.main()
