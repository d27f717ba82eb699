#!/usr/bin/env python3
"""Checks that Android.mk builds lib-pellex.so the way the CMake build does.

GNU make reads Android.mk with a small stand-in of the platform build system: `my-dir`,
`CLEAR_VARS`, `JNI_H_INCLUDE` and a `BUILD_SHARED_LIBRARY` that prints the module's LOCAL_
variables. Make must read it without an error or a warning (an undefined variable counts),
and the one module it declares must match the CMake build:
- LOCAL_MODULE lib-pellex, LOCAL_MULTILIB 32, LOCAL_CLANG true;
- LOCAL_SRC_FILES: exactly the library's sources (CMake's, and every .cpp under api/, core/,
  connection/, preview/ and recording/), each once;
- LOCAL_C_INCLUDES: the project root, $(JNI_H_INCLUDE) when a source includes jni.h, and the
  OpenMAX headers' directory when a source includes a media hardware header (they include
  <OMX_Component.h>, which the tree's global includes do not reach);
- LOCAL_CFLAGS and LOCAL_CPPFLAGS: every flag CMake compiles the library with (warnings,
  visibility, definitions; not those of the build type or the development toolchain), the
  clang-only warnings, and -std=gnu++14 in LOCAL_CPPFLAGS;
- LOCAL_LDFLAGS: the same linker options as CMake's lib-pellex target, the version script
  among them;
- LOCAL_SHARED_LIBRARIES: exactly the platform libraries whose headers the library's files
  include, derived from the headers each one includes.

--self-test feeds the checker broken copies of Android.mk (a syntax error, a dropped source,
flag, include or library, ...) and CMake inputs with a flag Android.mk lacks, and fails unless
each is refused and the real file passes.

usage: check_android_mk.py --root DIR --compile-commands FILE --cmake-inputs FILE
       [--make make] [--self-test]
"""

import argparse
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

LIBRARY_DIRS = ("api", "core", "connection", "preview", "recording")
MODULE = "lib-pellex"
LANGUAGE_LEVEL = "-std=gnu++14"
# What the tree's build file defines JNI_H_INCLUDE as.
JNI_INCLUDE = "libnativehelper/include/nativehelper"
# Where the tree keeps the OpenMAX headers that its media hardware headers include.
OPENMAX_INCLUDE = "frameworks/native/include/media/openmax"
# Flags of the build type or of the development toolchain, which the platform sets itself.
TOOLCHAIN_FLAG = re.compile(r"^(-O.*|-g.*|-DNDEBUG|-fPIC|-fpic|-fPIE|-fpie|-std=.*|-pthread|"
                            r"-f(no-)?sanitize.*|-fno-omit-frame-pointer|--target=.*|-march=.*|"
                            r"-mfloat-abi=.*|-mfpu=.*|-mthumb|-marm)$")
INCLUDE_OPTIONS = ("-I", "-isystem", "-iquote", "-idirafter")
# Which platform library provides a header, by the start of its include name; None for
# headers that need no library (the tree's global includes). The first match counts.
HEADER_LIBRARIES = (
    ("android/hardware/", "libcamera_client"),
    ("camera/", "libcamera_client"),
    ("binder/", "libbinder"),
    ("gui/", "libgui"),
    ("ui/", "libui"),
    ("utils/", "libutils"),
    ("log/", "liblog"),
    ("android/log.h", "liblog"),
    ("cutils/", "libcutils"),
    ("media/hardware/", None),
    ("system/", None),
    ("hardware/", None),
    ("jni.h", None),
)
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)

CLEAR_VARS = """# Stand-in of the tree's CLEAR_VARS: every LOCAL_ variable but LOCAL_PATH emptied.
$(foreach v,$(filter-out LOCAL_PATH,$(filter LOCAL_%,$(.VARIABLES))),$(eval $(v) :=))
"""
BUILD_SHARED_LIBRARY = """# Stand-in of the tree's BUILD_SHARED_LIBRARY: prints the module's variables.
$(info pellex-module)
$(foreach v,$(sort $(filter LOCAL_%,$(.VARIABLES))),$(info pellex-var $(v)=$(strip $($(v)))))
"""
BUILD_SYSTEM = """# Stand-in of the tree's build system around one Android.mk.
my-dir = $(PELLEX_MODULE_DIR)
CLEAR_VARS := {clear_vars}
BUILD_SHARED_LIBRARY := {build_shared_library}
JNI_H_INCLUDE := {jni}
include $(PELLEX_ANDROID_MK)
.PHONY: all
all: ; @:
"""


