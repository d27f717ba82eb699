#!/usr/bin/env python3
"""Checks that the library's sources stay within what a level-25 platform tree compiles.

Such a tree builds C++ as gnu++14 and its strong pointer has neither `operator bool` nor
comparisons with anything but an sp (or a raw pointer) on the sp's left. Two steps, over
every library source (each .cpp under api/, core/, connection/, preview/ and recording/),
with the include paths and definitions the CMake build gives it (compile_commands.json):

1. compile it with -std=gnu++14 -Wall -Wextra -Werror under g++ and clang++ (clang also
   with -Wthread-safety). An error in a packaged header outside the project (a newer
   platform library than the tree's own, which may need C++17) is reported and left
   aside; any error in the project's own files fails the check.
2. match its syntax tree with clang-query: a call of sp's `operator bool` (`if (sp)`,
   `!sp`) or a comparison with an sp on its right and no sp on its left
   (`nullptr == sp`, `raw == sp`) in a library file fails the check.

--self-test plants each kind of misuse in a copy of a library source and fails unless
every one is caught and the clean copy passes.

usage: check_language_level.py --compile-commands FILE --root DIR [--self-test]
       [--gxx g++] [--clangxx clang++] [--clang-query clang-query] [--jobs N]
"""

import argparse
import concurrent.futures
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

LIBRARY_DIRS = ("api", "core", "connection", "preview", "recording")
WARNINGS = ["-Wall", "-Wextra", "-Werror"]
CLANG_WARNINGS = ["-Wthread-safety"]
# Options that carry the source's include paths and macros, with and without a
# separate argument.
VALUE_OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter", "-D", "-U", "-include",
                 "-imacros", "--sysroot", "-isysroot")
DIAGNOSTIC = re.compile(r"^(?P<file>[^:\s][^:]*):(?P<line>\d+):(?:(?P<col>\d+):)?\s*"
                        r"(?:fatal )?error:\s*(?P<text>.*)$")
BINDS_HERE = re.compile(r'^(?P<file>[^:]+):(?P<line>\d+):(?P<col>\d+): note: "(?P<name>\w+)" '
                        r"binds here$")

SP = 'classTemplateSpecializationDecl(hasName("::android::sp"))'
# An sp however it is spelled: through typedefs, aliases and cv-qualifiers.
SP_TYPE = 'hasUnqualifiedDesugaredType(recordType(hasDeclaration(%s)))' % SP
# Each matcher binds its hit as "root"; {files} is the regex of the library files.
MATCHERS = {
    "operator bool of sp (compare get() with nullptr instead)":
        'cxxMemberCallExpr(callee(cxxConversionDecl(ofClass({sp}))),'
        ' isExpansionInFileMatching("{files}"))',
    "comparison with the sp on the right (put the sp on the left, or compare get())":
        'cxxOperatorCallExpr(hasArgument(1, hasType({sp_type})),'
        ' hasArgument(0, ignoringParenImpCasts(expr(unless(hasType({sp_type}))))),'
        ' isExpansionInFileMatching("{files}"))',
}


class Source:
    """One translation unit: its path and the flags that find its headers."""

    def __init__(self, path, flags, std):
        self.path = pathlib.Path(path)
        self.flags = flags
        self.std = std


def include_flags(arguments):
    """The include and macro options of a compile command, and its -std (or None)."""
    kept, std = [], None
    index = 1  # past the compiler
    while index < len(arguments):
        argument = arguments[index]
        if argument.startswith("-std="):
            std = argument
        for option in VALUE_OPTIONS:
            if argument == option and index + 1 < len(arguments):
                kept += [argument, arguments[index + 1]]
                index += 1
                break
            if argument.startswith(option) and len(argument) > len(option):
                kept.append(argument)
                break
        index += 1
    return kept, std


def library_sources(root, compile_commands):
    """The library's sources with their flags, and the problems found on the way."""
    problems, by_file = [], {}
    for entry in json.loads(pathlib.Path(compile_commands).read_text()):
        directory = pathlib.Path(entry["directory"])
        path = (directory / entry["file"]).resolve()
        try:
            relative = path.relative_to(root)
        except ValueError:
            continue
        if relative.parts[0] not in LIBRARY_DIRS:
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        flags, std = include_flags(arguments)
        # Relative include paths are relative to the entry's directory.
        flags = [absolute_include(flag, directory) for flag in flags]
        by_file.setdefault(relative.as_posix(), Source(path, flags, std))
    on_disk = {p.relative_to(root).as_posix()
               for d in LIBRARY_DIRS for p in (root / d).rglob("*.cpp")}
    for missing in sorted(on_disk - set(by_file)):
        problems.append("%s is not in the build's compile commands" % missing)
    return [by_file[name] for name in sorted(by_file)], problems


