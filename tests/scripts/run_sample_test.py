#!/usr/bin/env python3
"""scripts/run-sample.sh: standard output is x_zorv's report alone, and the
last line of standard error names the answer's row. Runs the script in a
copy of the tree whose cmake and install-deps.sh only print, with the
built programs.   run_sample_test.py BIN_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BIN = None


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


class RunSample(unittest.TestCase):
    def test_standard_output_is_the_report(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "scripts"))
            os.makedirs(os.path.join(tmp, "build", "bin"))
            os.makedirs(os.path.join(tmp, "tools"))
            shutil.copy(os.path.join(ROOT, "scripts", "run-sample.sh"), os.path.join(tmp, "scripts"))
            shutil.copytree(os.path.join(ROOT, "data"), os.path.join(tmp, "data"))
            write_script(os.path.join(tmp, "scripts", "install-deps.sh"), "echo installing: nothing\n")
            # A build as chatty as CMake's, on standard output.
            write_script(os.path.join(tmp, "tools", "cmake"),
                         'for i in $(seq 40); do echo "[ $i%] Building CXX object"; done\n')
            for name in ["brask-d3", "x_zorv-d3"]:
                os.symlink(os.path.join(BIN, name), os.path.join(tmp, "build", "bin", name))
            env = dict(os.environ, PATH=os.path.join(tmp, "tools") + os.pathsep + os.environ["PATH"])
            r = subprocess.run([os.path.join(tmp, "scripts", "run-sample.sh")], env=env,
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            index = os.path.join(tmp, "build", "sample-index")
            direct = subprocess.run([os.path.join(BIN, "x_zorv-d3"), "build/sample-index"],
                                    cwd=tmp, capture_output=True, text=True)
            self.assertEqual(direct.returncode, 0, direct.stderr)
            self.assertTrue(os.path.isfile(os.path.join(index, "global")))

        def shape(report):  # the times vary between runs
            return [line.split(" # ")[1] if line[:1].isdigit() else line
                    for line in report.splitlines()]
        self.assertEqual(shape(r.stdout), shape(direct.stdout))
        size = [line for line in r.stdout.splitlines() if line.endswith(" # ZORV SIZE ")]
        self.assertEqual(size, ["9 # ZORV SIZE "])
        self.assertIn("Building CXX object", r.stderr)
        last = r.stderr.splitlines()[-1]
        self.assertIn('"9 # ZORV SIZE"', last)


if __name__ == "__main__":
    BIN = sys.argv.pop(1)
    unittest.main()
