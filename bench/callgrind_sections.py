#!/usr/bin/env python3
"""Reads the callgrind dumps of several runs of `pellex_bench --instructions N` and prints
instructions per operation for each section, the library's sections against their floors.

Under callgrind one thread runs at a time, and whether a wait finds its semaphore already
posted depends on when valgrind switches threads: a section lands in one of a few modes,
told apart by the waits per operation that took the slow path (into the kernel). For each
section the run with the fewest slow waits is taken (then the fewest instructions), and two
sections are compared only when they are in the same mode.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

LIBRARY = [
    # section, its floor, goal (at most this many times the floor)
    ("library_command", "baseline2W_mailbox_log_write", 1.15),
    ("library_memory_frame", "baseline2bW_mailbox_gate_log_write", 1.4),
    ("library_handle_frame", "baseline2bW_mailbox_gate_log_write", 1.4),
]
FLOORS = [
    "baseline2_mailbox", "baseline2W_mailbox_log_write", "baseline2b_mailbox_gate",
    "baseline2bW_mailbox_gate_log_write", "baseline2L_mailbox_log",
    "baseline2bL_mailbox_gate_log", "baseline2f_mailbox_fifo", "baseline1_ping_pong",
    "baseline3_cv_frame_queue",
]
SAME_MODE = 0.05      # slow waits per operation within which two sections share a mode
LOG_CALLS = re.compile(r":__android_log_(print|write) ")


class Section:
    def __init__(self, name, instructions, slow_waits, log, run):
        self.name = name
        self.instructions = instructions
        self.slow_waits = slow_waits
        self.log = log
        self.run = run


def read_dump(path, count):
    """One section's dump: its name, instructions, slow waits and log share, per operation."""
    name = None
    total = 0
    slow = 0
    names = {}
    callee = None
    with open(path) as dump:
        for line in dump:
            if line.startswith("desc: Trigger: Client Request: "):
                name = line.split("Client Request: ", 1)[1].strip()
            elif line.startswith("summary: "):
                total = int(line.split()[1])
            elif line.startswith(("fn=", "cfn=")):
                key, _, rest = line.strip().partition("=")
                match = re.match(r"\((\d+)\)(?: (.*))?$", rest)
                if match:
                    if match.group(2):
                        names[match.group(1)] = match.group(2)
                    rest = names.get(match.group(1), "")
                callee = rest if key == "cfn" else None
            elif line.startswith("calls=") and callee is not None:
                if "sem_wait_slow" in callee:
                    slow += int(line[6:].split()[0])
    if name is None:
        return None
    annotated = subprocess.run(
        ["callgrind_annotate", "--inclusive=yes", "--auto=no", "--threshold=100", path],
        capture_output=True, text=True).stdout
    log = 0
    for line in annotated.splitlines():
        if LOG_CALLS.search(line):
            log += int(line.split()[0].replace(",", ""))
    return name, total / count, slow / count, log / count


def chosen(sections):
    """The run of a section with the fewest slow waits, then the fewest instructions."""
    return min(sections, key=lambda s: (round(s.slow_waits, 2), s.instructions))


def spread_in_mode(sections, best):
    """Spread of the runs in the chosen run's mode, relative to the chosen run."""
    same = [s.instructions for s in sections if abs(s.slow_waits - best.slow_waits) <= SAME_MODE]
    return (max(same) - min(same)) / best.instructions if same else 0, len(same)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory", help="one subdirectory per run, each with its dumps")
    parser.add_argument("count", type=int, help="operations per section")
    args = parser.parse_args()

    runs = sorted(d for d in glob.glob(os.path.join(args.directory, "*")) if os.path.isdir(d))
    by_name = {}
    for run in runs:
        for path in glob.glob(os.path.join(run, "callgrind.out.*")):
            read = read_dump(path, args.count)
            if read:
                name, instructions, slow, log = read
                by_name.setdefault(name, []).append(
                    Section(name, instructions, slow, log, os.path.basename(run)))
    if not by_name:
        sys.exit("callgrind_sections: no section dumps under %s" % args.directory)

    best = {name: chosen(sections) for name, sections in by_name.items()}
    print("\n== user-space instructions per operation, all threads (%d per section, %d runs);"
          % (args.count, len(runs)))
    print("== each section from its run with the fewest slow waits (its mode); ratios only"
          " within a mode")
    print("%-36s %9s %9s %12s %9s %9s" % ("section", "instr/op", "mode", "spread", "log line",
                                          "without"))
    for name in [n for n, _, _ in LIBRARY] + FLOORS:
        if name not in best:
            continue
        section = best[name]
        spread, same = spread_in_mode(by_name[name], section)
        print("%-36s %9.0f %9s %12s %9.0f %9.0f" % (
            name, section.instructions, "%.2f slow" % section.slow_waits,
            "%.1f%% of %d" % (spread * 100, same), section.log,
            section.instructions - section.log))

    print("\n== goals")
    missed = 0
    for name, floor, limit in LIBRARY:
        if name not in best or floor not in best:
            continue
        ours, theirs = best[name], best[floor]
        if abs(ours.slow_waits - theirs.slow_waits) > SAME_MODE:
            print("%-22s vs %-36s modes differ (%.2f and %.2f slow waits/op): not compared"
                  % (name, floor, ours.slow_waits, theirs.slow_waits))
            missed += 1
            continue
        ratio = ours.instructions / theirs.instructions
        met = ratio <= limit
        missed += 0 if met else 1
        print("%-22s %6.0f vs %-36s %6.0f: %.2fx (<= %.2fx: %s)" % (
            name, ours.instructions, floor, theirs.instructions, ratio, limit,
            "met" if met else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
