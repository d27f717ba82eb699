#!/usr/bin/env python3
"""The summary lines of the reliability runs.

ctest runs `summaries.py clear DIR` before its first test and `summaries.py
print DIR` after its last, so the lines the stress, fault and soak runs left in
DIR show up at the end of the test output, and only those of this run.
"""
import pathlib
import sys

ORDER = ["stress", "stress_racing", "stress_hal3", "stress_racing_hal3", "faults", "faults_hal3",
         "soak", "soak_hal3"]


def main(argv):
    if len(argv) != 3 or argv[1] not in ("clear", "print"):
        print("usage: summaries.py clear|print DIR", file=sys.stderr)
        return 2
    directory = pathlib.Path(argv[2])
    if argv[1] == "clear":
        for old in directory.glob("*.txt"):
            old.unlink()
        return 0
    found = {path.stem: path for path in directory.glob("*.txt")}
    names = [n for n in ORDER if n in found] + sorted(n for n in found if n not in ORDER)
    for name in names:
        sys.stdout.write(found[name].read_text())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
