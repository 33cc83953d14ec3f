#!/usr/bin/env bash
# Through a real PulseAudio server, recorded from its null sink's monitor in
# real time (with margins for the monitor's timing).
source "$(dirname "$0")/lib.sh"

start_sound_server

"$wavetool" write pcm16 1.5 440 44100 2 s.wav
start_recording short.wav
play_show short
stop_recording
show_was_clean short
check "short: the sound plays during the show" at_least "$(sounding_seconds short.wav)" 1.3
check "short: no more than the sound" below "$(sounding_seconds short.wav)" 1.7
check "short: at the sound's pitch" within "$(pitch short.wav)" 420 460

"$wavetool" write pcm16 30 440 44100 2 s.wav
start_recording long.wav
play_show long
stop_recording
show_was_clean long
check "long: cut off when the show ends" below "$(sounding_seconds long.wav)" 5
check "long: the show is not extended" below "$(cat long.seconds)" 4.5

# In real time: a sound this short ends within the faked clock's first
# moments, where the plugin's timing would be sped up with the show.
rm s.wav
start_recording default.wav
set -m
"$landscape" >default.txt 2>default.err &
sleep 2
kill -INT $!
wait $!
set +m
stop_recording
check "default: nothing on standard error" is_empty default.err
check "default: the built-in sound plays" at_least "$(sounding_seconds default.wav)" 0.4
check "default: and nothing longer" below "$(sounding_seconds default.wav)" 0.7
check "default: at the chime's pitch" within "$(pitch default.wav)" 1300 1800

finish
