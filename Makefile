# Entry points for building and testing lib-pellex. `make test` is what CI runs: it
# installs the tools a configuration needs when they are missing, checks the
# formatting of every source, then configures, builds and tests each configuration
# (CMakePresets.json) in turn, stopping at the first failure. JOBS sets the build
# and test parallelism (default: all cores).
SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
.ONESHELL:
.DEFAULT_GOAL := test

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 3600
FUZZ_TEST_SECONDS ?= 10
PRESETS := host asan tsan armhf
APT_INSTALL := apt-get install -y --no-install-recommends

# What each kind of build needs, as probe=package: a probe is a command looked up on
# PATH, or an absolute path that must exist. Every build compiles against the AOSP
# headers of the android-*-dev packages and the JDK's jni.h; the host builds also
# link the AOSP libraries. The demo needs only what building the library and the
# simulator takes; the host configurations add the compilers, tools and libraries
# of the tests and fuzzers.
DEMO_NEEDS := \
    cmake=cmake \
    ninja=ninja-build \
    g++=g++ \
    javac=openjdk-17-jdk-headless \
    /usr/include/android/utils/RefBase.h=android-libutils-dev \
    /usr/include/android/log/log.h=android-liblog-dev \
    /usr/include/android/cutils/native_handle.h=android-libcutils-dev
HOST_NEEDS := \
    $(DEMO_NEEDS) \
    clang++=clang \
    clang-query=clang-tools \
    python3=python3 \
    clang-format=clang-format \
    readelf=binutils \
    /usr/src/googletest/googlemock/CMakeLists.txt=googletest \
    /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a=libclang-rt-14-dev
ARMHF_NEEDS := \
    arm-linux-gnueabihf-g++=g++-arm-linux-gnueabihf \
    qemu-arm=qemu-user \
    /usr/arm-linux-gnueabihf/include/stdio.h=libc6-dev-armhf-cross \
    /usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3=libc6-dev-armhf-cross
# The ARM builds of the AOSP libraries are not installed: the armhf configure step
# downloads them and unpacks them into its build tree (cmake/fetch-armhf-aosp.sh),
# which needs dpkg to know the armhf architecture and apt to have its lists.
ARMHF_PROBE_PACKAGE := android-libutils:armhf

.PHONY: test host asan tsan armhf deps deps-host deps-demo deps-armhf deps-armhf-lists format \
        format-check clean demo bench callgrind fuzz

# $(1): probe=package pairs. Installs the missing packages when run as root; otherwise
# prints the line that installs them and fails.
define install_missing
find_missing() {
    missing=()
    local need probe package
    for need in $(1); do
        probe="$${need%%=*}"; package="$${need#*=}"
        if [[ "$$probe" == /* ]]; then
            [[ -e "$$probe" ]] && continue
        else
            command -v "$$probe" >/dev/null 2>&1 && continue
        fi
        [[ " $${missing[*]-} " == *" $$package "* ]] || missing+=("$$package")
    done
}
find_missing
if (( $${#missing[@]} == 0 )); then
    exit 0
fi
if [[ "$$(id -u)" != 0 ]]; then
    echo "== missing: $${missing[*]}"
    echo "== not root, so nothing was installed. Install them as root with:" >&2
    echo "apt-get update && $(APT_INSTALL) $${missing[*]}" >&2
    exit 1
fi
echo "== missing: $${missing[*]}; installing them with apt-get"
export DEBIAN_FRONTEND=noninteractive
apt-get update </dev/null
$(APT_INSTALL) "$${missing[@]}" </dev/null
find_missing
if (( $${#missing[@]} != 0 )); then
    echo "== still missing after the install: $${missing[*]}" >&2
    exit 1
fi
endef

# Makes the armhf packages known to apt, when they are not yet: as root, adds the
# architecture and updates the lists; otherwise prints the line that does it and fails.
define add_armhf_lists
if apt-cache show $(ARMHF_PROBE_PACKAGE) >/dev/null 2>&1; then
    exit 0
fi
echo "== apt knows no $(ARMHF_PROBE_PACKAGE)"
if [[ "$$(id -u)" != 0 ]]; then
    echo "== not root, so nothing was changed. Add the armhf package lists as root with:" >&2
    echo "dpkg --add-architecture armhf && apt-get update" >&2
    exit 1
fi
dpkg --add-architecture armhf
apt-get update </dev/null
if ! apt-cache show $(ARMHF_PROBE_PACKAGE) >/dev/null 2>&1; then
    echo "== still no $(ARMHF_PROBE_PACKAGE) after the update" >&2
    exit 1
fi
endef

# $(1): preset name.
define run_preset
started=$$SECONDS
printf '\n%s\n== %s: configure, build and test (%s jobs)\n%s\n' \
    "$(RULE)" "$(1)" "$(JOBS)" "$(RULE)"
cmake --preset $(1)
cmake --build --preset $(1) --parallel $(JOBS)
ctest --preset $(1) --parallel $(JOBS)
printf '== %s: passed in %ds\n' "$(1)" "$$((SECONDS - started))"
endef
RULE := ================================================================================

test: deps
	@printf '\n%s\n== format: every C and C++ source against .clang-format\n%s\n' "$(RULE)" "$(RULE)"
	$(call format_check)
	$(call run_preset,host)
	$(call run_preset,asan)
	printf '\n%s\n== fuzz: each target for $(FUZZ_TEST_SECONDS) s\n%s\n' "$(RULE)" "$(RULE)"
	bash fuzz/run.sh $(FUZZ_TEST_SECONDS)
	$(call run_preset,tsan)
	$(call run_preset,armhf)
	printf '\n== all configurations passed: $(PRESETS)\n'

host asan tsan: deps-host
	@$(call run_preset,$@)

armhf: deps-host deps-armhf
	@$(call run_preset,$@)

deps: deps-host deps-armhf

deps-host:
	@$(call install_missing,$(HOST_NEEDS))

deps-demo:
	@$(call install_missing,$(DEMO_NEEDS))

deps-armhf: deps-armhf-lists
	@$(call install_missing,$(ARMHF_NEEDS))

deps-armhf-lists:
	@$(call add_armhf_lists)

# Our C and C++ sources: everything but build trees and git's own files.
FIND_SOURCES := find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \) -print0

# Lists each finding and fails when there is one; cheap, so `make test` runs it first.
define format_check
$(FIND_SOURCES) | xargs -0 -r clang-format --dry-run --Werror
echo "== format: $$($(FIND_SOURCES) | tr -cd '\0' | wc -c) files clean"
endef

format:
	@$(FIND_SOURCES) | xargs -0 -r clang-format -i

format-check:
	@$(call format_check)

clean:
	rm -rf build

# ---------------------------------------------------------------------------------
# Tools: the demo call, the fuzzers, the benchmarks.
# ---------------------------------------------------------------------------------
# A short simulated call through lib-pellex.so with the defaults; DEMO_ARGS passes options.
# Installs only what the demo's build needs.
demo: deps-demo
	@JOBS=$(JOBS) bash sim/engine/demo.sh $(DEMO_ARGS)

# The fuzzers for as long as wanted (FUZZ_SECONDS per target).
fuzz: deps-host
	@bash fuzz/run.sh $(FUZZ_SECONDS)

# The benchmarks, optimised: median times and ratios to their floors.
bench: deps-host
	@bash bench/run.sh

# Instructions per command and per frame under callgrind, the shipped library against its floors.
callgrind: deps-host
	@command -v valgrind >/dev/null || { echo "valgrind is missing: apt-get install -y valgrind" >&2; exit 1; }
	bash bench/callgrind.sh
