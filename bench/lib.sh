# Shared by the benchmarks: runs programs on a pseudo-terminal, side by side,
# and turns their traces and resource figures into one table.
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$bench")
results="$bench/results/$(date +%Y%m%d-%H%M%S)-$(basename "$0" .sh)"
mkdir -p "$results"
# The floor the tests' build makes from bench/floor.c (./build.sh bench builds it).
floor_program=$root/build/tests/floor
[ -x "$floor_program" ] || { echo "no $floor_program: the tests preset builds it" >&2; exit 1; }
cp "$floor_program" "$results/floor"

# traced NAME COMMAND...: on its own terminal, with every write time-stamped
# (for the step period) — started in the background.
traced() {
    script -qec "strace -ttt -e trace=write -o $(printf %q "$results/$1.trace") $(printf '%q ' "${@:2}")" \
        /dev/null >/dev/null </dev/null &
    started+=($!)
}
# timed NAME COMMAND...: on its own terminal, with wall time and peak RSS from
# /usr/bin/time -v, and CPU time from perf's task-clock (user + sys to the
# microsecond, where /usr/bin/time rounds to 10 ms) — started in the background.
timed() {
    script -qec "perf stat -x, -e task-clock -o $(printf %q "$results/$1.perf") \
        /usr/bin/time -v -o $(printf %q "$results/$1.time") $(printf '%q ' "${@:2}")" \
        /dev/null >/dev/null </dev/null &
    started+=($!)
}
started=()
# Waits for what traced and timed started, and nothing else.
wait_started() { wait "${started[@]}"; started=(); }

# The step period in ms (median, p99, max) from the time stamps of the piece writes.
periods() {
    grep -E -f "$bench/piece_write.regex" "$results/$1.trace" | awk '{print $1}' |
        awk 'NR > 1 { printf "%.3f\n", ($1 - last) * 1000 } { last = $1 }' | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f", v[int(NR / 2) + 1], v[int(NR * 0.99) + 1], v[NR] }'
}

# wall-seconds cpu-seconds peak-rss-kB of NAME
resources() {
    local cpu_ms
    cpu_ms=$(awk -F, '/task-clock/ { print $1 }' "$results/$1.perf")
    awk -F': ' -v cpu_ms="$cpu_ms" '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = (n == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2] }
        /Maximum resident set size/ { rss = $2 }
        END { printf "%.2f %.3f %d", wall, cpu_ms / 1000, rss }' "$results/$1.time"
}

# NAME wall-s cpu-s peak-rss-kB [median p99 max], from NAME.time and NAME-trace.trace
row() {
    local periods=""
    [ -f "$results/$1-trace.trace" ] && periods=$(periods "$1-trace")
    echo "$1 $(resources "$1") $periods"
}

summary() { # summary NAME...: the table, also kept in summary.txt
    { echo "program wall_s cpu_s peak_rss_kB step_median_ms step_p99_ms step_max_ms"
      for name in "$@"; do row "$name"; done; } | column -t | tee "$results/summary.txt"
}
