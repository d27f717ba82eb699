#!/usr/bin/env bash
# Builds pellex_bench optimised in build/bench and runs it: the benchmark cases,
# ending with the final table, then the memory check over a million frames.
#   bench/run.sh [pellex_bench flags]   e.g. --cpus 3 (all on one CPU), --cpus none
#   bench/run.sh --build-only           configure and build, run nothing
# PELLEX_BENCH_FRAMES sets the frames of the memory check (default 1000000; 0 skips it).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"

configure=(-S "$root" -B "$build" -DPELLEX_BUILD_BENCH=ON -DPELLEX_BUILD_TESTS=OFF
           -DCMAKE_BUILD_TYPE=Release)
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
    configure+=(-G Ninja)
fi
cmake "${configure[@]}" >/dev/null
cmake --build "$build" --target pellex_bench --parallel
if [[ "${1-}" == --build-only ]]; then
    exit 0
fi

bench="$build/bench/pellex_bench"
"$bench" "$@"
frames="${PELLEX_BENCH_FRAMES:-1000000}"
if (( frames > 0 )); then
    echo
    "$bench" --memory "$frames"
fi
