#!/usr/bin/env bash
# Whatever stands as "s.wav", the show is undisturbed; what is there but
# cannot be played gives the built-in sound.
source "$(dirname "$0")/lib.sh"

"$wavetool" write pcm16 1 440 44100 2 "$work/good.wav"
"$wavetool" default "$work/default.wav"

# Deterministic noise, the same on every run.
noise() { awk -v n="$1" 'BEGIN { srand(1); for (i = 0; i < n; i++) printf "%c", int(rand() * 256) }'; }
# patch FILE OFFSET HEX...: overwrites little-endian header fields in place
patch() { printf "$(printf '\\x%s' "${@:3}")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

make_bad() {
    case "$1" in
    empty) : >s.wav ;;
    truncated-header) head -c 30 "$work/good.wav" >s.wav ;;
    random-bytes) noise 20000 >s.wav ;;
    # Taken by libsndfile for a bare MPEG stream: its decoder complains on stderr.
    mpeg-sync-noise) cp "$here/../fuzz/regressions/mpeg-sync-noise.bin" s.wav ;;
    riff-then-noise) { head -c 12 "$work/good.wav"; noise 20000; } >s.wav ;;
    other-format) "$wavetool" write aiff 0.5 440 44100 2 s.wav ;;
    zero-channels) cp "$work/good.wav" s.wav && patch s.wav 22 00 00 ;;
    65535-channels) cp "$work/good.wav" s.wav && patch s.wav 22 ff ff ;;
    directory) mkdir s.wav ;;
    fifo) mkfifo s.wav ;;
    dangling-symlink) ln -s nowhere.wav s.wav ;;
    symlink-loop) ln -s s.wav s.wav ;;
    # These may decode: the show must not mind either way.
    more-data-claimed) head -c 100000 "$work/good.wav" >s.wav ;;
    rate-of-billions) cp "$work/good.wav" s.wav && patch s.wav 24 00 94 35 77 ;;
    rate-over-int) cp "$work/good.wav" s.wav && patch s.wav 24 00 5e d0 b2 ;;
    esac
}

play_bad() { # play_bad CASE
    capture_sound_to "$PWD/played.wav"
    make_bad "$1"
    play_show "$1"
}

cases=(empty truncated-header random-bytes mpeg-sync-noise riff-then-noise other-format zero-channels
    65535-channels directory fifo dangling-symlink symlink-loop more-data-claimed
    rate-of-billions rate-over-int)
for case in "${cases[@]}"; do
    in_own_folder "$case" play_bad "$case"
done
wait

for case in "${cases[@]}"; do
    cd "$case"
    show_was_clean "$case"
    case "$case" in
    more-data-claimed | rate-*) ;;
    *) check "$case: the built-in sound plays" played_exactly played.wav "$work/default.wav" ;;
    esac
    cd ..
done

finish
