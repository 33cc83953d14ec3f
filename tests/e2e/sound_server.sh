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
# real_time_show NAME SOUND: a show in real time until its sound (a copy of
# the file SOUND) has been recorded and its stream has closed, then Ctrl-C.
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
    sound_heard "$1" "$1.wav" "$2"
}

"$wavetool" write pcm16 1.5 440 44100 2 s.wav
cp s.wav "$work/short.wav"
real_time_show short "$work/short.wav"

# A player that first opens and frees a short stream to probe the device,
# as Wine does, and plays the sound seconds later: the wait for a player's
# sound takes neither the probe for the sound nor its end for the sound's.
probing_player() {
    timeout 0.5 pacat --stream-name="$wine_probe" /dev/zero
    sleep 3
    paplay "$1"
}
start_recording probed.wav
probing_player "$work/short.wav" &
wait_for_player probed
stop_recording
sound_heard probed probed.wav "$work/short.wav"

rm s.wav
"$wavetool" default "$work/chime.wav"
real_time_show default "$work/chime.wav"

finish
