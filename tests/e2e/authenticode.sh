#!/usr/bin/env bash
# Authenticode on the Windows programs, which CPack has signed
# (tools/authenticode.sh) after staging them and before zipping:
# - the release's two programs are signed, and osslsigncode verify passes
#   against the authority of the run's throwaway certificate (./build.sh
#   test packages with it; windows_zip.sh and windows_manifests.sh play
#   those signed programs under Wine);
# - packaged here with a certificate of this test's own authority: both
#   programs verify, signed at SOURCE_DATE_EPOCH, and the signature is all
#   that signing added; packaged again, the same zips, byte for byte; a
#   program altered after signing, or checked against another authority,
#   fails; a key with a passphrase signs the same; the certificate without
#   its key stops the packaging; with neither, the programs are unsigned,
#   and the packaging says so.
#   usage: authenticode.sh LANDSCAPE WAVETOOL RELEASE-FOLDER CERTIFICATE-FOLDER WINDOWS-BUILDS
#   (CERTIFICATE-FOLDER: the run's, tests/throwaway_authenticode.sh's)
source "$(dirname "$0")/lib.sh"
release=${files[0]}
run_certificate=${files[1]}
builds=${files[2]}
throwaway_authenticode=$here/../throwaway_authenticode.sh
flavours=(win32 win64)
preset_of() { case "$1" in win32) echo windows-x86 ;; win64) echo windows-x64 ;; esac; }

# program_of ZIP OUTPUT: the program in the zip.
program_of() { unzip -p "$1" '*/landscape.exe' >"$2"; }
# verifies PROGRAM AUTHORITY: osslsigncode verify passes against AUTHORITY.
verifies() { osslsigncode verify -CAfile "$2" -in "$1" >"$1.verify" 2>&1; }
is_signed() { rm -f "$1.signature" && osslsigncode extract-signature -in "$1" -out "$1.signature" >/dev/null 2>&1; }
fails() { ! "$@"; }
# same_code UNSIGNED REMOVED: a program whose signature was removed is the
# unsigned program but for the header's checksum, which signing updates,
# and the zeros that aligned the signature to 8 bytes.
same_code() {
    local size checksum_at file
    size=$(stat -c %s "$1")
    checksum_at=$(($(od -An -tu4 -j 60 -N 4 "$1") + 88))
    for file in "$1" "$2"; do
        head -c "$size" "$file" >"$file.plain"
        printf '\0\0\0\0' | dd of="$file.plain" bs=1 seek="$checksum_at" conv=notrunc 2>/dev/null
    done
    cmp -s "$1.plain" "$2.plain" && [ "$(stat -c %s "$2")" -lt $((size + 8)) ] &&
        ! tail -c +$((size + 1)) "$2" | tr -d '\0' | grep -q .
}

for flavour in "${flavours[@]}"; do
    zip=$(ls "$release"/windows/landscape-*-"$flavour".zip)
    program_of "$zip" "$work/release-$flavour.exe"
    if ! is_signed "$work/release-$flavour.exe"; then
        check "the release's $flavour program is signed (./build.sh test packages it with the run's certificate)" false
        continue
    fi
    on_failure="tail -n 5 $work/release-$flavour.exe.verify" \
        check "the release's $flavour program: verify passes against the run's authority" \
        verifies "$work/release-$flavour.exe" "$run_certificate/authority.pem"
done

