#!/usr/bin/env bash
# The show against the floor (bench/floor.c), side by side in one real-time
# run of five minutes, with no audio device:
#   bench/landscape.sh [path/to/landscape]
# Prints wall, CPU and peak RSS from /usr/bin/time -v and the step period
# from `strace -ttt` on a pseudo-terminal.
source "$(dirname "$0")/lib.sh"
landscape=$(realpath "${1:-$root/build/landscape}")

# No device: ALSA's default device finds no server.
export XDG_RUNTIME_DIR="$results/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cd "$results"

traced floor-trace ./floor
traced landscape-trace "$landscape"
timed floor ./floor
timed landscape "$landscape"
wait_started

summary floor landscape
