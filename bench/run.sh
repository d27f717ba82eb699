#!/usr/bin/env bash
# Builds lib-pellex.so as it ships (the host configuration, build/host) and
# pellex_bench optimised in build/bench, which loads that library with dlopen;
# runs the benchmark cases, ending with the final table and its goals, then the
# memory check over two million frames.
#   bench/run.sh [pellex_bench flags]   e.g. --cpus 3 (all on one CPU), --cpus none
#   bench/run.sh --build-only           configure and build, run nothing
# PELLEX_BENCH_FRAMES sets the frames of each kind in the memory check (default 1000000,
# two million frames in all; 0 skips it).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

configure=(-S "$root" -B "$build" -DPELLEX_BUILD_BENCH=ON -DPELLEX_BUILD_TESTS=OFF
           -DCMAKE_BUILD_TYPE=Release)
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    configure+=(-G Ninja)
fi
# Quiet unless it fails, so that the first line printed says what is measured.
quietly() {
    local log
    log="$(mktemp)"
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}
if [[ ! -f "$root/build/host/CMakeCache.txt" ]]; then
    (cd "$root" && quietly cmake --preset host)
fi
quietly cmake --build "$root/build/host" --target pellex --parallel
quietly cmake "${configure[@]}"
quietly cmake --build "$build" --target pellex_bench --parallel
if [[ "${1-}" == --build-only ]]; then
    exit 0
fi

bench="$build/bench/pellex_bench"
"$bench" "$@"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"

# The contention cases again with every thread on two CPUs, as on a small device.
mapfile -t cpus < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
    awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; ++c) print c }')
if (( ${#cpus[@]} > 2 )); then
    pinned="${cpus[-2]},${cpus[-1]}"
    echo
    echo "== the contention cases again, every thread pinned to CPUs $pinned"
    taskset -c "$pinned" "$bench" --benchmark_filter='contended|machine' "$@"
fi

frames="${PELLEX_BENCH_FRAMES:-1000000}"
if (( frames > 0 )); then
    echo
    "$bench" --memory "$frames"
fi
