#!/usr/bin/env bash
# The sound server dying under the show, and the show ending while the sound
# thread is deep inside the audio libraries, again and again.
source "$(dirname "$0")/lib.sh"

start_sound_server
"$wavetool" write pcm16 60 440 44100 2 s.wav

# The server killed once the sound is playing, while the show goes on.
play_show server-killed &
show=$!
wait_until 60 stream_playing
kill -9 "$sound_server"
has_ended "$show" && echo ended >server-killed.when || echo running >server-killed.when
wait $show
show_was_clean server-killed
check "server-killed: the server died during the show" equals "$(cat server-killed.when)" running

# 150 shows at a thousand times their speed, each cut off mid-sound, beside
# 50 silent ones: a show that waited for its minute of sound, or hung in the
# audio libraries at its end, would take many times longer than a silent one.
start_sound_server
failed_runs=0
slow_runs=0
# timed_show NAME [PREFIX...]: one show, its time added to NAME.seconds; a
# show that is not perfect (status, bytes, stderr) or hangs is reported.
timed_show() {
    local start status seconds
    start=$(date +%s.%N)
    timeout 120 env LD_PRELOAD="$libfaketime" FAKETIME='+0 x1000' "${@:2}" "$landscape" >run.txt 2>run.err
    status=$?
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    echo "$seconds" >>"$1.seconds"
    if [ $status -ne 0 ] || ! same_as_show run.txt || [ -s run.err ]; then
        echo "     $1: status $status, $seconds s, $(wc -c <run.txt) bytes, $(wc -c <run.err) on stderr"
        failed_runs=$((failed_runs + 1))
    fi
}
silent_show() { timed_show silent "${silent[@]}"; }
# A single show may be held up by a busy machine; a fault holds up every one.
slower_than_silent() {
    below "$(tail -1 with-sound.seconds)" "$(echo "4 * $(median <silent.seconds) + 2" | bc)" >/dev/null
}

silent_show && silent_show
for run in $(seq 150); do
    timed_show with-sound
    slower_than_silent || slow_runs=$((slow_runs + 1))
    [ $((run % 3)) -eq 0 ] && silent_show
    [ $((failed_runs + slow_runs)) -lt 3 ] || break # the fault is plain; spare the other runs
done
with_sound=$(median <with-sound.seconds)
silent=$(median <silent.seconds)
echo "     $(wc -l <with-sound.seconds) shows, median $with_sound s with sound, $silent s silent; $slow_runs slow"
check "150 shows cut off mid-sound: every one exits 0 with all its bytes" equals $failed_runs 0
check "150 shows cut off mid-sound: fewer than 3 take over 4 times a silent show's time" below $slow_runs 3
check "shows cut off mid-sound end as promptly as silent ones, in the median" \
    below "$with_sound" "$(echo "2 * $silent + 0.5" | bc)"

finish
