#!/usr/bin/env python3
"""Runs every case of the fault table in a process of its own.

usage: run_faults.py [--jobs N] [--timeout S] [--summary-dir DIR] -- COMMAND...

COMMAND runs the fault test binary (behind the emulator in a cross build). The
cases are listed with --gtest_list_tests and run side by side, N at a time: most
of their time goes in waits that outlast five seconds, not in work. A case
survives when its process ends with status 0 having passed its one test and no
sanitizer wrote a report. Prints "faults: N of M survived", and the output of
every case that did not; the exit status is 0 only when all survived.
"""
import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import time

SANITIZER_MARKS = (
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "WARNING: ThreadSanitizer",
    "runtime error:",
)


def list_cases(command):
    listing = subprocess.run(command + ["--gtest_list_tests"], capture_output=True, text=True,
                             timeout=120, check=True).stdout
    cases, suite = [], None
    for line in listing.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.strip()
            continue
        cases.append(suite + line.strip().split()[0])
    return cases


def run_case(command, case, timeout):
    started = time.monotonic()
    try:
        done = subprocess.run(command + ["--gtest_filter=" + case], capture_output=True,
                              text=True, timeout=timeout)
        output, status = done.stdout + done.stderr, done.returncode
    except subprocess.TimeoutExpired as expired:
        def text(part):
            return part.decode(errors="replace") if isinstance(part, bytes) else (part or "")
        output = text(expired.stdout) + text(expired.stderr)
        output += "\n(no end after %d s)\n" % timeout
        status = None
    reasons = []
    if status != 0:
        reasons.append("exit status %s" % status)
    if "[  PASSED  ] 1 test." not in output:
        reasons.append("its test did not pass")
    reasons += ["sanitizer: " + mark for mark in SANITIZER_MARKS if mark in output]
    return case, reasons, output, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("PELLEX_FAULT_JOBS", 8)))
    parser.add_argument("--timeout", type=int, default=180)
    parser.add_argument("--summary-dir")
    parser.add_argument("command", nargs="+")
    arguments = parser.parse_args()

    cases = list_cases(arguments.command)
    if not cases:
        print("faults: no cases found", file=sys.stderr)
        return 1
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, arguments.jobs)) as pool:
        runs = [pool.submit(run_case, arguments.command, case, arguments.timeout)
                for case in cases]
        for run in concurrent.futures.as_completed(runs):
            case, reasons, output, seconds = run.result()
            print("%-8s %-70s %5.1f s" % ("ok" if not reasons else "FAILED", case, seconds))
            if reasons:
                failed.append((case, reasons, output))
    for case, reasons, output in sorted(failed):
        print("\n==== %s: %s\n%s" % (case, "; ".join(reasons), output.rstrip()))
    line = "faults: %d of %d survived" % (len(cases) - len(failed), len(cases))
    if failed:
        line += " (failed: %s)" % ", ".join(sorted(case.split("/")[-1] for case, _, _ in failed))
    print(line)
    if arguments.summary_dir:
        pathlib.Path(arguments.summary_dir, "faults.txt").write_text(line + "\n")
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
