#!/usr/bin/env bash
# The beat under load: a whole real-time show on an idle machine, then
# another with both cores kept busy by stress-ng, each on a pseudo-terminal
# with its writes time-stamped by strace:
#   bench/load.sh [path/to/landscape]
# Targets: under load, the median step period within 0.1 ms and the p99
# within 2 ms of the idle run's.
source "$(dirname "$0")/lib.sh"
landscape=$(realpath "${1:-$root/build/landscape}")
export XDG_RUNTIME_DIR="$results/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cd "$results"

traced idle-trace "$landscape"
timed idle "$landscape"
wait_started

stress-ng --cpu "$(nproc)" --timeout 330s --quiet &
stress=$!
sleep 2
traced loaded-trace "$landscape"
timed loaded "$landscape"
wait_started
kill "$stress" 2>/dev/null || true
wait "$stress" 2>/dev/null || true

summary idle loaded
awk '$1 == "idle" { m = $5; p = $6 } $1 == "loaded" {
         printf "loaded - idle: median %+.3f ms (target within 0.1), p99 %+.3f ms (target within 2)\n", $5 - m, $6 - p }' \
    summary.txt | tee -a summary.txt