# package NAME [NAME=VALUE...]: both zips packaged by CPack into NAME/, with
# the settings given; its output in NAME.log.
epoch=1767225600
package() {
    local flavour status=0
    mkdir -p "$work/$1"
    for flavour in "${flavours[@]}"; do
        env -u LANDSCAPE_AUTHENTICODE_CERT -u LANDSCAPE_AUTHENTICODE_KEY SOURCE_DATE_EPOCH=$epoch "${@:2}" \
            cpack --config "$builds/$(preset_of "$flavour")/CPackConfig.cmake" -B "$work/$1/cpack" \
            >>"$work/$1.log" 2>&1 || status=1
    done
    mv "$work/$1"/cpack/*.zip "$work/$1/" 2>/dev/null
    rm -rf "$work/$1/cpack"
    return $status
}
mkdir "$work/pki" "$work/other"
"$throwaway_authenticode" "$work/pki"
"$throwaway_authenticode" "$work/other"
certificate=(LANDSCAPE_AUTHENTICODE_CERT="$work/pki/publisher.pem" LANDSCAPE_AUTHENTICODE_KEY="$work/pki/publisher.key")
on_failure="tail -n 20 $work/signed.log" check "packaged with a certificate" package signed "${certificate[@]}"
on_failure="tail -n 20 $work/unsigned.log" check "packaged without one" package unsigned
check "without one, the packaging says the programs are not signed" \
    equals "$(grep -c 'the program is not signed' "$work/unsigned.log")" 2

signing_time=$(LC_ALL=C date -u -d "@$epoch" '+%b %e %H:%M:%S %Y GMT')
for flavour in "${flavours[@]}"; do
    signed=$work/signed-$flavour.exe
    unsigned=$work/unsigned-$flavour.exe
    program_of "$work"/signed/*-"$flavour".zip "$signed"
    program_of "$work"/unsigned/*-"$flavour".zip "$unsigned"
    on_failure="tail -n 5 $signed.verify" check "$flavour: verify passes against the authority" verifies "$signed" "$work/pki/authority.pem"
    check "$flavour: signed at SOURCE_DATE_EPOCH" grep -qF "Signing time: $signing_time" "$signed.verify"
    check "$flavour: without a certificate, no signature" fails is_signed "$unsigned"
    osslsigncode remove-signature -in "$signed" -out "$work/removed.exe" >/dev/null 2>&1
    check "$flavour: the signature removed, the unsigned program (but for its checksum and alignment)" \
        same_code "$unsigned" "$work/removed.exe"
    rm -f "$work/removed.exe"*
    check "$flavour: checked against another authority, verify fails" fails verifies "$signed" "$work/other/authority.pem"
    # One byte of the program's code changed after signing.
    cp "$signed" "$work/altered.exe"
    byte=$(od -An -tu1 -j 4096 -N 1 "$signed" | tr -d ' ')
    printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of="$work/altered.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
    check "$flavour: altered after signing, verify fails" fails verifies "$work/altered.exe" "$work/pki/authority.pem"
    rm -f "$work/altered.exe"
done

# The key kept with a passphrase, given in a file: the same signature.
openssl pkey -in "$work/pki/publisher.key" -aes256 -passout pass:throwaway -out "$work/pki/locked.key"
echo throwaway >"$work/pki/passphrase"
cp "$work/unsigned-win64.exe" "$work/locked.exe"
SOURCE_DATE_EPOCH=$epoch LANDSCAPE_AUTHENTICODE_CERT="$work/pki/publisher.pem" LANDSCAPE_AUTHENTICODE_KEY="$work/pki/locked.key" \
    LANDSCAPE_AUTHENTICODE_PASSWORD_FILE="$work/pki/passphrase" "$here/../../tools/authenticode.sh" "$work/locked.exe" 2>/dev/null
check "a key with a passphrase (LANDSCAPE_AUTHENTICODE_PASSWORD_FILE): the same signed program" \
    cmp -s "$work/locked.exe" "$work/signed-win64.exe"

on_failure="tail -n 20 $work/again.log" check "packaged again with the same certificate" package again "${certificate[@]}"
check "packaged again: the same zips, byte for byte" diff -r "$work/signed" "$work/again"

half=$(package half LANDSCAPE_AUTHENTICODE_CERT="$work/pki/publisher.pem" && echo packaged)
check "the certificate without its key: the packaging stops, and says why" \
    equals "$half $(ls "$work/half" | wc -l) $(grep -c 'LANDSCAPE_AUTHENTICODE_KEY name' "$work/half.log")" " 0 2"

finish