def absolute_include(flag, directory):
    for option in ("-I", "-isystem", "-iquote", "-idirafter"):
        if flag.startswith(option) and len(flag) > len(option):
            value = flag[len(option):]
            if not os.path.isabs(value):
                return option + str((directory / value).resolve())
    return flag


def outside_include_dirs(sources, root):
    """Include directories outside the project: headers of packaged libraries."""
    found = set()
    for source in sources:
        flags = source.flags
        for index, flag in enumerate(flags):
            value = None
            if flag in ("-I", "-isystem", "-idirafter") and index + 1 < len(flags):
                value = flags[index + 1]
            elif flag.startswith("-I") and len(flag) > 2:
                value = flag[2:]
            if value and not pathlib.Path(value).resolve().is_relative_to(root):
                found.add(pathlib.Path(value).resolve())
    return found


def compile_gnu14(compiler, source, clang):
    command = [compiler, "-std=gnu++14", "-fsyntax-only"] + WARNINGS
    if clang:
        command += CLANG_WARNINGS
    command += source.flags + [str(source.path)]
    run = subprocess.run(command, capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def gnu14_problems(compiler, clang, sources, root, packaged_dirs, jobs, notes):
    problems = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda s: compile_gnu14(compiler, s, clang), sources))
    name = os.path.basename(compiler)
    for source, (code, output) in zip(sources, results):
        if code == 0:
            continue
        own, aside = [], []
        for line in output.splitlines():
            match = DIAGNOSTIC.match(line)
            if not match:
                continue
            where = pathlib.Path(match.group("file"))
            if not where.is_absolute():
                where = (root / where)
            where = where.resolve()
            if any(where.is_relative_to(d) for d in packaged_dirs) and not where.is_relative_to(root):
                aside.append("%s:%s: %s" % (where, match.group("line"), match.group("text")))
            else:
                own.append(line)
        label = display(source.path, root)
        if own or not aside:
            problems.append("%s -std=gnu++14: %s does not compile:\n    %s" % (
                name, label, "\n    ".join(own or output.strip().splitlines()[-20:])))
        for line in sorted(set(aside)):
            notes.add("%s -std=gnu++14, in a packaged header (not the tree's own): %s"
                      % (name, line))
    return problems


def display(path, root):
    return path.relative_to(root).as_posix() if path.is_relative_to(root) else str(path)


def sp_problems(clang_query, sources, root, files_regex):
    """clang-query over the sources, grouped by their flags."""
    problems = []
    groups = {}
    for source in sources:
        key = (tuple(source.flags), source.std or "-std=c++17")
        groups.setdefault(key, []).append(source)
    for (flags, std), members in groups.items():
        for what, template in MATCHERS.items():
            matcher = template.format(sp=SP, sp_type=SP_TYPE, files=files_regex)
            command = [clang_query] + [str(s.path) for s in members] + [
                "-c", "set output diag", "-c", "match " + matcher, "--", std] + list(flags)
            run = subprocess.run(command, capture_output=True, text=True)
            output = run.stdout + run.stderr
            if run.returncode != 0 or re.search(r"\berror:|Error while|Error parsing", output):
                problems.append("clang-query could not read the sources:\n    " +
                                "\n    ".join(output.strip().splitlines()[-20:]))
                continue
            for line in output.splitlines():
                match = BINDS_HERE.match(line)
                if match and match.group("name") == "root":
                    where = pathlib.Path(match.group("file")).resolve()
                    problems.append("%s:%s:%s: %s" % (display(where, root), match.group("line"),
                                                       match.group("col"), what))
    return problems


def regex_literal(text):
    """Text as a regex that matches only itself: each special character escaped."""
    return "".join("\\" + c if c in ".^$|()[]{}*+?\\" else c for c in text)


def files_regex_for(root, extra=()):
    library = "^%s/(%s)/" % (regex_literal(str(root)), "|".join(LIBRARY_DIRS))
    return "|".join([library] + ["^%s$" % regex_literal(str(p)) for p in extra])


def check(root, sources, tools, jobs, extra_library_files=()):
    """Every problem of the sources, and the notes on what was left aside."""
    notes = set()
    packaged = outside_include_dirs(sources, root)
    problems = []
    problems += gnu14_problems(tools.gxx, False, sources, root, packaged, jobs, notes)
    problems += gnu14_problems(tools.clangxx, True, sources, root, packaged, jobs, notes)
    problems += sp_problems(tools.clang_query, sources, root,
                            files_regex_for(root, extra_library_files))
    return problems, sorted(notes)


