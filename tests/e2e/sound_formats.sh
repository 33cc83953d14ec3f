#!/usr/bin/env bash
# Every WAVE that libsndfile reads reaches the device sample for sample,
# and the show stays exactly as it is.
source "$(dirname "$0")/lib.sh"

play_format() { # play_format NAME FORMAT RATE CHANNELS
    capture_sound_to "$PWD/played.wav"
    "$wavetool" write "$2" 0.3 440 "$3" "$4" s.wav
    play_show "$1"
}

names=()
while read -r format rate channels; do
    name="$format-${rate}Hz-${channels}ch"
    names+=("$name")
    in_own_folder "$name" play_format "$name" "$format" "$rate" "$channels"
done <<'FORMATS'
u8 22050 2
pcm16 44100 2
pcm24 48000 2
pcm32 44100 2
float 44100 2
double 44100 2
ulaw 8000 1
alaw 8000 1
ima-adpcm 22050 2
ms-adpcm 22050 2
extensible 48000 2
pcm16 96000 6
float 11025 1
FORMATS
wait

for name in "${names[@]}"; do
    cd "$name"
    check "$name: plays exactly" played_exactly played.wav s.wav
    show_was_clean "$name"
    cd ..
done

finish
