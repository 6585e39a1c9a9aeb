"""The build fails on a warning in the project's own code and lets the code generated from
our protobuf schemas warn, read from the build's compile commands."""

import json
import os
import shlex
import subprocess
import tempfile
import unittest

SOURCE = os.path.realpath(os.environ["ORVANTA_SOURCE_DIR"])
BINARY = os.path.realpath(os.environ["ORVANTA_BINARY_DIR"])


def compile_commands():
    with open(os.path.join(BINARY, "compile_commands.json"), encoding="utf-8") as commands:
        for entry in json.load(commands):
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            yield os.path.realpath(os.path.join(entry["directory"], entry["file"])), entry["directory"], arguments


def fails_on_warnings(arguments):
    """Whether the last word on -Werror in the command turns warnings into errors."""
    verdict = False
    for argument in arguments:
        if argument == "-Werror":
            verdict = True
        elif argument == "-Wno-error":
            verdict = False
    return verdict


class CheckWarningsFail(unittest.TestCase):
    def test_own_files_fail_on_warnings_and_generated_ones_do_not(self):
        own, generated = [], []
        for path, _, arguments in compile_commands():
            if path.startswith(BINARY + os.sep):
                # What the build writes: the protobuf classes are the generator's; the
                # rest (the build's facts) is ours.
                (generated if path.endswith(".pb.cc") else own).append((path, arguments))
            elif path.startswith(SOURCE + os.sep):
                own.append((path, arguments))
        self.assertGreater(len(own), 100)
        self.assertEqual([path for path, arguments in own if not fails_on_warnings(arguments)], [])
        self.assertGreater(len(generated), 0)
        self.assertEqual([path for path, arguments in generated if fails_on_warnings(arguments)], [])

    def test_a_warning_in_an_own_file_fails_its_compile(self):
        # The base library's command: its own file's, or, where the build compiles the
        # library's files in batches, a batch's.
        batch = os.path.join(BINARY, "base", "CMakeFiles", "base.dir", "Unity") + os.sep
        path, directory, arguments = next(
            (p, d, a) for p, d, a in compile_commands()
            if p == os.path.join(SOURCE, "base", "Logging.cpp") or p.startswith(batch))
        with tempfile.TemporaryDirectory() as scratch:
            source = os.path.join(scratch, "warns.cpp")
            with open(source, "w", encoding="utf-8") as text:
                text.write("int Answer(int a) {\n  int unused;\n  return a;\n}\n")
            command = []
            skip = False
            for argument in arguments:
                if skip:
                    skip = False
                    continue
                if argument in ("-o", "-MF", "-MT"):
                    skip = True
                    command += [argument, os.path.join(scratch, "warns" + argument[1:].lower())]
                    continue
                command.append(source if os.path.realpath(os.path.join(directory, argument)) == path else argument)
            result = subprocess.run(command, cwd=directory, capture_output=True, text=True, check=False,
                                    env=dict(os.environ, CCACHE_DISABLE="1"))
        self.assertNotEqual(result.returncode, 0, result.stderr)
        self.assertIn("unused variable", result.stderr)
        self.assertIn("-Werror", result.stderr)


if __name__ == "__main__":
    unittest.main()
