#!/usr/bin/env python3
"""Checks the dynamic symbol table of a built lib-pellex.so against what the engine loads.

The engine finds every function and global of the library by its unmangled name, and
the sizes of the globals are part of that contract. The library must export nothing
else (no leaked template instantiations, no simulator or platform code), and must take
the platform from libpellex_platform.so rather than carry a copy of it. It must keep
no thread-local storage either: bionic at the device's level has no ELF thread-local
storage and emulates every access as a call that looks the variable up, and a shared
object reaches its own by a call to __tls_get_addr.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

FUNCTIONS = [
    "cameraOpen", "cameraOpen2", "cameraRelease", "setNearEndSurface",
    "setPreviewDisplayOrientation", "startCameraPreview", "stopCameraPreview",
    "startCameraRecording", "stopCameraRecording", "setCameraParameter", "getMaxZoom",
    "isZoomSupported", "setZoom", "registerCallbacks", "getCameraParameter",
    "startSmoothZoom", "stopSmoothZoom", "registerCameraCallbacks",
    "registerCameraStatusCallback", "setCameraStallLimit",
]

# Sizes in bytes; "P" is a pointer, "pthread_t" and "sem_t" the target's own types.
GLOBALS = [
    ("cameraId", 4), ("facing", 4), ("width", 4), ("height", 4), ("fps", 4),
    ("previewRotationAngle", 4), ("previewRotationOffset", 4), ("previewTransform", 4),
    ("mNumberOfCameras", 4), ("gotPreviewSurface", 4), ("startPreviewCalled", 4),
    ("startRecordingCalled", 4), ("stopping", 4), ("processingCameraFrameCount", 4),
    ("processFrameCount", 4), ("processFrameIndex", 4), ("CameraID", 92),
    ("cameraLoopThread", "pthread_t"), ("cameraEventSem", "sem_t"),
    ("cameraEventIntSem", "sem_t"), ("cameraEventLoopSem", "sem_t"),
    ("cameraEventReleaseSem", "sem_t"), ("camera_cmd", 4), ("cam_arg1", "P"),
    ("cam_arg2", "P"), ("cam_arg3", "P"), ("camera_ret", 4), ("camera_service", "P"),
    ("client", "P"), ("surfaceNear", "P"), ("gproducer", "P"),
    ("mPreviewNativeWindow", "P"), ("global_pellex_cb", "6P"), ("camera", 4), ("hw", 4),
    ("device_name", 10), ("framePointer", 20),
]

# C++ functions the engine or its tools look up by their demangled names.
REQUIRED_CXX = [
    "PellexClient::init(void*)",
    "PellexClient::release()",
    "waitForBufferConsumption()",
    "cleanUpEncoderNotification()",
]

# C++ names that may be exported besides the required ones.
ALLOWED_CXX = {
    "PellexClient::PellexClient()",
    "PellexClient::~PellexClient()",
    "PellexClient::getInstance()",
    "vtable for PellexClient",
    "typeinfo for PellexClient",
    "typeinfo name for PellexClient",
    "sem_timedwait(sem_t*)",
}

# Symbols the static linker itself adds to a shared object.
LINKER_SYMBOLS = {
    "_init", "_fini", "_edata", "_end", "__bss_start", "__bss_start__", "__bss_end__",
    "_bss_end__", "__end__",
}

# What sanitizer instrumentation adds to an instrumented library: ODR indicators,
# runtime hooks, and the typeinfo of function types that -fsanitize=function
# compares (_ZTIF..., _ZTSF...). Accepted only with --sanitized.
SANITIZER_PREFIXES = ("__odr_asan_gen_", "__asan_", "___asan_", "__ubsan_", "__tsan_",
                      "__sanitizer_", "__sancov_", "__lsan_", "_ZTIF", "_ZTSF")
ASAN_MIN_REDZONE = 32
ASAN_MAX_REDZONE = 1 << 18

MAX_LISTED = 40

# The calls through which a shared object reaches thread-local variables: the ELF
# dynamic models, and the emulation a compiler uses where the C library has none.
TLS_ACCESS_CALLS = ("__tls_get_addr", "___tls_get_addr", "__emutls_get_address")

SYMBOL_LINE = re.compile(
    r"^\s*(\d+):\s+([0-9a-fA-F]+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(?:\[[^\]]*\]\s+)?(\S+)\s+(.+?)\s*$")
TABLE_HEADER = re.compile(r"^Symbol table '([^']+)'")


class Symbol:
    def __init__(self, table, num, size, kind, bind, vis, ndx, name, demangled):
        self.table = table
        self.num = num
        self.size = size
        self.kind = kind
        self.bind = bind
        self.vis = vis
        self.ndx = ndx
        self.name = name
        self.demangled = demangled

    @property
    def defined(self):
        return self.ndx != "UND"

    @property
    def exported(self):
        return self.defined and self.bind != "LOCAL" and self.vis in ("DEFAULT", "PROTECTED")

    def describe(self):
        return "%s %s %s size %d" % (self.kind, self.bind, self.vis, self.size)


def run(cmd):
    env = dict(os.environ, LC_ALL="C")
    try:
        return subprocess.run(cmd, check=True, capture_output=True, text=True, env=env).stdout
    except FileNotFoundError:
        sys.exit("check_symbols: cannot run %s" % cmd[0])
    except subprocess.CalledProcessError as err:
        sys.exit("check_symbols: %s failed: %s" % (" ".join(cmd), err.stderr.strip()))


def strip_version(name):
    name = re.sub(r"\s+\(\d+\)$", "", name)
    return name.split("@", 1)[0]


def parse_size(text):
    return int(text, 16) if text.lower().startswith("0x") else int(text)


def parse_tables(text):
    """Maps (table, index) to the fields of each symbol line of `readelf -s` output."""
    rows = {}
    table = None
    for line in text.splitlines():
        header = TABLE_HEADER.match(line)
        if header:
            table = header.group(1)
            continue
        match = SYMBOL_LINE.match(line)
        if table and match:
            rows[(table, int(match.group(1)))] = match.groups()[1:]
    return rows


def read_symbols(readelf, path, tables):
    """Reads the given symbol tables, with raw and demangled names side by side."""
    option = "--dyn-syms" if tables == "dynamic" else "--syms"
    raw = parse_tables(run([readelf, option, "-W", path]))
    demangled = parse_tables(run([readelf, option, "-W", "-C", path]))
    symbols = []
    for key, (_, size, kind, bind, vis, ndx, name) in sorted(raw.items()):
        pretty = demangled.get(key, (None,) * 7)[6] or name
        symbols.append(Symbol(key[0], key[1], parse_size(size), kind, bind, vis, ndx,
                              strip_version(name), strip_version(pretty)))
    return symbols


def read_header(readelf, path):
    text = run([readelf, "-h", "-W", path])
    elf_class = re.search(r"Class:\s+(\S+)", text)
    machine = re.search(r"Machine:\s+(.+)", text)
    return (elf_class.group(1) if elf_class else "?",
            machine.group(1).strip() if machine else "?")


def read_needed(readelf, path):
    text = run([readelf, "-d", "-W", path])
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", text)


def asan_padded(size):
    """Size of a global once AddressSanitizer appended its right redzone."""
    if size <= ASAN_MIN_REDZONE // 2:
        return ASAN_MIN_REDZONE
    redzone = min(max(size // ASAN_MIN_REDZONE // 4 * ASAN_MIN_REDZONE, ASAN_MIN_REDZONE),
                  ASAN_MAX_REDZONE)
    if size % ASAN_MIN_REDZONE:
        redzone += ASAN_MIN_REDZONE - size % ASAN_MIN_REDZONE
    return size + redzone


def size_of(size_kind, pointer, pthread_size, sem_size):
    if isinstance(size_kind, int):
        return size_kind
    if size_kind == "pthread_t":
        return pthread_size
    if size_kind == "sem_t":
        return sem_size
    count = int(size_kind[:-1]) if len(size_kind) > 1 else 1
    return count * pointer


def find_readelf(requested):
    if requested:
        return requested
    found = shutil.which("readelf")
    if not found:
        sys.exit("check_symbols: readelf not found; pass --readelf")
    return found


def check(args):
    readelf = find_readelf(args.readelf)
    if not os.path.isfile(args.library):
        sys.exit("check_symbols: %s does not exist" % args.library)

    elf_class, machine = read_header(readelf, args.library)
    pointer = 4 if elf_class == "ELF32" else 8
    pthread_size = args.pthread_size or pointer
    sem_size = args.sem_size or (16 if pointer == 4 else 32)

    symbols = read_symbols(readelf, args.library, "dynamic")
    exported = [s for s in symbols if s.exported]
    by_name = {s.name: s for s in exported}
    by_demangled = {s.demangled: s for s in exported}
    problems = []

    for name in FUNCTIONS:
        sym = by_name.get(name)
        if sym is None:
            problems.append("function %s is not exported" % name)
        elif (sym.kind, sym.bind, sym.vis) != ("FUNC", "GLOBAL", "DEFAULT"):
            problems.append("function %s is %s, not FUNC GLOBAL DEFAULT" % (name, sym.describe()))

    for name, size_kind in GLOBALS:
        want = size_of(size_kind, pointer, pthread_size, sem_size)
        sym = by_name.get(name)
        if sym is None:
            problems.append("global %s is not exported" % name)
        elif sym.kind != "OBJECT" or sym.bind != "GLOBAL" or sym.vis != "DEFAULT":
            problems.append("global %s is %s, not OBJECT GLOBAL DEFAULT" % (name, sym.describe()))
        elif sym.size != want and not (args.sanitized and sym.size == asan_padded(want)):
            problems.append("global %s has size %d, not %d" % (name, sym.size, want))

    for pretty in REQUIRED_CXX:
        sym = by_demangled.get(pretty)
        if sym is None:
            problems.append("C++ function %s is not exported" % pretty)
        elif sym.kind != "FUNC":
            problems.append("C++ function %s is %s, not FUNC" % (pretty, sym.describe()))

    expected = set(FUNCTIONS) | {name for name, _ in GLOBALS}
    allowed_cxx = set(REQUIRED_CXX) | ALLOWED_CXX
    for sym in exported:
        if args.sanitized and sym.name.startswith(SANITIZER_PREFIXES):
            continue
        if "android::" in sym.demangled:
            problems.append("defines platform symbol %s (%s); it belongs to the platform library"
                            % (sym.demangled, sym.name))
        elif not (sym.name in expected or sym.demangled in allowed_cxx
                  or sym.name in LINKER_SYMBOLS):
            problems.append("exports unexpected symbol %s (%s, %s)"
                            % (sym.demangled, sym.name, sym.describe()))

    needed = read_needed(readelf, args.library)
    if args.platform_soname not in needed:
        problems.append("DT_NEEDED lacks %s (has: %s)"
                        % (args.platform_soname, ", ".join(needed) or "nothing"))

    if args.platform_library:
        problems += duplicated_platform_definitions(readelf, args.library, args.platform_library)

    problems += thread_local_storage(readelf, args.library, symbols)

    summary = "check_symbols: %s (%s %s): %d exported, %d functions, %d globals, %d C++ names" % (
        os.path.basename(args.library), elf_class, machine, len(exported), len(FUNCTIONS),
        len(GLOBALS), len(REQUIRED_CXX))
    for problem in problems[:MAX_LISTED]:
        print("  FAIL: " + problem)
    if len(problems) > MAX_LISTED:
        print("  ... and %d more" % (len(problems) - MAX_LISTED))
    if problems:
        print("%s: %d problem(s)" % (summary, len(problems)))
        return 1
    print("%s: OK" % summary)
    return 0


def thread_local_storage(readelf, library, symbols):
    """Finds thread-local storage in the library: a TLS segment, TLS symbols, or an
    import of a call that reaches thread-local variables."""
    problems = []
    segments = run([readelf, "-l", "-W", library])
    if re.search(r"^\s*TLS\s", segments, re.MULTILINE):
        problems.append("has a TLS segment (thread-local variables)")
    for sym in symbols:
        if sym.kind == "TLS":
            problems.append("has thread-local symbol %s" % sym.demangled)
        elif not sym.defined and sym.name in TLS_ACCESS_CALLS:
            problems.append("imports %s (reaches thread-local variables)" % sym.name)
    return problems


def duplicated_platform_definitions(readelf, library, platform_library):
    """Finds the platform's own out-of-line definitions compiled into the library too.

    Strong (GLOBAL) exports of the platform library are its out-of-line functions,
    vtables and data; inline functions and template instantiations are WEAK there and
    may legitimately have hidden copies in the library.
    """
    if not os.path.isfile(platform_library):
        return ["platform library %s does not exist" % platform_library]
    platform = {s.name for s in read_symbols(readelf, platform_library, "dynamic")
                if s.exported and s.bind == "GLOBAL" and s.kind in ("FUNC", "OBJECT")}
    ours = {}
    for sym in read_symbols(readelf, library, "all"):
        if sym.defined and sym.name in platform:
            ours[sym.name] = sym
    return ["defines %s (%s) again instead of taking it from %s"
            % (sym.demangled, sym.name, os.path.basename(platform_library))
            for sym in sorted(ours.values(), key=lambda s: s.name)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", help="path of the built lib-pellex.so")
    parser.add_argument("--readelf", default="", help="readelf of the target's binutils")
    parser.add_argument("--platform-soname", default="libpellex_platform.so",
                        help="DT_NEEDED entry the library must have")
    parser.add_argument("--platform-library", default="",
                        help="built platform library, to find its definitions copied in")
    parser.add_argument("--pthread-size", type=int, default=0, help="sizeof(pthread_t)")
    parser.add_argument("--sem-size", type=int, default=0, help="sizeof(sem_t)")
    parser.add_argument("--sanitized", action="store_true",
                        help="accept what sanitizer instrumentation adds: its symbols and the "
                             "redzones AddressSanitizer appends to globals")
    return check(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
