#!/usr/bin/env bash
# The Windows programs: both are inspected, and the 64-bit one plays a whole
# show under Wine, in real time, with its sound reaching a PulseAudio server
# through PlaySoundA. windows_x86.sh runs the 32-bit one.
#   usage: windows.sh LANDSCAPE WAVETOOL WINDOWS-X86-EXE WINDOWS-X64-EXE
source "$(dirname "$0")/lib.sh"
exe_x86=${files[0]}
exe_x64=${files[1]}

imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort | paste -sd' '; }
# An import table row: its address, then a hint (binutils 2.40: "255";
# 2.44 adds a bound column: "<none>  00ff"), then the name.
imports_function() { x86_64-w64-mingw32-objdump -p "$1" | grep -qE "^\s+[0-9a-f]+\s.*\s$2\$"; }

check "32-bit: PE32 for the Intel 80386" grep -qE "$pe32_x86" <(file "$exe_x86")
check "64-bit: PE32+ for x86-64" grep -qE "$pe32_x64" <(file "$exe_x64")
for exe in "$exe_x86" "$exe_x64"; do
    arch=$(basename "$(dirname "$exe")")
    for function in PlaySoundA CreateThread Sleep; do
        check "$arch: imports $function" imports_function "$exe" "$function"
    done
    check "$arch: needs no DLL beyond Windows' own" equals "$(imports "$exe")" "kernel32.dll msvcrt.dll winmm.dll"
done

start_sound_server
make_wine_prefix

"$wavetool" write pcm16 1.5 440 44100 2 s.wav
start_recording wine.wav
# Wine's errors, not its notes of what it lacks, kept for sound_diagnosis.
wine_errors=wine.err
WINEDEBUG=$wine_errors_only timed wine /usr/lib/wine/wine64 "$exe_x64" --ignored argument
stop_recording
check "wine: exit status 0" equals "$(cat wine.rc)" 0
check "wine: the same bytes as on Linux" same_as_show wine.txt
check "wine: lasts the whole show" at_least "$(cat wine.seconds)" 300
sound_heard "wine: PlaySoundA" wine.wav s.wav wine

finish
