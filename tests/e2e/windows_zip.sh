#!/usr/bin/env bash
# The Windows archives as a user gets them: downloaded from the release
# folder, served over 127.0.0.1 as a web host serves it, checked against
# SHA256SUMS, whose signature is checked with the release's public key; each
# holds one folder with the program, the tune and two texts for Notepad,
# its README.txt naming the release's home and telling how to check the
# zip: its gpg steps, run as written, verify SHA256SUMS, and gpg prints the
# fingerprint as the install page shows it;
# unpacked into an empty folder, the 64-bit program started there under
# Wine plays the whole show, and the tune from the archive, whole, into a
# PulseAudio server.
#   usage: windows_zip.sh LANDSCAPE WAVETOOL TUNE RELEASE-FOLDER
source "$(dirname "$0")/lib.sh"
tune=${files[0]}
release=${files[1]}

serve_folder "$release"
download() { curl -fsS -o "$(basename "$1")" "$address$1"; }
signed_checksums() { download windows/SHA256SUMS && download windows/SHA256SUMS.asc && download landscape.asc; }
check "SHA256SUMS, its signature and the public key download" signed_checksums
archives=()
for archive in $(awk '{print $2}' SHA256SUMS); do
    check "$archive downloads" download "windows/$archive"
    archives+=("$PWD/$archive")
done
check "the checksums match" sha256sum --quiet -c SHA256SUMS
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
cleanups+=("gpgconf --kill all")
gpg --batch --quiet --import landscape.asc 2>/dev/null
key=$(gpg --batch --with-colons --list-keys | awk -F: '$1 == "fpr" {print $10; exit}')
check "SHA256SUMS is signed by the release's key" \
    grep -q "^\[GNUPG:\] VALIDSIG $key " <(gpg --batch --status-fd 1 --verify SHA256SUMS.asc SHA256SUMS 2>/dev/null)
check "two archives, 32-bit and 64-bit" equals "${#archives[@]}" 2

listing() { unzip -Z1 "$1" | sort | paste -sd' '; }
windows_lines() { [ -s "$1" ] && ! grep -qv $'\r$' "$1"; }

for archive in "${archives[@]}"; do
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
    check "$folder: README.txt's PowerShell check is of this zip" grep -qF "(Get-FileHash $folder.zip).Hash" README.txt
    [ -z "${LANDSCAPE_RELEASE_URL:-}" ] ||
        check "$folder: README.txt names the release's home" grep -qF "home is $LANDSCAPE_RELEASE_URL"$'\r' README.txt
    cp README.txt "$work/$folder-README.txt"
    cd "$work/show"
done
# README.txt's gpg steps, run as written in the folder of the downloads
# with a GnuPG of its own: the fingerprint gpg prints is the one the
# install page shows, in the same grouping.
readme_gpg_steps() {
    local home=$work/reader status=0
    rm -rf "$home" && mkdir -m 700 "$home"
    sed -n 's/^    \(gpg .*\)\r$/\1/p' "$1" >"$work/steps.sh"
    [ "$(wc -l <"$work/steps.sh")" -eq 2 ] || { cat "$work/steps.sh"; return 1; }
    LC_ALL=C GNUPGHOME=$home bash -e "$work/steps.sh" >"$work/steps.log" 2>&1 || status=$?
    GNUPGHOME=$home gpgconf --kill all
    printed=$(sed -n 's/^Primary key fingerprint: //p' "$work/steps.log")
    [ "$status" -eq 0 ] && grep -q '^gpg: Good signature from' "$work/steps.log" && [ -n "$printed" ] &&
        curl -fsS "${address}install.html" | grep -qF "<code class=\"fingerprint\">$printed</code>" ||
        { cat "$work/steps.log"; false; }
}
check "README.txt's gpg steps verify SHA256SUMS; gpg's fingerprint is the install page's, grouped as gpg groups it" \
    readme_gpg_steps "$work/$(basename "${archives[0]}" .zip)-README.txt"
check "win32: the 32-bit program" grep -qE "$pe32_x86" \
    <(file "$(ls ./*-win32/*/landscape.exe)")
check "win64: the 64-bit program" grep -qE "$pe32_x64" \
    <(file "$(ls ./*-win64/*/landscape.exe)")
cd ./*-win64/*-win64

start_sound_server
make_wine_prefix

start_recording played.wav
wine_errors=$work/wine.err
WINEDEBUG=$wine_errors_only /usr/lib/wine/wine64 landscape.exe >show.txt 2>"$wine_errors" &
show=$!
wait_for_player "the tune"
stop_recording
sound_heard "the tune" played.wav "$tune" wine
status=0
wait $show || status=$?
check "the whole show: exit status 0" equals "$status" 0
check "the whole show: the same bytes as on Linux" same_as_show show.txt

finish
