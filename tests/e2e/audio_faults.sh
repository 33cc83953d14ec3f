#!/usr/bin/env bash
# The sound server dying under the show, and the show ending while the sound
# thread is deep inside the audio libraries, again and again.
source "$(dirname "$0")/lib.sh"

start_sound_server
"$wavetool" write pcm16 60 440 44100 2 s.wav

# The server killed a second into the sound.
( sleep 1 && kill -9 "$sound_server" ) &
play_show server-killed
wait
show_was_clean server-killed
check "server-killed: the server was gone before the end" bash -c "! kill -0 $sound_server 2>/dev/null"

# 150 shows at a thousand times their speed, each cut off mid-sound.
start_sound_server
failed_runs=0
for run in $(seq 150); do
    start=$(date +%s.%N)
    timeout 10 env LD_PRELOAD="$libfaketime" FAKETIME='+0 x1000' "$landscape" >run.txt 2>run.err
    status=$?
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    if [ $status -ne 0 ] || ! same_as_show run.txt || [ -s run.err ] ||
        [ "$(echo "$seconds > 2" | bc)" = 1 ]; then
        echo "     run $run: status $status, $seconds s, $(wc -c <run.txt) bytes, $(wc -c <run.err) on stderr"
        failed_runs=$((failed_runs + 1))
    fi
done
check "150 shows cut off mid-sound: every one exits 0 promptly with all its bytes" equals $failed_runs 0

finish
