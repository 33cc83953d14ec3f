#!/usr/bin/env bash
# The Windows release archives as a user gets them: each holds one folder
# with the program, the tune and two texts for Notepad; unpacked into an
# empty folder, the 64-bit program started there under Wine plays the tune
# from the archive, whole, into a PulseAudio server.
#   usage: windows_zip.sh LANDSCAPE WAVETOOL TUNE landscape-VERSION-win32.zip landscape-VERSION-win64.zip
source "$(dirname "$0")/lib.sh"
tune=${files[0]}

listing() { unzip -Z1 "$1" | sort | paste -sd' '; }
windows_lines() { [ -s "$1" ] && ! grep -qv $'\r$' "$1"; }

for archive in "${files[@]:1}"; do
    folder=$(basename "$archive" .zip)
    check "$folder: the program, its tune, README.txt and the licence" equals "$(listing "$archive")" \
        "$folder/LICENSE.txt $folder/README.txt $folder/landscape.exe $folder/s.wav"
    unzip -q "$archive" -d "$folder"
    cd "$folder/$folder"
    check "$folder: the tune is the one the build composed" cmp -s s.wav "$tune"
    for text in README.txt LICENSE.txt; do
        check "$folder: $text has Windows line endings" windows_lines "$text"
    done
    check "$folder: README.txt tells how to use one's own s.wav" grep -q 'your own sound' README.txt
    cd "$work/show"
done
check "win32: the 32-bit program" grep -qE "$pe32_x86" \
    <(file "$(ls ./*-win32/*/landscape.exe)")
check "win64: the 64-bit program" grep -qE "$pe32_x64" \
    <(file "$(ls ./*-win64/*/landscape.exe)")
cd ./*-win64/*-win64

start_sound_server
make_wine_prefix

start_recording played.wav
wine_errors=$work/wine.err
WINEDEBUG=err+all,fixme-all /usr/lib/wine/wine64 landscape.exe >/dev/null 2>"$wine_errors" &
show=$!
# The bounds catch a hang only: the tune lasts 46 s, longer with dropouts.
on_failure=sound_diagnosis check "the program's sound starts" wait_until 120 stream_playing
check "and ends after the tune" wait_until 300 no_stream_playing
stop_recording
kill $show
wait $show
sound_heard "the tune" played.wav "$tune"

finish
