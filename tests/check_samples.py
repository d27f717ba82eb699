#!/usr/bin/env python3
"""Checks the sample outputs in README.md and docs/*.md against what the programs print.

A sample is a fenced block right under a marker line that names the command it shows,
as run from the top of the repository, and the exit status when it is not 0:

    <!-- output of: build/host/sim/engine/pellex-demo --fps 0 (exit 2) -->

The check runs each command and compares the shape of the sample with the program's
output (its standard output, then its standard error). A line's shape is the line with
each number made a placeholder, runs of spaces made one, and this repository's path
written /path/to/lib-pellex; a line "..." in a sample stands for lines left out. Every
other line of the sample must match a line of the output, in the sample's order: a
line the program no longer prints, or prints worded, ordered or shaped differently,
fails the check. Lines the program prints that the sample leaves out do not fail it
(new summary lines need no edit of every sample); they are listed.

  check_samples.py --root DIR            check every sample
  check_samples.py --root DIR --update   rewrite every sample from a real run: each stretch
                                         between "..." lines becomes the output lines from
                                         its first matched line to its last one
  check_samples.py --root DIR --self-test
      runs the check over copies of the pages with one fault planted in each (a reworded
      line, two lines swapped, a wrong exit status, a marker with no block) and fails
      unless each is refused, and unless a sample that leaves a line out still passes
"""

import argparse
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(r"^<!-- output of: (.*?)(?: \(exit (\d+)\))? -->$")
NUMBER = re.compile(r"-?\d+(?:\.\d+)?")
ROOT_PLACEHOLDER = "/path/to/lib-pellex"
ELISION = "..."
TIMEOUT = 120


class Failure(Exception):
    pass


class Sample:
    def __init__(self, path, line_number, command, status, first, last, lines):
        self.path = path
        self.line_number = line_number  # of the marker, from 1
        self.command = command
        self.status = status
        self.first = first  # index of the first line inside the fence
        self.last = last    # index of the closing fence
        self.lines = lines

    def where(self):
        return "%s:%d (%s)" % (self.path, self.line_number, self.command)


def samples_in(path, text_lines):
    samples = []
    for index, line in enumerate(text_lines):
        match = MARKER.match(line)
        if not match:
            continue
        if index + 1 >= len(text_lines) or not text_lines[index + 1].startswith("```"):
            raise Failure("%s:%d: the marker is not right above a fenced block"
                          % (path, index + 1))
        end = index + 2
        while end < len(text_lines) and not text_lines[end].startswith("```"):
            end += 1
        if end >= len(text_lines):
            raise Failure("%s:%d: the sample's block is not closed" % (path, index + 1))
        samples.append(Sample(path, index + 1, match.group(1),
                              int(match.group(2) or 0), index + 2, end,
                              text_lines[index + 2:end]))
    return samples


def shape(line, roots):
    for root in roots:
        line = line.replace(root, ROOT_PLACEHOLDER)
    line = line.rstrip()
    line = NUMBER.sub("#", line)
    return re.sub(r" +", " ", line).strip()


def run(sample, root):
    try:
        result = subprocess.run(shlex.split(sample.command), cwd=root, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=TIMEOUT)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Failure("%s: cannot run it: %s" % (sample.where(), error))
    if result.returncode != sample.status:
        raise Failure("%s: exited with %d, the sample says %d:\n%s%s"
                      % (sample.where(), result.returncode, sample.status, result.stdout,
                         result.stderr[-2000:]))
    return result.stdout.splitlines() + result.stderr.splitlines()


def match_lines(sample, output, roots):
    """Index in `output` of each sample line (None for "..."), in order."""
    shapes = [shape(line, roots) for line in output]
    found = []
    at = 0
    for line in sample.lines:
        if line.strip() == ELISION:
            found.append(None)
            continue
        wanted = shape(line, roots)
        index = next((i for i in range(at, len(shapes)) if shapes[i] == wanted), None)
        if index is None:
            earlier = wanted in shapes[:at]
            raise Failure("%s: the program prints no line shaped like\n    %s\n%s"
                          "output:\n%s" % (sample.where(), line,
                                           "(it does, but before the sample's line above it)\n"
                                           if earlier else "", "\n".join(output)))
        found.append(index)
        at = index + 1
    return found


def left_out(found, output):
    """Output lines inside a stretch of the sample (between "..." lines) that it skips."""
    skipped = []
    previous = None
    for index in found:
        if index is None:
            previous = None
            continue
        if previous is not None:
            skipped.extend(output[previous + 1:index])
        previous = index
    return skipped


