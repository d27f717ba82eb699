#!/usr/bin/env python3
"""Checks what `make demo` and `make host` install on a machine that has none of the tools.

Runs make in a clean environment whose PATH holds only stand-ins for `id` and `apt-get`,
so every tool looked up on PATH is missing (the headers and libraries found by their
paths are whatever this machine has). Run as another user, each target must stop
before building, naming the packages to install; run as root, it must hand exactly
those to apt-get. `make demo` must ask only for what building the library and the
simulator takes, and `make host` for the test tools besides.

usage: check_make_deps.py --root DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

# What the demo's build needs; the AOSP packages are asked for only where this
# machine lacks their headers.
DEMO = {"cmake", "ninja-build", "g++", "openjdk-17-jdk-headless"}
DEMO_BY_PATH = {"android-libutils-dev", "android-liblog-dev", "android-libcutils-dev"}
# Tools of the tests that the demo must not ask for.
TEST_TOOLS = {"clang", "clang-tools", "python3", "clang-format", "binutils"}
TIMEOUT = 60
MAKE = shutil.which("make") or "/usr/bin/make"  # found before PATH is emptied


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def stand_ins(directory, uid):
    """`id` answering `uid`, and an `apt-get` that notes its arguments and installs nothing."""
    log = os.path.join(directory, "apt-get.log")
    scripts = {
        "id": "#!/bin/sh\necho %d\n" % uid,
        "apt-get": '#!/bin/sh\necho "$*" >> "%s"\n' % log,
    }
    for name, text in scripts.items():
        path = os.path.join(directory, name)
        with open(path, "w") as file:
            file.write(text)
        os.chmod(path, 0o755)
    return log


def run_make(root, target, uid):
    with tempfile.TemporaryDirectory() as directory:
        log = stand_ins(directory, uid)
        result = subprocess.run([MAKE, "-s", "-C", root, target],
                                env={"PATH": directory, "HOME": directory},
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=TIMEOUT)
        apt = open(log).read().splitlines() if os.path.exists(log) else []
    return result, apt


def packages_of(line, prefix):
    expect(line.startswith(prefix), "not an install line: %r" % line)
    return line[len(prefix):].split()


def check_target(root, target, wanted, unwanted):
    # As another user: the install line, and nothing built.
    result, apt = run_make(root, target, 1000)
    expect(result.returncode != 0, "make %s went on without its tools" % target)
    expect(not apt, "make %s ran apt-get as another user: %s" % (target, apt))
    match = re.search(r"^apt-get update && apt-get install -y --no-install-recommends (.*)$",
                      result.stderr, flags=re.M)
    expect(match, "make %s printed no install line:\n%s" % (target, result.stderr))
    listed = set(match.group(1).split())
    expect(wanted <= listed, "make %s does not ask for %s" % (target, sorted(wanted - listed)))
    expect(not listed & unwanted, "make %s asks for %s" % (target, sorted(listed & unwanted)))

    # As root: apt-get gets exactly those packages, and the target says it installs them.
    result, apt = run_make(root, target, 0)
    installs = [line for line in apt if line.startswith("install ")]
    expect(len(installs) == 1, "make %s as root ran apt-get %s" % (target, apt))
    installed = set(packages_of(installs[0], "install -y --no-install-recommends "))
    expect(installed == listed, "make %s as root installs %s, not the %s it listed"
           % (target, sorted(installed), sorted(listed)))
    expect("installing them with apt-get" in result.stdout,
           "make %s does not say that it installs:\n%s" % (target, result.stdout))
    expect(result.returncode != 0 and "still missing after the install" in result.stderr,
           "make %s as root did not notice that the install gave nothing:\n%s"
           % (target, result.stderr))
    return listed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        demo = check_target(root, "demo", DEMO, TEST_TOOLS)
        expect(demo <= DEMO | DEMO_BY_PATH, "make demo asks for %s" % sorted(demo))
        host = check_target(root, "host", DEMO | TEST_TOOLS, set())
    except Failure as failure:
        print("check_make_deps: %s" % failure)
        return 1
    print("check_make_deps: make demo installs %s; make host adds %s"
          % (" ".join(sorted(demo)), " ".join(sorted(host - demo))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
