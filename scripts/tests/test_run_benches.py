"""`make bench`'s runner on a folder of small programs: every one runs, and any failure fails the run."""

import os
import stat
import subprocess
import tempfile
import textwrap
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "run-benches.sh")

# What a program ending in BENCHMARK_MAIN prints for lines that called SkipWithError.
ERRED = """echo "BM_Fetch/10           ERROR OCCURRED: 'query failed'"
echo "BM_Fetch/20                 12 ns         12 ns     1000"
"""
SKIPPED = """echo "BM_Multicast/10/iterations:1/manual_time ERROR OCCURRED: 'skipped: no network namespaces'"
"""


def write_program(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write("#!/bin/sh\n" + textwrap.dedent(body))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class RunBenches(unittest.TestCase):
    def run_folder(self, programs):
        with tempfile.TemporaryDirectory() as folder:
            for name, body in programs.items():
                write_program(folder, name, body)
            # Not a program: left alone.
            with open(os.path.join(folder, "bench_notes.txt"), "w") as out:
                out.write("x")
            return subprocess.run(["bash", SCRIPT, folder], capture_output=True, text=True)

    def test_cases(self):
        cases = [
            # (programs, exit status, names that must run, names reported failed)
            ({"bench_a": "echo a-ran\n", "bench_b": "echo b-ran\n"}, 0, ["a-ran", "b-ran"], []),
            ({"bench_a": "echo a-ran; exit 3\n", "bench_b": "echo b-ran\n"}, 1, ["a-ran", "b-ran"], ["bench_a"]),
            ({"bench_a": "echo a-ran\n", "bench_b": "echo b-ran; kill -ABRT $$\n"}, 1, ["a-ran", "b-ran"], ["bench_b"]),
            ({"bench_a": "exit 1\n", "bench_b": "exit 2\n"}, 1, [], ["bench_a", "bench_b"]),
            # The benchmark library prints a line that erred and still exits 0; a skip says so.
            ({"bench_a": ERRED, "bench_b": "echo b-ran\n"}, 1, ["b-ran"], ["bench_a"]),
            ({"bench_a": SKIPPED, "bench_b": "echo b-ran\n"}, 0, ["b-ran"], []),
        ]
        for programs, status, ran, failed in cases:
            with self.subTest(programs=programs):
                result = self.run_folder(programs)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                for line in ran:
                    self.assertIn(line, result.stdout)
                for name in failed:
                    self.assertIn(name + " FAILED", result.stderr)
                if not failed:
                    self.assertNotIn("FAILED", result.stderr)

    def test_lines_that_erred_or_skipped_are_named_at_the_end(self):
        result = self.run_folder({"bench_a": ERRED, "bench_b": SKIPPED})
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("bench_a FAILED (a line erred)", result.stderr)
        self.assertNotIn("bench_b FAILED", result.stderr)
        tail = result.stderr[result.stderr.rindex("bench_a FAILED") :]
        self.assertIn("erred: bench_a BM_Fetch/10: query failed", tail)
        self.assertNotIn("BM_Fetch/20", result.stderr)
        self.assertIn("skipped: bench_b BM_Multicast/10/iterations:1/manual_time: no network namespaces", result.stdout)


if __name__ == "__main__":
    unittest.main()