def updated(sample, output, found, roots):
    """The sample as this run prints it: each stretch between "..." lines becomes the
    output from its first matched line to its last, the "..." lines stay."""
    lines = []
    stretch = []  # output indices of the current stretch's lines

    def flush():
        if stretch:
            for i in range(stretch[0], stretch[-1] + 1):
                line = output[i]
                for root in roots:
                    line = line.replace(root, ROOT_PLACEHOLDER)
                lines.append(line.rstrip())
            stretch.clear()

    for line, index in zip(sample.lines, found):
        if index is None:
            flush()
            lines.append(line)
        else:
            stretch.append(index)
    flush()
    return lines


def check(root, update):
    # The programs name the tree they were built in, which a copy of the pages reaches
    # through its build/ link.
    built = os.path.dirname(os.path.realpath(os.path.join(root, "build")))
    roots = sorted({root, built}, key=len, reverse=True)
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs",
                                                                                "*.md")))
    checked = 0
    try:
        for page in pages:
            with open(page) as file:
                text_lines = file.read().split("\n")
            samples = samples_in(os.path.relpath(page, root), text_lines)
            for sample in reversed(samples):  # so an update keeps earlier indices valid
                output = run(sample, root)
                found = match_lines(sample, output, roots)
                skipped = left_out(found, output)
                if skipped:
                    print("%s: the sample leaves out %d line(s) the program prints:\n    %s"
                          % (sample.where(), len(skipped), "\n    ".join(skipped)))
                if update:
                    text_lines[sample.first:sample.last] = updated(sample, output, found, roots)
                checked += 1
            if update and samples:
                with open(page, "w") as file:
                    file.write("\n".join(text_lines))
    except Failure as failure:
        print("check_samples: %s" % failure)
        return 1
    if checked == 0:
        print("check_samples: no sample found under %s" % root)
        return 1
    print("check_samples: %d samples match what their programs print%s"
          % (checked, " (rewritten from this run)" if update else ""))
    return 0


# Each plant: (what it is, page, the text replaced, its replacement, whether the check
# must pass). The text is taken from the real page, so a plant that no longer applies
# fails the self-test instead of passing unnoticed.
PLANTS = (
    ("no fault", "README.md", "\n", "\n", True),
    ("a reworded line", "docs/writing-an-engine.md",
     "\nevery received frame went back to the camera\n```",
     "\nevery frame received went back to the camera\n```", False),
    ("two lines swapped", "README.md",
     "\ncamera      asked for", None, False),
    ("a wrong exit status", "docs/simulator.md", "--fps 0 (exit 2) -->", "--fps 0 -->", False),
    ("a marker with no block", "docs/simulator.md", "(exit 2) -->\n```", "(exit 2) -->\n\n```",
     False),
    ("a line left out, as when the program adds one", "README.md",
     "\nzoom        supported", None, True),
)


def plant(text, old, new):
    """Applies one plant; new None swaps the line starting at `old` with the next one,
    or, for a plant that must pass, drops that line."""
    start = text.find(old)
    if start < 0:
        return None
    if new is not None:
        return text[:start] + new + text[start + len(old):]
    first_end = text.index("\n", start + 1)
    second_end = text.index("\n", first_end + 1)
    return text, start, first_end, second_end


def self_test(root):
    failures = []
    for name, page, old, new, passes in PLANTS:
        with tempfile.TemporaryDirectory() as copy:
            for item in ["README.md", "docs"]:
                source = os.path.join(root, item)
                if os.path.isdir(source):
                    shutil.copytree(source, os.path.join(copy, item))
                else:
                    shutil.copy(source, os.path.join(copy, item))
            os.symlink(os.path.join(root, "build"), os.path.join(copy, "build"))
            path = os.path.join(copy, page)
            with open(path) as file:
                text = file.read()
            planted = plant(text, old, new)
            if planted is None:
                failures.append("%s: %r is not in %s" % (name, old, page))
                continue
            if isinstance(planted, tuple):
                text, start, first_end, second_end = planted
                first, second = text[start:first_end], text[first_end:second_end]
                planted = text[:start] + (second + first if not passes else second) + \
                    text[second_end:]
            with open(path, "w") as file:
                file.write(planted)
            result = subprocess.run([sys.executable, os.path.abspath(__file__), "--root", copy],
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=TIMEOUT * 4)
            if (result.returncode == 0) != passes:
                failures.append("%s: the check %s:\n%s" % (
                    name, "passed" if result.returncode == 0 else "failed", result.stdout))
            elif passes and new is None and "leaves out" not in result.stdout:
                failures.append("%s: the check does not list the line left out" % name)
    for failure in failures:
        print("check_samples self-test: " + failure)
    if failures:
        return 1
    print("check_samples self-test: each of the %d planted pages was told apart" % len(PLANTS))
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if args.self_test:
        return self_test(root)
    return check(root, args.update)


if __name__ == "__main__":
    sys.exit(main())
