#!/usr/bin/env python3
"""Checks that the documented lines for building an engine against the host build work.

Takes the first sh block under each of "## Building your engine against the host build"
(C++) and "## An engine in C" in docs/writing-an-engine.md, points its PELLEX= line at
this repository, and runs the block with bash in an empty directory: it copies the
minimal engine, compiles and links it as written, and runs it against
build/host/lib-pellex.so. Each block must exit 0 and its engine must report that every
frame it received went back to the camera.

usage: check_engine_build.py --root DIR
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

PAGE = os.path.join("docs", "writing-an-engine.md")
HEADINGS = ("## Building your engine against the host build", "## An engine in C")
SUCCESS = "every received frame went back to the camera"
TIMEOUT = 240


def engine_block(page, heading):
    start = page.find(heading + "\n")
    if start < 0:
        raise SystemExit("%s has no section %r" % (PAGE, heading))
    match = re.search(r"^```sh\n(.*?)^```", page[start:], flags=re.M | re.S)
    if not match:
        raise SystemExit("no sh block under %r" % heading)
    return match.group(1)


def run_block(root, heading, block):
    block, count = re.subn(r"^PELLEX=.*$", "PELLEX='%s'" % root, block, count=1, flags=re.M)
    if count != 1:
        raise SystemExit("the block under %r sets no PELLEX= line:\n%s" % (heading, block))
    with tempfile.TemporaryDirectory() as directory:
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=directory,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
    if result.returncode != 0 or SUCCESS not in result.stdout:
        sys.stdout.write(result.stdout)
        sys.stdout.write(result.stderr[-4000:])
        raise SystemExit("the block under %r in %s failed (exit %d):\n%s"
                         % (heading, PAGE, result.returncode, block))
    print("%s, %r: built and ran the engine: %s" % (PAGE, heading, SUCCESS))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    with open(os.path.join(root, PAGE)) as file:
        page = file.read()
    for heading in HEADINGS:
        run_block(root, heading, engine_block(page, heading))


if __name__ == "__main__":
    main()
