#!/usr/bin/env bash
# Through a real PulseAudio server, recorded from its null sink's monitor in
# real time. Each check waits for the sound itself, or compares with a show
# that had no server to reach, so a busy machine changes no verdict.
source "$(dirname "$0")/lib.sh"

start_sound_server

# A sound six times longer than the show at speed: cut off, and the show
# lasts about as long as one with nothing to play, run beside it so that
# both meet the same load. A show held up by its sound would last the
# sound's 30 s, far beyond twice the silent one's 3 s and more.
"$wavetool" write pcm16 30 440 44100 2 s.wav
start_recording long.wav
play_show silent "${silent[@]}" &
silent_show=$!
play_show long
wait $silent_show
stop_recording
show_was_clean long
check "long: cut off when the show ends" below "$(sounding_seconds long.wav)" "$(echo "$(cat long.seconds) + 1" | bc)"
check "long: the show lasts as long as a silent one beside it" \
    below "$(cat long.seconds)" "$(echo "2 * $(cat silent.seconds) + 2" | bc)"

# Short sounds in real time: they end within the faked clock's first
# moments, where the plugin's timing would be sped up with the show.
# real_time_show NAME SECONDS: a show in real time until its sound of SECONDS
# has been recorded and its stream has closed, then Ctrl-C.
real_time_show() {
    start_recording "$1.wav"
    "${interruptible[@]}" "$landscape" >/dev/null 2>"$1.err" &
    local show=$!
    check "$1: the sound plays out and its stream closes" wait_for_sound "$1.wav" "$2"
    kill -INT $show
    wait $show
    echo $? >"$1.rc"
    stop_recording
    check "$1: still running after the sound" equals "$(cat "$1.rc")" $((128 + 2))
    check "$1: nothing on standard error" is_empty "$1.err"
}

"$wavetool" write pcm16 1.5 440 44100 2 s.wav
real_time_show short 1.4
check "short: the sound plays whole" at_least "$(sounding_seconds short.wav)" 1.4
check "short: once" below "$(sounding_seconds short.wav)" 1.6
check "short: at the sound's pitch" within "$(pitch short.wav)" 420 460

rm s.wav
real_time_show default 0.4
check "default: the built-in sound plays" at_least "$(sounding_seconds default.wav)" 0.4
check "default: and nothing longer" below "$(sounding_seconds default.wav)" 0.7
check "default: at the chime's pitch" within "$(pitch default.wav)" 1300 1800

finish
