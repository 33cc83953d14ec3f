#!/usr/bin/env bash
# Authenticode signatures on the Windows programs, made with osslsigncode
# and the publisher's code-signing certificate, so that Windows names the
# publisher when a downloaded program starts:
#   LANDSCAPE_AUTHENTICODE_CERT  the certificate, with the chain up to its
#                                authority (PEM or DER)
#   LANDSCAPE_AUTHENTICODE_KEY   its private key (PEM or DER)
#   LANDSCAPE_AUTHENTICODE_PASSWORD_FILE  the key's passphrase, if it has one
# Each PROGRAM is signed in place, with SHA-256, named "landscape", with the
# release folder (LANDSCAPE_RELEASE_URL, if given) as its link for more
# information, and dated SOURCE_DATE_EPOCH (by default the last commit's
# time): with an RSA key the same program and certificate give the same
# bytes. No timestamp authority countersigns it:
# one is a server on the network, and its answer differs every time.
#   usage: tools/authenticode.sh PROGRAM...
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "authenticode: $*" >&2; exit 1; }

certificate=${LANDSCAPE_AUTHENTICODE_CERT:-}
key=${LANDSCAPE_AUTHENTICODE_KEY:-}
[ -n "$certificate" ] && [ -n "$key" ] ||
    fail "LANDSCAPE_AUTHENTICODE_CERT and LANDSCAPE_AUTHENTICODE_KEY name the certificate and its key (docs/windows.md)"
for file in "$certificate" "$key" ${LANDSCAPE_AUTHENTICODE_PASSWORD_FILE:+"$LANDSCAPE_AUTHENTICODE_PASSWORD_FILE"}; do
    [ -r "$file" ] || fail "cannot read $file"
done
command -v osslsigncode >/dev/null || fail "osslsigncode signs the programs: install Debian's osslsigncode"
[ $# -gt 0 ] || { echo "usage: $0 PROGRAM..." >&2; exit 2; }

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
fi
options=(-certs "$certificate" -key "$key" -h sha256 -n landscape -time "$SOURCE_DATE_EPOCH")
[ -z "${LANDSCAPE_AUTHENTICODE_PASSWORD_FILE:-}" ] || options+=(-readpass "$LANDSCAPE_AUTHENTICODE_PASSWORD_FILE")
[ -z "${LANDSCAPE_RELEASE_URL:-}" ] || options+=(-i "$LANDSCAPE_RELEASE_URL")

for program in "$@"; do
    osslsigncode sign "${options[@]}" -in "$program" -out "$program.signed" >/dev/null ||
        { rm -f "$program.signed"; fail "osslsigncode could not sign $program"; }
    # Written over the program, which keeps its mode (and the zip, its x bits).
    cat "$program.signed" >"$program" && rm "$program.signed"
    echo "authenticode: signed $(basename "$program")" >&2
done
