#!/usr/bin/env python3
"""Checks that the documented line for building an engine against the host build works.

Takes the first sh block under "## Building your engine against the host build" in
docs/writing-an-engine.md, points its PELLEX= line at this repository, and runs the block
with bash in an empty directory: it copies the minimal engine, compiles and links it as written, and runs
it against build/host/lib-pellex.so. The block must exit 0 and the engine must report
that every frame it received went back to the camera.

usage: check_engine_build.py --root DIR
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

PAGE = os.path.join("docs", "writing-an-engine.md")
HEADING = "## Building your engine against the host build"
SUCCESS = "every received frame went back to the camera"
TIMEOUT = 240


def engine_block(page):
    start = page.find(HEADING)
    if start < 0:
        raise SystemExit("%s has no section %r" % (PAGE, HEADING))
    match = re.search(r"^```sh\n(.*?)^```", page[start:], flags=re.M | re.S)
    if not match:
        raise SystemExit("no sh block under %r" % HEADING)
    return match.group(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    with open(os.path.join(root, PAGE)) as file:
        block = engine_block(file.read())
    block, count = re.subn(r"^PELLEX=.*$", "PELLEX='%s'" % root, block, count=1, flags=re.M)
    if count != 1:
        raise SystemExit("the block sets no PELLEX= line:\n" + block)
    with tempfile.TemporaryDirectory() as directory:
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", block], cwd=directory,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
    if result.returncode != 0 or SUCCESS not in result.stdout:
        sys.stdout.write(result.stdout)
        sys.stdout.write(result.stderr[-4000:])
        raise SystemExit("the engine block of %s failed (exit %d):\n%s"
                         % (PAGE, result.returncode, block))
    print("the engine block of " + PAGE + " built and ran the engine: " + SUCCESS)


if __name__ == "__main__":
    main()
