"""scripts/clang-syntax fails on what GCC takes and clang refuses, and passes its mend."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.realpath(os.environ["ORVANTA_SOURCE_DIR"])
CLANG = os.environ.get("ORVANTA_CLANG", "clang++-14")

# A lambda capturing a structured binding: C++20 allows it, GCC 12 takes it, clang 14
# refuses it; the same with the binding captured under a name of its own.
REFUSED = """#include <map>
bool f(const std::map<int, int>& m) {
  for (const auto& [key, value] : m)
    if ([&] { return value > 0; }()) return true;
  return false;
}
"""
MENDED = REFUSED.replace("[&] { return value > 0; }", "[&v = value] { return v > 0; }")


def run_check(text):
    with tempfile.TemporaryDirectory() as build:
        source = os.path.join(build, "binding.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
            json.dump([{"directory": build, "file": source,
                        "command": f"/usr/bin/c++ -std=c++20 -Wall -Werror -o binding.o -c {source}"}], f)
        return subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "clang-syntax"), build,
                               "--clang", CLANG, "--jobs", "1"], capture_output=True, text=True)


class CheckClangSyntax(unittest.TestCase):
    def test_a_construct_clang_refuses_fails(self):
        run = run_check(REFUSED)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("FAILED", run.stdout)
        self.assertIn("binding.cpp", run.stdout)

    def test_its_mend_passes(self):
        run = run_check(MENDED)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("1 files, 0 failed", run.stdout)


if __name__ == "__main__":
    unittest.main()
