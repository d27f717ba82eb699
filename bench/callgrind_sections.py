#!/usr/bin/env python3
"""Reads the callgrind dumps of several runs of `pellex_bench --instructions N` and prints
instructions per operation for each section, the library's sections against their floors.

Under callgrind one thread runs at a time, and whether a wait finds its semaphore already
posted depends on when valgrind switches threads: a section lands in one of several modes,
told apart by the waits per operation that took the slow path (into the kernel), each slow
wait some 150 instructions dearer than one that finds its semaphore posted. Every section is
therefore brought to one mode: its count less what its slow waits cost, plus two slow waits
at their measured cost, as on a device, where each of the two hand-offs of a round trip waits
for a thread that has yet to wake up. Sections are then compared in that one mode, each with
the median over the runs; the mode each run landed in and the spread over the runs are shown.
A section with no semaphore waits (the condition-variable queue) is shown as measured.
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
SLOW_WAITS = 2.0      # the mode every section is brought to: slow waits per operation
LOG_CALLS = re.compile(r":__android_log_(print|write) ")


class Section:
    def __init__(self, name, instructions, slow_waits, slow_cost, log, run):
        self.name = name
        self.instructions = instructions  # as measured, per operation
        self.slow_waits = slow_waits      # the run's mode
        self.log = log
        self.run = run
        # In the one mode: the slow waits' share replaced by SLOW_WAITS at their cost.
        self.in_mode = instructions
        if slow_waits > 0:
            self.in_mode = instructions - slow_cost + SLOW_WAITS * slow_cost / slow_waits


def read_dump(path, count):
    """One section's dump: its name, instructions, slow waits, their cost and the log share,
    per operation."""
    name = None
    total = 0
    slow = 0
    slow_cost = 0
    names = {}
    callee = None
    slow_call = False  # the next cost line is a slow wait's inclusive cost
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
                    slow_call = True
            elif slow_call:
                slow_cost += int(line.split()[1])
                slow_call = False
    if name is None:
        return None
    annotated = subprocess.run(
        ["callgrind_annotate", "--inclusive=yes", "--auto=no", "--threshold=100", path],
        capture_output=True, text=True).stdout
    log = 0
    for line in annotated.splitlines():
        if LOG_CALLS.search(line):
            log += int(line.split()[0].replace(",", ""))
    return name, total / count, slow / count, slow_cost / count, log / count


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def spread(values):
    """How far the runs lie apart, relative to their median."""
    return (max(values) - min(values)) / median(values) if values else 0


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
                name, instructions, slow, slow_cost, log = read
                by_name.setdefault(name, []).append(
                    Section(name, instructions, slow, slow_cost, log, os.path.basename(run)))
    if not by_name:
        sys.exit("callgrind_sections: no section dumps under %s" % args.directory)

    in_mode = {name: median([s.in_mode for s in sections]) for name, sections in by_name.items()}
    print("\n== user-space instructions per operation, all threads (%d per section, %d runs)"
          % (args.count, len(runs)))
    print("== in one mode, %.0f slow waits per operation: median over the runs and their spread;"
          % SLOW_WAITS)
    print("== as measured: the runs' range and the modes they landed in (slow waits per operation)")
    print("%-36s %9s %7s %9s %9s %13s  %s" % ("section", "instr/op", "spread", "log line",
                                             "without", "as measured", "modes"))
    for name in [n for n, _, _ in LIBRARY] + FLOORS:
        if name not in by_name:
            continue
        sections = by_name[name]
        measured = [s.instructions for s in sections]
        log = median([s.log for s in sections])
        modes = ", ".join("%.2f" % s.slow_waits for s in sorted(sections, key=lambda s: s.run))
        print("%-36s %9.0f %6.1f%% %9.0f %9.0f %6.0f-%-6.0f  %s" % (
            name, in_mode[name], spread([s.in_mode for s in sections]) * 100, log,
            in_mode[name] - log, min(measured), max(measured), modes))

    print("\n== goals, in the one mode")
    for name, floor, limit in LIBRARY:
        if name not in in_mode or floor not in in_mode:
            continue
        ours, theirs = in_mode[name], in_mode[floor]
        ratio = ours / theirs
        print("%-22s %6.0f vs %-36s %6.0f: %.2fx (<= %.2fx: %s)" % (
            name, ours, floor, theirs, ratio, limit, "met" if ratio <= limit else "MISSED"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