def read_module(make, android_mk, module_dir):
    """The LOCAL_ variables of each module Android.mk builds, or (None, error text)."""
    with tempfile.TemporaryDirectory(prefix="pellex-android-mk-") as scratch:
        scratch = pathlib.Path(scratch)
        (scratch / "clear_vars.mk").write_text(CLEAR_VARS)
        (scratch / "build_shared_library.mk").write_text(BUILD_SHARED_LIBRARY)
        (scratch / "build.mk").write_text(BUILD_SYSTEM.format(
            clear_vars=scratch / "clear_vars.mk",
            build_shared_library=scratch / "build_shared_library.mk", jni=JNI_INCLUDE))
        run = subprocess.run(
            [make, "--no-print-directory", "-r", "-R", "--warn-undefined-variables",
             "-f", str(scratch / "build.mk"), "PELLEX_MODULE_DIR=%s" % module_dir,
             "PELLEX_ANDROID_MK=%s" % android_mk, "all"],
            capture_output=True, text=True, cwd=scratch)
    if run.returncode != 0 or run.stderr.strip():
        return None, "make could not read %s:\n    %s" % (
            android_mk, "\n    ".join((run.stderr or run.stdout).strip().splitlines()))
    modules = []
    for line in run.stdout.splitlines():
        if line == "pellex-module":
            modules.append({})
        elif line.startswith("pellex-var ") and modules:
            name, _, value = line[len("pellex-var "):].partition("=")
            modules[-1][name] = value
    return modules, None


class CMakeBuild:
    """What the CMake build compiles and links the library with."""

    def __init__(self, root, compile_commands, cmake_inputs):
        inputs = json.loads(pathlib.Path(cmake_inputs).read_text())
        self.sources = [s for s in inputs["sources"] if s]
        self.link_options = [o for o in inputs["link_options"] if o]
        self.clang_warnings = [w for w in inputs["clang_warnings"] if w]
        self.flags, self.include_dirs = [], []
        self.problems = []
        seen = set()
        for entry in json.loads(pathlib.Path(compile_commands).read_text()):
            directory = pathlib.Path(entry["directory"])
            path = (directory / entry["file"]).resolve()
            if not path.is_relative_to(root) or path.relative_to(root).parts[0] not in LIBRARY_DIRS:
                continue
            arguments = entry.get("arguments") or shlex.split(entry["command"])
            flags, includes = split_command(arguments[1:], str(path))
            for flag in flags:
                if flag not in seen:
                    seen.add(flag)
                    self.flags.append(flag)
            for include in includes:
                include = (directory / include).resolve()
                if include not in self.include_dirs:
                    self.include_dirs.append(include)
        if not self.flags and not self.include_dirs:
            self.problems.append("no library source in %s" % compile_commands)


def split_command(arguments, source):
    """The flags that matter of one compile command, and its include directories."""
    flags, includes = [], []
    index = 0
    while index < len(arguments):
        argument = arguments[index]
        index += 1
        if argument in ("-o", "-c", "-MF", "-MT", "-MQ") and index < len(arguments):
            index += 1  # the output, the input or a dependency file
            continue
        if argument == source or argument in ("-c", "-MD", "-MMD"):
            continue
        matched = False
        for option in INCLUDE_OPTIONS:
            if argument == option and index < len(arguments):
                includes.append(arguments[index])
                index += 1
                matched = True
            elif argument.startswith(option) and len(argument) > len(option):
                includes.append(argument[len(option):])
                matched = True
            if matched:
                break
        if matched or TOOLCHAIN_FLAG.match(argument):
            continue
        if argument in ("-D", "-U") and index < len(arguments):
            argument += arguments[index]
            index += 1
        flags.append(argument)
    return flags, includes


