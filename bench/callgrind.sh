#!/usr/bin/env bash
# Counts the user-space instructions of one no-op command and of one frame
# delivery, all threads together (the worker's half of each hand-off included),
# against the bare mailbox, under valgrind's callgrind.
#   bench/callgrind.sh [N [RUNS]]   N operations per section (default 20000), and
#   the median of RUNS runs (default 3): how often a wait finds its semaphore
#   already posted depends on valgrind's thread switches, which vary a little.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
count="${1:-20000}"
runs="${2:-3}"
bash "$root/bench/run.sh" --build-only
bench="$root/build/bench/bench/pellex_bench"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# One dump per section: its name, all its instructions, and the share of them
# spent in __android_log_print (formatting the one log line of each command).
sections() {
    local dump name total log
    for dump in "$1"/callgrind.out.*; do
        name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")"
        [[ -n "$name" ]] || continue
        total="$(sed -n 's/^summary: //p' "$dump")"
        log="$(callgrind_annotate --inclusive=yes --auto=no --threshold=100 "$dump" 2>/dev/null |
            awk '/:__android_log_(print|write) / { gsub(",", "", $1); sum += $1 } END { print sum + 0 }')"
        echo "$name ${total:-0} ${log:-0}"
    done
}

for run in $(seq 1 "$runs"); do
    mkdir -p "$out/$run"
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/$run/callgrind.out" \
        "$bench" --instructions "$count" >"$out/$run/run.log" 2>&1 || {
        cat "$out/$run/run.log" >&2
        exit 1
    }
    grep -E '^frames' "$out/$run/run.log"
    sections "$out/$run"
done >"$out/all"
grep '^frames' "$out/all"

# The run whose total is the median, section by section.
grep -v '^frames' "$out/all" | sort -k1,1 -k2,2n | awk -v runs="$runs" '
    { seen[$1]++; if (seen[$1] == int((runs + 1) / 2)) print }' >"$out/sections"

awk -v count="$count" -v runs="$runs" '
    { total[$1] = $2 / count; log_[$1] = $3 / count; order[++n] = $1 }
    function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
    END {
        floor2 = total["baseline2_mailbox"]; floor2b = total["baseline2b_mailbox_gate"]
        printf "\n== user-space instructions per operation, all threads (%d per section, median of %d runs)\n", count, runs
        printf "%-30s %10s %7s %7s %12s %12s %9s  %s\n", "section", "instr/op", "vs 2", "vs 2b",
               "log line", "without log", "vs 2", "goal <= 1.5x of 2"
        split("library_command library_memory_frame library_handle_frame baseline2_mailbox " \
              "baseline2b_mailbox_gate baseline2L_mailbox_log baseline2W_mailbox_log_write " \
              "baseline2bL_mailbox_gate_log baseline2f_mailbox_fifo baseline1_ping_pong " \
              "baseline3_cv_frame_queue", names, " ")
        for (i = 1; i in names; ++i) {
            s = names[i]
            if (!(s in total)) continue
            bare = total[s] - log_[s]
            goal = ""
            if (s ~ /^library/) goal = total[s] <= 1.5 * floor2 ? "met" : "MISSED"
            printf "%-30s %10.0f %7s %7s %12.0f %12.0f %9s  %s\n", s, total[s],
                   ratio(total[s], floor2), ratio(total[s], floor2b), log_[s], bare,
                   ratio(bare, floor2), goal
        }
    }' "$out/sections"
