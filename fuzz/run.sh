#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz (preset "fuzz": clang, the library
# instrumented for coverage, ASan + UBSan) and runs each for a bounded time on a
# fresh copy of its seed corpus, never on the committed corpus itself. Prints one
# line per target and a total; exits non-zero when any target found a crash, a
# leak or a timeout. Usage: fuzz/run.sh [seconds-per-target]   (default 20)
set -euo pipefail

seconds="${1:-20}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [seconds-per-target]   (a whole number of seconds, at least 1)" >&2
    exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
targets=(fuzz_fps_range fuzz_parameters fuzz_preview_start)
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

# The dictionary of parameter keys helps the targets that read whole parameter texts.
dictionary_of() {
    case "$1" in
        fuzz_parameters | fuzz_preview_start) echo "-dict=$root/fuzz/parameters.dict" ;;
    esac
}

summary=()
total_execs=0
total_crashes=0
for target in "${targets[@]}"; do
    run="$build/runs/$target"
    rm -rf "$run"
    mkdir -p "$run/corpus" "$run/artifacts"
    cp "$root/fuzz/corpus/$target/"* "$run/corpus/"
    log="$run/fuzz.log"

    status=0
    # A preview start waits at most 5 seconds for the worker: an input that takes
    # 30 seconds is a hang, reported as a timeout.
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
        "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
        -artifact_prefix="$run/artifacts/" $(dictionary_of "$target") "$run/corpus" \
        >"$log" 2>&1 || status=$?

    execs="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)"
    execs="${execs:-0}"
    crashes="$(find "$run/artifacts" -type f | wc -l)"
    # libFuzzer stops at the first finding; a failure that left no input behind counts too.
    if ((status != 0 && crashes == 0)); then crashes=1; fi

    line="$target $execs execs, $crashes crashes"
    echo "fuzz: $line"
    summary+=("$line")
    total_execs=$((total_execs + execs))
    total_crashes=$((total_crashes + crashes))
    if ((crashes != 0)); then
        echo "fuzz: $target failed (exit $status); the end of $log:" >&2
        tail -n 40 "$log" >&2
        find "$run/artifacts" -type f -printf 'fuzz: input kept in %p\n' >&2
    fi
done

joined="$(printf '%s; ' "${summary[@]}")"
echo "fuzz: ${joined}total $total_execs execs, $total_crashes crashes"
((total_crashes == 0))