# ---------------------------------------------------------------------------------
# The self-test: misuse planted in a copy of a library source must be caught.
# ---------------------------------------------------------------------------------
PLANT_PRELUDE = """
#include <atomic>
#include "core/state.h"
namespace planted {
using ServiceRef = android::sp<android::hardware::ICameraService>;
"""
PLANT_EPILOGUE = "}  // namespace planted\n"
# name: (code, the problem it must raise: "gnu14" or a MATCHERS key prefix; None for clean)
PLANTS = {
    "clean": ("""
bool empty(const ServiceRef& s) { return s == nullptr || s.get() == nullptr; }
bool held(const ServiceRef& s, const ServiceRef& t) { return s != nullptr && s == t; }
""", None),
    "if_sp": ("int f(const ServiceRef& s) { if (s) return 1; return 0; }\n", "operator bool"),
    "not_sp": ("bool f(const ServiceRef& s) { return !s; }\n", "operator bool"),
    "sp_and": ("bool f(const ServiceRef& s, bool b) { return s && b; }\n", "operator bool"),
    "nullptr_left": ("bool f(const ServiceRef& s) { return nullptr == s; }\n", "comparison"),
    "nullptr_left_ne": ("bool f(const ServiceRef& s) { return nullptr != s; }\n", "comparison"),
    "raw_left": ("bool f(const ServiceRef& s, android::hardware::ICameraService* p) {"
                 " return p == s; }\n", "comparison"),
    "cxx17_member": ("static_assert(std::atomic<int32_t>::is_always_lock_free, \"\");\n",
                     "gnu14"),
    "cxx17_if_constexpr": ("int f() { if constexpr (sizeof(int) == 4) return 1; return 0; }\n",
                           "gnu14"),
}


def self_test(root, sources, tools, jobs):
    template = next((s for s in sources if s.path.name == "globals.cpp"), sources[0])
    failures = []
    with tempfile.TemporaryDirectory(prefix="pellex-language-level-") as scratch:
        scratch = pathlib.Path(scratch).resolve()
        planted = []
        for name, (code, _) in PLANTS.items():
            path = scratch / ("%s.cpp" % name)
            path.write_text(PLANT_PRELUDE + code + PLANT_EPILOGUE)
            # The copy is found as the library's own: the project root comes first.
            planted.append(Source(path, ["-I", str(root)] + template.flags, template.std))
        for source in planted:
            problems, _ = check(root, [source], tools, 1, [source.path])
            expected = PLANTS[source.path.stem][1]
            text = "\n".join(problems)
            name = source.path.stem
            if expected is None:
                if problems:
                    failures.append("the clean copy was refused:\n" + text)
            elif not problems:
                failures.append("%s: planted misuse went through" % name)
            elif expected == "gnu14":
                for compiler in (tools.gxx, tools.clangxx):
                    if "%s -std=gnu++14" % os.path.basename(compiler) not in text:
                        failures.append("%s: %s did not refuse it:\n%s" % (
                            name, os.path.basename(compiler), text))
            elif not any(p.startswith(str(source.path)) and expected in p for p in problems):
                failures.append("%s: caught, but not as %s:\n%s" % (name, expected, text))
    for failure in failures:
        print("check_language_level self-test: " + failure)
    if failures:
        return 1
    print("check_language_level self-test: %d planted cases caught, the clean copy passes"
          % (len(PLANTS) - 1))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--gxx", default="g++")
    parser.add_argument("--clangxx", default="clang++")
    parser.add_argument("--clang-query", default="clang-query")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--self-test", action="store_true")
    tools = parser.parse_args(argv[1:])
    root = pathlib.Path(tools.root).resolve()

    sources, problems = library_sources(root, tools.compile_commands)
    if not sources:
        print("check_language_level: no library source in %s" % tools.compile_commands)
        return 1
    if tools.self_test:
        return self_test(root, sources, tools, tools.jobs)

    found, notes = check(root, sources, tools, tools.jobs)
    for note in notes:
        print("check_language_level: note: " + note)
    for problem in problems + found:
        print("check_language_level: " + problem)
    if problems or found:
        return 1
    print("check_language_level: %d library sources compile as gnu++14 under %s and %s; "
          "no operator bool of sp, no sp on the right of a comparison"
          % (len(sources), os.path.basename(tools.gxx), os.path.basename(tools.clangxx)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
