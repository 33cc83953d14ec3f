#!/usr/bin/env bash
# The Windows release archive as a user gets it: unpacked into an empty
# folder, the program started there under Wine plays the tune from the
# archive, whole, into a PulseAudio server.
#   usage: windows_zip.sh LANDSCAPE WAVETOOL TUNE landscape-VERSION-win64.zip
source "$(dirname "$0")/lib.sh"
tune=${files[0]}
archive=${files[1]}
folder=$(basename "$archive" .zip)

listing() { unzip -Z1 "$archive" | sort | paste -sd' '; }
windows_lines() { [ -s "$1" ] && ! grep -qv $'\r$' "$1"; }

check "one folder: the program, its tune, README.txt and the licence" equals "$(listing)" \
    "$folder/LICENSE.txt $folder/README.txt $folder/landscape.exe $folder/s.wav"
mkdir unpacked
unzip -q "$archive" -d unpacked
cd "unpacked/$folder"
check "the tune is the one the build composed" cmp -s s.wav "$tune"
for text in README.txt LICENSE.txt; do
    check "$text has Windows line endings" windows_lines "$text"
done
check "README.txt tells how to use one's own s.wav" grep -q 's\.wav' README.txt

export WINEDEBUG=-all WINEPREFIX="$work/wine"
cleanups+=("WINEPREFIX='$WINEPREFIX' /usr/lib/wine/wineserver -k 2>/dev/null")
start_sound_server
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1

# streams_playing: how many streams the sound server is playing.
streams_playing() { pactl list short sink-inputs | wc -l; }
# wait_for_streams COUNT SECONDS: until that many play; fixed bound for hangs only.
wait_for_streams() {
    local deadline=$((SECONDS + $2))
    until [ "$(streams_playing)" -eq "$1" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

start_recording played.wav
/usr/lib/wine/wine64 landscape.exe >/dev/null 2>&1 &
show=$!
check "the program's sound starts" wait_for_streams 1 60
check "and ends after the tune" wait_for_streams 0 120
stop_recording
kill $show
wait $show

tune_seconds=$(sounding_seconds "$tune")
tune_pitch=$(pitch "$tune")
check "the whole tune reaches the sound server" within "$(sounding_seconds played.wav)" \
    "$(echo "$tune_seconds - 0.3" | bc)" "$(echo "$tune_seconds + 0.3" | bc)"
check "at the tune's pitch" within "$(pitch played.wav)" \
    "$(echo "$tune_pitch * 0.97" | bc)" "$(echo "$tune_pitch * 1.03" | bc)"

finish
