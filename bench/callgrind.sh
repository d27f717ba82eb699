#!/usr/bin/env bash
# Counts the user-space instructions of one no-op command and of one frame
# delivery of lib-pellex.so as it ships (build/host, loaded with dlopen), all
# threads together (the worker's half of each hand-off included), against the
# floors, under valgrind's callgrind. Library and floors run in one process.
#   bench/callgrind.sh [N [RUNS]]   N operations per section (default 20000), in
#   RUNS runs (default 5); each section is brought to one mode (two slow waits
#   per operation) and taken as the median over the runs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-20000}"
runs="${2:-5}"
bash "$root/bench/run.sh" --build-only >/dev/null
bench="$root/build/bench/bench/pellex_bench"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

for run in $(seq 1 "$runs"); do
    mkdir -p "$out/$run"
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$run/callgrind.out" \
        "$bench" --instructions "$count" >"$out/$run/run.log" 2>&1 || {
        cat "$out/$run/run.log" >&2
        exit 1
    }
done
# The first line names the library measured and how it was loaded.
grep -m1 '^measuring' "$out/1/run.log"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$runs"); do grep -E '^frames' "$out/$run/run.log"; done | sort | uniq -c
python3 "$root/bench/callgrind_sections.py" "$out" "$count"
