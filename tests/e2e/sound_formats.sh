#!/usr/bin/env bash
# Every WAVE that libsndfile reads reaches the device sample for sample,
# and the show stays exactly as it is.
source "$(dirname "$0")/lib.sh"

capture_sound_to "$work/played.wav"

while read -r format rate channels; do
    name="$format-${rate}Hz-${channels}ch"
    "$wavetool" write "$format" 0.3 440 "$rate" "$channels" s.wav
    rm -f "$work/played.wav"
    play_show "$name"
    check "$name: plays exactly" played_exactly "$work/played.wav" s.wav
    show_was_clean "$name"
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

finish
