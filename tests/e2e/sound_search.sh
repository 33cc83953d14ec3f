#!/usr/bin/env bash
# Where "s.wav" is looked for: the current folder, the executable's folder,
# then share/landscape beside the executable's folder; the first place that
# has the name decides. Nothing found: the built-in sound.
source "$(dirname "$0")/lib.sh"

capture_sound_to "$work/played.wav"
mkdir -p "$work/app/bin" "$work/app/share/landscape"
mv "$landscape" "$work/app/bin/landscape"
landscape="$work/app/bin/landscape"
"$wavetool" write pcm16 0.2 440 44100 1 "$work/here.wav"
"$wavetool" write pcm16 0.2 550 44100 1 "$work/beside.wav"
"$wavetool" write pcm16 0.2 660 44100 1 "$work/installed.wav"
"$wavetool" default "$work/default.wav"

cp "$work/here.wav" s.wav
cp "$work/beside.wav" "$work/app/bin/s.wav"
cp "$work/installed.wav" "$work/app/share/landscape/s.wav"

plays() { # plays NAME EXPECTED.wav: one show, then what the device got
    rm -f "$work/played.wav"
    play_show "$1"
    check "$1: plays $(basename "$2")" played_exactly "$work/played.wav" "$2"
}

plays current-folder "$work/here.wav"
rm s.wav
plays executable-folder "$work/beside.wav"
rm "$work/app/bin/s.wav"
plays installed-data "$work/installed.wav"
mv "$work/app" "$work/moved"
landscape="$work/moved/bin/landscape"
plays moved-installation "$work/installed.wav"
mkdir s.wav
plays unplayable-first-place "$work/default.wav"
rmdir s.wav
rm "$work/moved/share/landscape/s.wav"
plays nowhere "$work/default.wav"
show_was_clean nowhere

finish
