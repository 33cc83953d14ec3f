#!/usr/bin/env bash
# The Windows programs started the ways Windows users start a command, each
# from a Command Prompt in another folder that holds an s.wav of its own: by
# the program's full path; through a symbolic link on PATH (winget puts one
# in its Links folder); through a shim on PATH that starts the program by
# its full path (Scoop's); through PATH, the program's own folder on it.
# Each time the tune beside the program's real file plays, once, and not
# the current folder's. The show is ended once the tune is over: its bytes
# and length are windows.sh's and windows_x86.sh's.
#   usage: windows_start.sh LANDSCAPE WAVETOOL WINDOWS-X86-EXE WINDOWS-X64-EXE
source "$(dirname "$0")/lib.sh"

start_sound_server
make_wine_prefix
drive=$WINEPREFIX/drive_c
"$wavetool" write pcm16 1.5 440 44100 2 tune.wav
"$wavetool" write pcm16 1.5 660 44100 2 other.wav
mkdir "$drive/elsewhere"
cp other.wav "$drive/elsewhere/s.wav"

# A package folder for each program, as winget and Scoop unpack a zip.
declare -A package
for exe in "${files[@]}"; do
    arch=$(basename "$(dirname "$exe")")
    package[$arch]=packages/landscape-$arch
    mkdir -p "$drive/${package[$arch]}"
    cp "$exe" "$drive/${package[$arch]}/landscape.exe"
    cp tune.wav "$drive/${package[$arch]}/s.wav"
done

# way_folder ARCH WAY: the folder put on PATH to start the program that way
# (none for its full path), made here.
way_folder() {
    local folder=ways/$1-$2 program="C:\\${package[$1]//\//\\}\\landscape.exe"
    case $2 in
    path) echo "" && return ;;
    link) mkdir -p "$drive/$folder" && ln -s "$drive/${package[$1]}/landscape.exe" "$drive/$folder/landscape.exe" ;;
    shim) mkdir -p "$drive/$folder" && printf '@"%s" %%*\r\n' "$program" >"$drive/$folder/landscape.cmd" ;;
    PATH) folder=${package[$1]} ;;
    esac
    echo "C:\\${folder//\//\\}"
}

# The 32-bit rows need Wine's 32-bit loader to run here (windows_x86.sh
# says why it might not, and emulates it).
arches=(x64)
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    arches=(x86 x64)
else
    echo "     x86: skipped, Wine's 32-bit loader does not run on this kernel"
fi
for arch in "${arches[@]}"; do
    for way in path link shim PATH; do
        name=windows-$arch-$way
        folder=$(way_folder "windows-$arch" "$way")
        command=landscape
        [ -n "$folder" ] || command="C:\\${package[windows-$arch]//\//\\}\\landscape.exe"
        start_recording "$name.wav"
        wine_errors=$work/$name.err
        (cd "$drive/elsewhere" && WINEPATH=$folder WINEDEBUG=$wine_errors_only \
            /usr/lib/wine/wine64 cmd /c "$command" >"$work/$name.txt" 2>"$wine_errors") &
        on_failure=sound_diagnosis check "$name: the tune plays to its end" wait_for_sound "$name.wav" tune.wav
        stop_recording
        /usr/lib/wine/wineserver -k
        wait
        sound_heard "$name" "$name.wav" tune.wav wine
    done
done

finish
