#!/usr/bin/env bash
# The fuzzer's seed corpus: small valid WAVE files in every format the player
# takes, and broken ones made from them.
#   make_corpus.sh WAVETOOL OUT-FOLDER
set -euo pipefail
wavetool=$1
out=$2
mkdir -p "$out"
for format in u8 pcm16 pcm24 pcm32 float double ulaw alaw ima-adpcm ms-adpcm extensible aiff; do
    "$wavetool" write "$format" 0.01 440 8000 2 "$out/$format.wav"
done
"$wavetool" write pcm16 0.01 440 8000 1 "$out/mono.wav"
good="$out/pcm16.wav"
head -c 30 "$good" >"$out/truncated-header.wav"
head -c 100 "$good" >"$out/truncated-data.wav"
: >"$out/empty.wav"
{ head -c 22 "$good"; printf '\xff\xff'; tail -c +25 "$good"; } >"$out/many-channels.wav"
{ head -c 22 "$good"; printf '\x00\x00'; tail -c +25 "$good"; } >"$out/no-channels.wav"
{ head -c 24 "$good"; printf '\x00\x94\x35\x77'; tail -c +29 "$good"; } >"$out/huge-rate.wav"
{ head -c 4 "$good"; printf '\xff\xff\xff\xff'; tail -c +9 "$good"; } >"$out/huge-riff-size.wav"
