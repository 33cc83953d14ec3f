#!/usr/bin/env bash
# Started with standard input, output and error all closed, while a sound
# plays: no file or socket the audio libraries open may take their numbers,
# so the sound reaches the device whole and untouched by the show's bytes.
# (libfaketime opens files of its own at start, so these run in real time.)
source "$(dirname "$0")/lib.sh"

"$wavetool" write pcm16 0.5 440 44100 2 s.wav

# run_closed NAME UNTIL...: a show with fds 0-2 closed until the command
# UNTIL... succeeds, then an interrupt
run_closed() {
    "${interruptible[@]}" "$landscape" 0<&- 1>&- 2>&- &
    local show=$!
    wait_until 60 runs_program $show
    wait_until 60 "${@:2}"
    echo $? >"$1.waited"
    for fd in 0 1 2; do readlink "/proc/$show/fd/$fd"; done >"$1.fds"
    kill -INT $show
    wait $show
    echo $? >"$1.rc"
}

capture_sound_to "$work/played.wav"
run_closed captured played_exactly "$work/played.wav" s.wav
check "captured: fds 0-2 are /dev/null" equals "$(sort -u captured.fds)" /dev/null
check "captured: still running until interrupted" equals "$(cat captured.rc)" $((128 + 2))
check "captured: the sound reaches the device whole" equals "$(cat captured.waited)" 0

start_sound_server
start_recording server.wav
run_closed server wait_for_sound server.wav s.wav
stop_recording
check "server: fds 0-2 are /dev/null" equals "$(sort -u server.fds)" /dev/null
check "server: still running until interrupted" equals "$(cat server.rc)" $((128 + 2))
check "server: the sound plays out and its stream closes" equals "$(cat server.waited)" 0
sound_heard server server.wav s.wav

finish