def library_files(root):
    for directory in LIBRARY_DIRS:
        for path in sorted((root / directory).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                yield path


def disk_sources(root):
    return {p.relative_to(root).as_posix() for p in library_files(root) if p.suffix == ".cpp"}


def included_libraries(root, include_dirs):
    """Platform libraries the library's files include headers of, and what went wrong."""
    platform_dirs = [d for d in include_dirs if d != root]
    libraries, headers, problems = set(), {}, []
    for path in library_files(root):
        for name in INCLUDE_LINE.findall(path.read_text()):
            if not any((d / name).is_file() for d in platform_dirs):
                continue  # the C or C++ library, or the system's own headers
            headers.setdefault(name, path.relative_to(root).as_posix())
    for name, where in sorted(headers.items()):
        library = next((lib for prefix, lib in HEADER_LIBRARIES if name.startswith(prefix)),
                       "unknown")
        if library == "unknown":
            problems.append("%s includes <%s>: no platform library is known to provide it"
                            % (where, name))
        elif library is not None:
            libraries.add(library)
    return libraries, set(headers), problems


def linker_words(options):
    """Linker options as the linker sees them: -Wl, and LINKER: lists split, and an
    option's separate value joined to it, so both spellings compare equal."""
    words = []
    for option in options:
        if option.startswith("SHELL:"):
            words += linker_words(shlex.split(option[len("SHELL:"):]))
        elif option.startswith("LINKER:"):
            words += option[len("LINKER:"):].split(",")
        elif option.startswith("-Wl,"):
            words += option[len("-Wl,"):].split(",")
        else:
            words.append("driver " + option)
    joined, index = [], 0
    while index < len(words):
        word = words[index]
        following = words[index + 1] if index + 1 < len(words) else None
        if word in ("-z", "--version-script", "-soname", "-rpath", "-rpath-link") and following:
            joined.append("%s=%s" % (word, following))
            index += 2
            continue
        joined.append(word)
        index += 1
    return joined


# Linker options that only find this machine's libraries; the tree finds its own.
MACHINE_LINKER_OPTIONS = ("-rpath=", "-rpath-link=", "--enable-new-dtags", "--disable-new-dtags")


def machine_only(word, root):
    """A linker option of the development machine: a search path, or a file outside
    the project."""
    if word.startswith(MACHINE_LINKER_OPTIONS):
        return True
    paths = [p for p in re.split(r"[=,\s]", word) if p.startswith("/")]
    return any(not pathlib.Path(p).resolve().is_relative_to(root) for p in paths)


def compare(root, module, cmake):
    problems = []

    def words(name):
        return module.get(name, "").split()

    for name, wanted in (("LOCAL_MODULE", MODULE), ("LOCAL_MULTILIB", "32")):
        if module.get(name) != wanted:
            problems.append("%s is %r, not %r" % (name, module.get(name, ""), wanted))
    if cmake.clang_warnings and module.get("LOCAL_CLANG") != "true":
        problems.append("LOCAL_CLANG is not true, but the clang-only warnings %s are asked for"
                        % " ".join(cmake.clang_warnings))

    listed = words("LOCAL_SRC_FILES")
    for entry in sorted({e for e in listed if listed.count(e) > 1}):
        problems.append("LOCAL_SRC_FILES lists %s more than once" % entry)
    for entry in listed:
        if not (root / entry).is_file():
            problems.append("LOCAL_SRC_FILES lists %s, which does not exist" % entry)
    for entry in sorted(set(cmake.sources) - set(listed)):
        problems.append("LOCAL_SRC_FILES lacks %s, which CMake builds" % entry)
    for entry in sorted(set(listed) - set(cmake.sources)):
        problems.append("LOCAL_SRC_FILES has %s, which CMake does not build" % entry)
    for entry in sorted(disk_sources(root) - set(cmake.sources)):
        problems.append("%s is a library source, but CMake does not build it" % entry)

    libraries, headers, header_problems = included_libraries(root, cmake.include_dirs)
    problems += header_problems
    includes = [pathlib.Path(i).resolve() if os.path.isabs(i) else i
                for i in words("LOCAL_C_INCLUDES")]
    if root not in includes:
        problems.append("LOCAL_C_INCLUDES lacks the project root $(LOCAL_PATH)")
    if "jni.h" in headers and JNI_INCLUDE not in includes:
        problems.append("LOCAL_C_INCLUDES lacks $(JNI_H_INCLUDE), and the library includes jni.h")
    if (any(h.startswith("media/hardware/") for h in headers) and
            OPENMAX_INCLUDE not in includes):
        problems.append("LOCAL_C_INCLUDES lacks %s, and the library includes a media hardware "
                        "header" % OPENMAX_INCLUDE)
    for include in cmake.include_dirs:
        # Directories of the project besides the root and the stand-in platform.
        if (include != root and include.is_relative_to(root) and
                not include.is_relative_to(root / "platform") and include not in includes):
            problems.append("LOCAL_C_INCLUDES lacks %s, which CMake compiles with"
                            % include.relative_to(root))

    cflags, cppflags = words("LOCAL_CFLAGS"), words("LOCAL_CPPFLAGS")
    for flag in cmake.flags + cmake.clang_warnings:
        if flag not in cflags + cppflags:
            problems.append("LOCAL_CFLAGS and LOCAL_CPPFLAGS lack %s, which CMake compiles with"
                            % flag)
    if LANGUAGE_LEVEL not in cppflags:
        problems.append("LOCAL_CPPFLAGS lacks %s, the tree's language level" % LANGUAGE_LEVEL)
    for flag in cflags + cppflags:
        if flag.startswith("-std=") and flag != LANGUAGE_LEVEL:
            problems.append("%s asked for besides %s" % (flag, LANGUAGE_LEVEL))

    wanted_link = [w for w in linker_words(cmake.link_options) if not machine_only(w, root)]
    have_link = linker_words(words("LOCAL_LDFLAGS"))
    for word in wanted_link:
        if word not in have_link:
            problems.append("LOCAL_LDFLAGS lacks the linker option %s of CMake's %s" %
                            (word, MODULE))
    for word in have_link:
        if word not in wanted_link:
            problems.append("LOCAL_LDFLAGS has the linker option %s, which CMake's %s lacks" %
                            (word, MODULE))
    for word in have_link:
        if word.startswith("--version-script="):
            if not pathlib.Path(word.partition("=")[2]).is_file():
                problems.append("the version script %s does not exist" % word.partition("=")[2])

    shared = words("LOCAL_SHARED_LIBRARIES")
    for library in sorted(libraries - set(shared)):
        problems.append("LOCAL_SHARED_LIBRARIES lacks %s, whose headers the library includes"
                        % library)
    for library in sorted(set(shared) - libraries):
        problems.append("LOCAL_SHARED_LIBRARIES has %s, but no library file includes its "
                        "headers" % library)
    return problems


def check(root, android_mk, cmake, make):
    if cmake.problems:
        return cmake.problems
    modules, error = read_module(make, android_mk, root)
    if error:
        return [error]
    if len(modules) != 1:
        return ["%s builds %d modules, not the one %s" % (android_mk, len(modules), MODULE)]
    return compare(root, modules[0], cmake)


# ---------------------------------------------------------------------------------
# The self-test: each broken copy of Android.mk, or CMake input it lacks, must fail.
# ---------------------------------------------------------------------------------
def drop_word(word):
    return lambda text: re.sub(r"(?<=[ \t])%s(?=[ \t\n\\])" % re.escape(word), "", text, count=1)


# name: (how the copy is broken, a text the refusal must hold)
BROKEN_COPIES = {
    "an unclosed conditional": (lambda text: text + "\nifeq ($(LOCAL_MODULE),lib-pellex)\n",
                                "missing 'endif'"),
    "a misspelt variable": (lambda text: text.replace("$(LOCAL_PATH) \\", "$(LOCAL_PAHT) \\"),
                            "undefined variable 'LOCAL_PAHT'"),
    "a dropped source": (lambda text: text.replace("    core/worker.cpp \\\n", ""),
                         "lacks core/worker.cpp"),
    "a source listed twice": (lambda text: text.replace(
        "    core/worker.cpp \\\n", "    core/worker.cpp \\\n    core/worker.cpp \\\n"),
        "core/worker.cpp more than once"),
    "a misnamed source list": (lambda text: text.replace("LOCAL_SRC_FILES :=",
                                                          "LOCAL_SRC_FILE :="),
                               "LOCAL_SRC_FILES lacks api/exports.cpp"),
    "a dropped warning": (drop_word("-Werror"), "lack -Werror"),
    "a dropped clang warning": (drop_word("-Wthread-safety"), "lack -Wthread-safety"),
    "a dropped visibility flag": (drop_word("-fvisibility=hidden"), "lack -fvisibility=hidden"),
    "a dropped language level": (drop_word("-std=gnu++14"), "lacks -std=gnu++14"),
    "another language level": (lambda text: text.replace("-std=gnu++14", "-std=gnu++17"),
                               "-std=gnu++17 asked for"),
    "a dropped version script": (lambda text: re.sub(r"LOCAL_LDFLAGS := .*", "LOCAL_LDFLAGS :=",
                                                     text), "lacks the linker option --version"),
    "a dropped JNI include": (lambda text: text.replace("    $(JNI_H_INCLUDE)", ""),
                              "lacks $(JNI_H_INCLUDE)"),
    "a dropped OpenMAX include": (lambda text: text.replace("    " + OPENMAX_INCLUDE, ""),
                                  "lacks " + OPENMAX_INCLUDE),
    "a dropped library": (drop_word("libcutils"), "lacks libcutils"),
    "an extra library": (lambda text: text.replace("    libgui \\\n",
                                                   "    libgui \\\n    libui \\\n"),
                         "has libui"),
    "both bitnesses": (lambda text: text.replace("LOCAL_MULTILIB := 32",
                                                 "LOCAL_MULTILIB := both"), "LOCAL_MULTILIB"),
    "a second module": (lambda text: text + "\ninclude $(CLEAR_VARS)\nLOCAL_MODULE := other\n"
                                            "include $(BUILD_SHARED_LIBRARY)\n", "2 modules"),
}
# Flags the CMake build could gain that Android.mk then lacks.
CMAKE_GAINS = {
    "a linker option": ("link_options", "-Wl,-z,now"),
    "a LINKER: option": ("link_options", "LINKER:--no-undefined"),
    "a second version script": ("link_options", "-Wl,--version-script,api/other.map"),
    "a compile flag": ("flags", "-Wshadow"),
    "a definition": ("flags", "-DPELLEX_SOMETHING=1"),
}


def self_test(root, android_mk, cmake, make):
    failures = []
    baseline = check(root, android_mk, cmake, make)
    if baseline:
        failures.append("the real Android.mk was refused:\n  " + "\n  ".join(baseline))
    text = pathlib.Path(android_mk).read_text()
    with tempfile.TemporaryDirectory(prefix="pellex-android-mk-copies-") as scratch:
        for name, (breaks, reason) in BROKEN_COPIES.items():
            broken = breaks(text)
            if broken == text:
                failures.append("%s: the copy could not be broken that way" % name)
                continue
            copy = pathlib.Path(scratch) / "Android.mk"
            copy.write_text(broken)
            problems = check(root, copy, cmake, make)
            if not any(reason in p for p in problems):
                failures.append("%s went through, or not as %r:\n  %s"
                                % (name, reason, "\n  ".join(problems)))
    for name, (field, value) in CMAKE_GAINS.items():
        original = list(getattr(cmake, field))
        getattr(cmake, field).append(value)
        problems = check(root, android_mk, cmake, make)
        if not any("lack" in p for p in problems):
            failures.append("CMake with %s (%s) went through:\n  %s"
                            % (name, value, "\n  ".join(problems)))
        setattr(cmake, field, original)
    for failure in failures:
        print("check_android_mk self-test: " + failure)
    if failures:
        return 1
    print("check_android_mk self-test: %d broken copies and %d CMake gains refused, "
          "the real file passes" % (len(BROKEN_COPIES), len(CMAKE_GAINS)))
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--cmake-inputs", required=True)
    parser.add_argument("--make", default="make")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args(argv[1:])
    root = pathlib.Path(args.root).resolve()
    android_mk = root / "Android.mk"
    if not android_mk.is_file():
        print("check_android_mk: %s does not exist" % android_mk)
        return 1
    cmake = CMakeBuild(root, args.compile_commands, args.cmake_inputs)
    if args.self_test:
        return self_test(root, android_mk, cmake, args.make)
    problems = check(root, android_mk, cmake, args.make)
    for problem in problems:
        print("check_android_mk: " + problem)
    if problems:
        return 1
    libraries, _, _ = included_libraries(root, cmake.include_dirs)
    print("check_android_mk: Android.mk builds %s from the %d library sources with %s, "
          "linked with %s and %s" % (MODULE, len(cmake.sources), " ".join(
              cmake.flags + cmake.clang_warnings + [LANGUAGE_LEVEL]),
              " ".join(linker_words(cmake.link_options)), " ".join(sorted(libraries))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
