#!/usr/bin/env python3
"""The fuzz runner (tools/run-fuzz.sh) on a build folder of its own, whose targets are copies of one
small libFuzzer program that does with every input what its name says: return, read past a block,
sleep (what a busy machine does to an input: wall time without processor time), spin for ever, or
spin for a while. A finding fails the run, and its log names the target, the report and the
input's bytes; an input that only ran long on the clock does not fail it.
  run_fuzz_test.py <C++ compiler with libFuzzer>"""

import base64
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

RUNNER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "run-fuzz.sh"))
COMPILER = "clang++"

# The runner's time-out for one input, in seconds; the fixture's sleep and spin are measured in it.
TIMEOUT = 2

TARGET = r"""
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

// What every input does, by the program's name: the fuzzer cannot reach one from another.
static std::string behaviour;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string program = (*argv)[0];
    behaviour = program.substr(program.rfind('/') + 1);
    return 0;
}

// Spends processor time, not only wall time, until the process has used the given seconds of it
// (for ever with 0).
static void Spin(double seconds)
{
    volatile unsigned sink = 0;
    while (seconds == 0 || double(std::clock()) / CLOCKS_PER_SEC < seconds)
        sink = sink + 1;
}

// The empty input, which libFuzzer runs first, does nothing: the first input that acts is the seed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (behaviour == "overflow_fuzz")
    {
        char* copy = new char[size];
        std::memcpy(copy, data, size);
        volatile char past = copy[size];
        (void)past;
        delete[] copy;
    }
    else if (behaviour == "sleep_fuzz")
        std::this_thread::sleep_for(std::chrono::milliseconds(TIMEOUT_MS * 3));
    else if (behaviour == "spin_fuzz")
        Spin(0);
    else if (behaviour == "slow_fuzz")
        Spin(TIMEOUT_MS * 1.5 / 1000);
    return 0;
}
"""

# The overflowing target's seed: longer than libFuzzer prints itself, and not text.
OVERFLOW_INPUT = bytes(range(256)) * 2

SEEDS = {
    "fine": b"fine",
    "overflow": OVERFLOW_INPUT,
    "sleep": b"sleep",
    "spin": b"spin",
    "slow": b"slow",
}


class FuzzBuild:
    """A build folder as the fuzz build lays it out: bin/<target>, and fuzz-targets.txt listing each
    target with its seed folder."""

    def __init__(self):
        self._top = tempfile.TemporaryDirectory()
        self.folder = self._top.name
        source = os.path.join(self.folder, "target.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(TARGET)
        os.makedirs(os.path.join(self.folder, "bin"))
        self._program = os.path.join(self.folder, "bin", "fixture")
        subprocess.run([COMPILER, "-g", "-O1", "-fsanitize=fuzzer,address", f"-DTIMEOUT_MS={TIMEOUT * 1000}",
                        source, "-o", self._program], check=True)

    def close(self):
        self._top.cleanup()

    def run(self, names):
        """The runner's exit status and output on the targets of the given seeds, all at once."""
        with open(os.path.join(self.folder, "fuzz-targets.txt"), "w", encoding="utf-8") as listing:
            for name in names:
                target = name + "_fuzz"
                seeds = os.path.join(self.folder, "seeds", name)
                os.makedirs(seeds, exist_ok=True)
                with open(os.path.join(seeds, "seed"), "wb") as f:
                    f.write(SEEDS[name])
                if not os.path.exists(os.path.join(self.folder, "bin", target)):
                    os.link(self._program, os.path.join(self.folder, "bin", target))
                listing.write(f"{target} {seeds}\n")
        environment = dict(os.environ, FUZZ_JOBS=str(len(names)), FUZZ_TIMEOUT=str(TIMEOUT),
                           FUZZ_HANG_FACTOR="10")
        environment.pop("ASAN_OPTIONS", None)
        result = subprocess.run([RUNNER, self.folder, "2"], capture_output=True, text=True, env=environment)
        return result.returncode, result.stdout + result.stderr


def summary_line(output, target):
    match = re.search(f"^{target}: (.*)$", output, re.MULTILINE)
    return match.group(1) if match else ""


def logged_input(output, target):
    """The bytes the log gives for the target's input."""
    match = re.search(f"^== {target}: the input, .*\n== to run it again: base64 -d <<'EOF'.*\n"
                      "((?:.*\n)*?)EOF$", output, re.MULTILINE)
    return gzip.decompress(base64.b64decode(match.group(1))) if match else None


class RunFuzzTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = FuzzBuild()

    @classmethod
    def tearDownClass(cls):
        cls.build.close()

    def test_findings_fail_the_run_with_their_report_and_input(self):
        status, output = self.build.run(["fine", "overflow", "spin", "slow"])
        self.assertEqual(status, 1, output)
        self.assertRegex(summary_line(output, "fine_fuzz"), r"^\d+ executions, no finding$", output)
        cases = [
            ("overflow_fuzz", "AddressSanitizer: heap-buffer-overflow",
             "the report, of the input run again alone", OVERFLOW_INPUT),
            ("spin_fuzz", "libFuzzer: timeout", "ALARM: working on the last Unit", b"spin"),
            ("slow_fuzz", "libFuzzer: timeout", "ALARM: working on the last Unit", b"slow"),
        ]
        for target, error, report, seed in cases:
            with self.subTest(target):
                self.assertRegex(summary_line(output, target), f"^FAILED after .*: ==\\d+== ?ERROR: {error}",
                                 output)
                self.assertIn(f"== {target}: ", output)
                self.assertIn(report, output.split(f"== {target}: ", 1)[1])
                self.assertEqual(logged_input(output, target), seed, output)
        # Alone, the spinning input hangs again; the slow one ends, but has used the time-out's
        # length of processor time.
        self.assertIn("== spin_fuzz: the report, of the input run again alone", output)
        self.assertRegex(summary_line(output, "slow_fuzz"),
                         r"; alone it took [\d.]+s, ([3-9]|\d\d)\.\ds of processor")

    def test_an_input_slow_only_on_the_clock_passes_and_is_named(self):
        status, output = self.build.run(["fine", "sleep"])
        self.assertEqual(status, 0, output)
        self.assertRegex(summary_line(output, "sleep_fuzz"),
                         rf"^\d+ executions, no finding: timeout-[0-9a-f]+ ran over {TIMEOUT}s on the busy "
                         r"machine; alone it took [\d.]+s, [01]\.\ds of processor time$", output)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        COMPILER = sys.argv.pop(1)
    unittest.main()
