#!/usr/bin/env python3
"""Checks that Android.bp builds lib-pellex.so from exactly the library's sources.

Every file the lib-pellex module's srcs names must exist, and every library source must be
listed: each .cpp under api/, core/, connection/, preview/ and recording/, and each entry of
PELLEX_SOURCES in the root CMakeLists.txt (which must agree with the files too). The module
must also build 32-bit, with -Wall -Wextra -Werror, against the platform libraries the
library uses, and export through the version script. Exits non-zero naming every difference.

usage: check_android_bp.py [REPO_ROOT]
"""

import pathlib
import re
import sys

LIBRARY_DIRS = ("api", "core", "connection", "preview", "recording")
MODULE_NAME = "lib-pellex"
PLATFORM_LIBRARIES = {
    "libbinder", "libcamera_client", "libgui", "libui", "libutils", "liblog", "libcutils"}
WARNING_FLAGS = ("-Wall", "-Wextra", "-Werror")
VERSION_SCRIPT = "api/lib-pellex.map"


def strip_comments(text):
    """Blueprint files take // and /* */ comments; strings never hold either here."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def modules(text):
    """Yields (module type, body) for every top-level `type { ... }` block."""
    position = 0
    while True:
        match = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\{").search(text, position)
        if not match:
            return
        depth, index = 0, match.end() - 1
        while index < len(text):
            if text[index] == "{":
                depth += 1
            elif text[index] == "}":
                depth -= 1
                if depth == 0:
                    break
            index += 1
        yield match.group(1), text[match.end():index]
        position = index + 1


def string_property(body, name):
    match = re.search(r"\b%s\s*:\s*\"([^\"]*)\"" % re.escape(name), body)
    return match.group(1) if match else None


def list_property(body, name):
    match = re.search(r"\b%s\s*:\s*\[(.*?)\]" % re.escape(name), body, flags=re.S)
    return re.findall(r"\"([^\"]*)\"", match.group(1)) if match else None


def cmake_sources(root):
    text = (root / "CMakeLists.txt").read_text()
    match = re.search(r"set\(\s*PELLEX_SOURCES\s+(.*?)\)", text, flags=re.S)
    if not match:
        return None
    words = re.sub(r"#[^\n]*", "", match.group(1)).split()
    return words


def disk_sources(root):
    found = set()
    for directory in LIBRARY_DIRS:
        for path in (root / directory).rglob("*.cpp"):
            found.add(path.relative_to(root).as_posix())
    return found


def expand(root, entries):
    """Soong takes globs in srcs; a plain entry stands for itself."""
    expanded = []
    for entry in entries:
        if any(c in entry for c in "*?["):
            expanded.extend(sorted(p.relative_to(root).as_posix() for p in root.glob(entry)))
        else:
            expanded.append(entry)
    return expanded


def duplicates(entries):
    seen, repeated = set(), []
    for entry in entries:
        if entry in seen and entry not in repeated:
            repeated.append(entry)
        seen.add(entry)
    return repeated


def check_module(root, body):
    problems = []
    srcs = list_property(body, "srcs")
    if srcs is None:
        return ["the %s module has no srcs list" % MODULE_NAME]
    listed = expand(root, srcs)
    for entry in duplicates(listed):
        problems.append("Android.bp lists %s more than once" % entry)
    for entry in listed:
        if not (root / entry).is_file():
            problems.append("Android.bp lists %s, which does not exist" % entry)

    on_disk = disk_sources(root)
    for entry in sorted(on_disk - set(listed)):
        problems.append("missing from Android.bp: %s" % entry)
    for entry in sorted(set(listed) - on_disk):
        if (root / entry).is_file():
            problems.append("extra in Android.bp (not a library source): %s" % entry)

    cmake = cmake_sources(root)
    if cmake is None:
        problems.append("CMakeLists.txt has no PELLEX_SOURCES list")
    else:
        for entry in sorted(on_disk - set(cmake)):
            problems.append("missing from PELLEX_SOURCES in CMakeLists.txt: %s" % entry)
        for entry in sorted(set(cmake) - set(listed)):
            problems.append("in PELLEX_SOURCES but missing from Android.bp: %s" % entry)

    if string_property(body, "compile_multilib") != "32":
        problems.append('the %s module does not set compile_multilib: "32"' % MODULE_NAME)
    cflags = list_property(body, "cflags") or []
    for flag in WARNING_FLAGS:
        if flag not in cflags:
            problems.append("cflags lack %s" % flag)
    shared = set(list_property(body, "shared_libs") or [])
    for library in sorted(PLATFORM_LIBRARIES - shared):
        problems.append("shared_libs lack %s" % library)
    script = string_property(body, "version_script")
    if script != VERSION_SCRIPT:
        problems.append('the %s module does not set version_script: "%s"'
                        % (MODULE_NAME, VERSION_SCRIPT))
    elif not (root / script).is_file():
        problems.append("the version script %s does not exist" % script)
    return problems


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).parent.parent)
    root = root.resolve()
    blueprint = root / "Android.bp"
    if not blueprint.is_file():
        print("check_android_bp: %s does not exist" % blueprint)
        return 1
    text = strip_comments(blueprint.read_text())
    bodies = [body for kind, body in modules(text)
              if kind == "cc_library_shared" and string_property(body, "name") == MODULE_NAME]
    if len(bodies) != 1:
        print("check_android_bp: Android.bp must hold one cc_library_shared named %s, found %d"
              % (MODULE_NAME, len(bodies)))
        return 1
    problems = check_module(root, bodies[0])
    for problem in problems:
        print("check_android_bp: " + problem)
    if problems:
        return 1
    print("check_android_bp: Android.bp lists the %d library sources" % len(disk_sources(root)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
