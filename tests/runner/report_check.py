#!/usr/bin/env python3
# SPDX-License-Identifier: Zlib
"""The test command's steps (tests/suite) under CTest and its report
(scripts/test-report), with steps of its own that fail, pass, skip and
write JUnit files as the real ones do: a step whose need failed does not
run and says why, a step starts once its needs have ended, and every skip,
failure and pass is counted as what it is.

    report_check.py CMAKE SUITE TEST_REPORT TESTING_CMAKE SKIP_FIXTURE
"""

import os
import re
import subprocess
import sys
import tempfile
import time

STEP = """#!/bin/sh
set -e
w={work}
case $1 in
  linux-build) echo "the compiler said no"; exit 1 ;;
  windows-build) sleep 2 ;;
  windows-tests) "{ctest}" --test-dir "$w/a" -R '^(passes|skips_and_fails|missing)$' --output-junit "$w/out/a.xml" ;;
  # A sanitizer report after tests that passed.
  sanitize) "{ctest}" --test-dir "$w/b" -R '^(passes|skips|skips_among_passes)$' --output-junit "$w/out/b.xml"
    echo "a report"; exit 1 ;;
  fuzz) "{fixture}" --gtest_filter=Fixture.Passes:Fixture.Skips:Fixture.Fails:Fixture.DISABLED_Off \\
    --gtest_output=xml:"$w/out/fuzz.xml" ;;
  mutants) echo "mutants: some-mutant: cannot run here (0 s)" ;;
esac
"""

PROJECT = """cmake_minimum_required(VERSION 3.21)
project(report_check NONE)
enable_testing()
include("{testing}")
kelvor_add_ctest(passes "{fixture}" --gtest_filter=Fixture.Passes)
kelvor_add_ctest(skips "{fixture}" --gtest_filter=Fixture.Skips)
kelvor_add_ctest(skips_among_passes "{fixture}" --gtest_filter=Fixture.Passes:Fixture.Skips)
kelvor_add_ctest(skips_and_fails "{fixture}" --gtest_filter=Fixture.Skips:Fixture.Fails)
add_test(NAME missing COMMAND "${{CMAKE_CURRENT_SOURCE_DIR}}/a-program-the-build-did-not-make")
"""

EXPECTED = [
    r"^tests: 4 passed, 6 failed, 4 skipped$",
    r"^   linux-tests +- +- +-  not run \(linux-build failed\)$",
    r"^   release-check +- +- +-  not run \(linux-build failed\)$",
    r"^   windows-tests( +\d+){3}  FAILED$",
    r"^   wine-prefix( +\d+){3}  passed$",
    r"^== FAILED: linux-build, its log .*:\nthe compiler said no\n== end of linux-build's log$",
    r"^== skipped: skips \(sanitize\): cannot do what it checks$",
    r"^== skipped: skips_among_passes \(sanitize\): cannot do what it checks$",
    r"^== skipped: Fixture\.Skips \(fuzz\): cannot do what it checks$",
    r"^== skipped: mutant some-mutant \(mutants\): ",
    r"^== FAILURES above",
]


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def main():
    cmake, suite, report, testing, fixture = sys.argv[1:6]
    ctest = os.path.join(os.path.dirname(cmake), "ctest")
    failures = []
    with tempfile.TemporaryDirectory(prefix="kelvor-report-") as work:
        out = os.path.join(work, "out")
        os.mkdir(out)
        with open(os.path.join(work, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format(testing=testing, fixture=fixture))
        # A tree for each step that runs CTest, since they run side by side.
        for tree in ("a", "b"):
            r = run([cmake, "-S", work, "-B", os.path.join(work, tree)])
            if r.returncode != 0:
                sys.exit(r.stdout)
        step = os.path.join(work, "step")
        with open(step, "w") as f:
            f.write(STEP.format(work=work, ctest=ctest, fixture=fixture))
        started = int(time.time())
        r = run([cmake, "-S", suite, "-B", os.path.join(work, "suite"), "-DOUT=" + out, "-DSTEP_COMMAND=sh;" + step])
        if r.returncode != 0:
            sys.exit(r.stdout)
        # The fixture's failure must be a plain one, whatever the run around
        # this asks of GoogleTest (the mutation check: a break, a stop).
        env = {k: v for k, v in os.environ.items() if not k.startswith("GTEST_")}
        run([ctest, "--test-dir", os.path.join(work, "suite"), "-j", "16", "--output-junit", out + "/steps.xml"], env=env)
        r = run([sys.executable, report, out, str(started), "linux-tests", "windows-tests=a.xml", "mutants",
                 "sanitize=b.xml", "release-check", "fuzz=fuzz.xml"])
        if r.returncode != 1:
            failures.append(f"exit status {r.returncode}, not 1")
        for pattern in EXPECTED:
            if not re.search(pattern, r.stdout, re.M):
                failures.append("no line " + pattern)

        def start(name):
            with open(os.path.join(out, name + ".start")) as f:
                return int(f.read())

        if start("windows-tests") < start("windows-build") + 2:
            failures.append("windows-tests started before windows-build had ended")
    for f in failures:
        print("FAILED: " + f)
    if failures:
        print(r.stdout)
        return 1
    print("report check: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
