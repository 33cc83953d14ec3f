#!/usr/bin/env bash
# The release: one static folder that any web host serves as it is, signed
# with the publisher's key.
#   OUTPUT/index.html ...     the page, the show in the browser (WEB-FOLDER)
#   OUTPUT/install.html       how to get the program, on each system
#   OUTPUT/screenshot.png     the show in a terminal, the screenshot the
#                             AppStream metainfo names (software centres)
#   OUTPUT/landscape.asc, landscape.gpg   the public key, armoured and binary
#   OUTPUT/debian/            the APT repository: a suite for each Debian
#                             release (bookworm, trixie), each with its own
#                             build of the packages, made by reprepro anew
#   OUTPUT/windows/           the Windows archives (their programs signed
#                             with Authenticode where the publisher has a
#                             certificate: tools/authenticode.sh),
#                             SHA256SUMS and its detached signature,
#                             SHA256SUMS.asc; with
#                             LANDSCAPE_RELEASE_URL, a winget manifest set
#                             (winget/) and a Scoop manifest (landscape.json)
#   OUTPUT/source/            the upstream tarball, landscape-VERSION.tar.xz,
#                             its signature (.asc) and a page that links them
# The key: the secret key in GNUPGHOME whose fingerprint
# LANDSCAPE_SIGNING_KEY names, or the only one there; an ed25519 key whose
# bindings use SHA-2, which signs here without a terminal (a test message is
# signed first, through the same gpg call as the release). During a change
# of keys, LANDSCAPE_PREVIOUS_KEY names the key going out: it signs beside
# the new one, and both are the release's public key (docs/release.md).
# Without a key it writes nothing. The folder is made beside OUTPUT and
# takes its place only when everything in it is signed: whatever fails,
# the previous release stays as it was. Every date in the folder,
# signatures included, is SOURCE_DATE_EPOCH (by default the last commit's
# time), or the newest key's making if that is later: the same commit and
# key make the same folder, byte for byte and date for date, and a key made
# for a change of keys moves every date on, so that web servers' validators
# (ETag, Last-Modified) change with it.
#   usage: tools/release.sh OUTPUT WEB-FOLDER PACKAGES-FOLDER... -- WINDOWS-ARCHIVE...
#   (each PACKAGES-FOLDER holds one release's packages, as
#   tools/debian_packages.sh makes them; the suite is the one their
#   changelog entry names)
#   tools/release.sh --check-key: only checks the key (and the previous
#   one), and prints their fingerprints
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "release: $*" >&2; exit 1; }

mode=${1:-}
if [ "$mode" != --check-key ]; then
    output=$1
    web=$2
    shift 2
fi
package_folders=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    package_folders+=("$1")
    shift
done
[ "${1:-}" = -- ] && shift
archives=("$@")
if [ "$mode" != --check-key ] && { [ ${#package_folders[@]} -eq 0 ] || [ ${#archives[@]} -eq 0 ]; }; then
    echo "usage: $0 OUTPUT WEB-FOLDER PACKAGES-FOLDER... -- WINDOWS-ARCHIVE..." >&2
    exit 2
fi

command -v gpg >/dev/null || fail "no gpg: a release is signed with GnuPG (apt-get install gnupg)"
home=${GNUPGHOME:-~/.gnupg}
[ -z "${GNUPGHOME:-}" ] || [ -d "$GNUPGHOME" ] || fail "no GnuPG home at GNUPGHOME=$GNUPGHOME"

# checked_key FINGERPRINT: the key, after checking it is one apt on Debian 12
# and 13 accepts (sqv, Debian 13's verifier, refuses SHA-1) and can sign.
checked_key() {
    local primary
    primary=$(gpg --batch --with-colons --list-keys "$1" | awk -F: '$1 == "pub" {print $2 ":" $4 ":" $12 ":" $17; exit}')
    IFS=: read -r validity algorithm capabilities curve <<<"$primary"
    [[ $validity != [erd] ]] || fail "the key $1 is expired, revoked or disabled"
    [ "$algorithm" = 22 ] && [ "$curve" = ed25519 ] || fail "the key $1 is not an ed25519 key"
    [[ $capabilities == *S* ]] || fail "the key $1 cannot sign"
    # Signature packets made with SHA-1 (digest algorithm 2).
    ! gpg --batch --export "$1" | gpg --batch --list-packets 2>/dev/null | grep -q 'digest algo 2,' ||
        fail "the key $1 has bindings made with SHA-1, which Debian 13's apt refuses"
    echo "$1"
}
secret_keys=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null |
    awk -F: '$1 == "fpr" && previous == "sec" {print $10} {previous = $1}')
# named_key VARIABLE: the secret key whose fingerprint VARIABLE holds.
named_key() {
    local fingerprint
    fingerprint=$(echo "${!1}" | tr -d ' ' | tr a-f A-F)
    grep -qxF "$fingerprint" <<<"$secret_keys" ||
        fail "$1 names $fingerprint, and $home has no secret key with that fingerprint"
    checked_key "$fingerprint"
}
# keys: the signing key, then the one going out, if any.
if [ -n "${LANDSCAPE_SIGNING_KEY:-}" ]; then
    keys=("$(named_key LANDSCAPE_SIGNING_KEY)")
else
    [ -n "$secret_keys" ] || fail "no key given: LANDSCAPE_SIGNING_KEY is not set and $home has no secret key (docs/release.md)"
    [ "$(wc -l <<<"$secret_keys")" -eq 1 ] ||
        fail "several secret keys in $home: LANDSCAPE_SIGNING_KEY names the one to sign with"
    keys=("$(checked_key "$secret_keys")")
fi
if [ -n "${LANDSCAPE_PREVIOUS_KEY:-}" ]; then
    keys+=("$(named_key LANDSCAPE_PREVIOUS_KEY)")
    [ "${keys[0]}" != "${keys[1]}" ] || fail "LANDSCAPE_PREVIOUS_KEY is the signing key itself"
fi
key=${keys[0]}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null ||
        dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
fi
export SOURCE_DATE_EPOCH
# sign MODE FILE OUTPUT: a signature by each key, made at SOURCE_DATE_EPOCH,
# or when the newest key was made if that is later (a signature older than
# its key is refused); an ed25519 signature is the same bytes for the same
# message, key and time.
signature_time=$SOURCE_DATE_EPOCH
signers=()
for signer in "${keys[@]}"; do
    made=$(gpg --batch --with-colons --list-keys "$signer" | awk -F: '$1 == "pub" {print $6; exit}')
    signature_time=$((made > signature_time ? made : signature_time))
    signers+=(--local-user "$signer")
done
# gpg freezes its clock at a time given it only if that time is not the
# current second; given the current second, its clock runs on, and a
# signature may be dated a second later (a key made just now, say).
while [ "$(date +%s)" -eq "$signature_time" ]; do sleep 0.2; done
sign() {
    gpg --batch --yes --quiet "${signers[@]}" --digest-algo SHA512 \
        --faked-system-time "$signature_time!" --armor "$1" --output "$3" "$2" 2>&1 |
        { grep -v 'running with faked system time' >&2 || true; }
}

# A test message signed before anything is built: a key with a passphrase
# that no agent holds, where no terminal can ask for it, is refused here.
probe=$(mktemp -d)
echo "landscape: a test of the release key" >"$probe/message"
if ! sign --clearsign "$probe/message" "$probe/message.asc" 2>"$probe/errors"; then
    errors=$(grep -v '^$' "$probe/errors" | tail -n 1 | sed "s|$probe/message: ||")
    rm -rf "$probe"
    fail "the key $key cannot sign here (${errors:-gpg failed}): a key with a passphrase signs only where an agent holds it or a terminal can ask for it (docs/release.md)"
fi
rm -rf "$probe"
if [ "$mode" = --check-key ]; then
    printf '%s\n' "${keys[@]}"
    exit
fi

# The release's own address, written into its install page's commands so
# that a copy read without JavaScript is right too: plain characters only,
# as they go into a shell and into apt's sources.
release_url=${LANDSCAPE_RELEASE_URL:-}
[[ $release_url =~ ^https?://[A-Za-z0-9.:-]+/([A-Za-z0-9._~%-]+/)*$ ]] ||
    fail "LANDSCAPE_RELEASE_URL is the release folder's address, ending in /, in plain characters (percent-encoded): '$release_url'"

# The new folder, beside the one it replaces.
destination=$output
mkdir -p "$(dirname "$destination")"
destination=$(cd "$(dirname "$destination")" && pwd)/$(basename "$destination")
output=$(mktemp -d "$destination.new.XXXXXX")
work=$(mktemp -d)
trap 'rm -rf "$work" "$output"' EXIT

# The page, the screenshot at the address the packages' AppStream metainfo
# gives it, then the key.
cp -r "$web"/. "$output/"
cp "$source_dir/docs/screenshot.png" "$output/screenshot.png"
gpg --batch --export "${keys[@]}" >"$output/landscape.gpg"
gpg --batch --armor --no-comments --no-emit-version --export "${keys[@]}" >"$output/landscape.asc"

# The APT repository: reprepro's database and settings stay outside the
# folder, made anew each time.
suites=()
for folder in "${package_folders[@]}"; do
    changes=$(ls "$folder"/*.changes | head -n 1)
    suites+=("$(sed -n 's/^Distribution: //p' "$changes" | head -n 1)")
done
mkdir -p "$work/repository/conf"
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
for suite in "${suites[@]}"; do
    cat >>"$work/repository/conf/distributions" <<EOF
Origin: landscape
Label: landscape
Codename: $suite
Architectures: source amd64 arm64 armhf
Components: main
Description: landscape, a text show with a tune, for Debian's $suite

EOF
done
reprepro_in() { reprepro --silent --basedir "$work/repository" --outdir "$output/debian" "$@"; }
for index in "${!package_folders[@]}"; do
    folder=${package_folders[$index]}
    reprepro_in includedsc "${suites[$index]}" "$(ls "$folder"/*.dsc)"
    # The packages users install (the debug symbols stay out, as Debian keeps
    # them in an archive of their own).
    reprepro_in includedeb "${suites[$index]}" "$folder"/landscape_*.deb "$folder"/landscape-data_*.deb \
        "$folder"/landscape-server_*.deb
done
# reprepro dates each Release now; the release's date is SOURCE_DATE_EPOCH.
date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S UTC')
for suite in "${suites[@]}"; do
    release=$output/debian/dists/$suite/Release
    sed -i "s/^Date: .*/Date: $date/" "$release"
    sign --clearsign "$release" "$output/debian/dists/$suite/InRelease"
    sign --detach-sign "$release" "$output/debian/dists/$suite/Release.gpg"
done

# The Windows archives, their checksums, and the checksums' signature.
mkdir -p "$output/windows"
cp "${archives[@]}" "$output/windows/"
# Whether Windows names the publisher when they start: their programs are
# signed at packaging (tools/authenticode.sh), or not.
for archive in "${archives[@]}"; do
    unzip -p "$archive" '*/landscape.exe' >"$work/program.exe"
    rm -f "$work/signature"
    if osslsigncode extract-signature -in "$work/program.exe" -out "$work/signature" >/dev/null 2>&1; then
        echo "release: $(basename "$archive"): its program is signed (Authenticode)" >&2
    else
        echo "release: $(basename "$archive"): its program is not signed (no LANDSCAPE_AUTHENTICODE_CERT and" \
            "LANDSCAPE_AUTHENTICODE_KEY when it was packaged): SmartScreen warns whoever downloads it" >&2
    fi
done
(cd "$output/windows" && sha256sum -- *.zip >SHA256SUMS)
sign --detach-sign "$output/windows/SHA256SUMS" "$output/windows/SHA256SUMS.asc"

# The upstream tarball and its signature, which debian/watch has uscan
# fetch and check with the key in debian/upstream/signing-key.asc.
tarball=$("$source_dir/tools/upstream_tarball.sh" "$(ls "${package_folders[0]}"/landscape_*.orig.tar.gz)" \
    "$output/source")
sign --detach-sign "$tarball" "$tarball.asc"

# The winget and Scoop manifests, beside the zips: they name the zips by
# their addresses, so only with the release folder's (LANDSCAPE_RELEASE_URL).
upstream=${version%-*}
upstream=${upstream#*:}
if [ -n "${LANDSCAPE_RELEASE_URL:-}" ]; then
    "$source_dir/tools/windows_manifests.sh" "$output/windows" "$upstream" "${LANDSCAPE_RELEASE_URL%/}/windows/" \
        "${LANDSCAPE_MAINTAINER:-}" || fail "no winget or Scoop manifest"
else
    echo "release: no LANDSCAPE_RELEASE_URL, so no winget or Scoop manifest: they name the zips' addresses" >&2
fi

# The install page, with the version, the key and its fingerprint in it
# (the key as deb822 continuation lines, for a Signed-By field).
# The install page's commands carry it into a shell: plain armour only (no
# header a gpg.conf may add), nothing a shell would expand.
grep -qvxE -e '-----(BEGIN|END) PGP PUBLIC KEY BLOCK-----' -e '[A-Za-z0-9+/=]*' "$output/landscape.asc" &&
    fail "the armoured key holds more than its armour: $(grep -vxE -e '-----(BEGIN|END) PGP PUBLIC KEY BLOCK-----' -e '[A-Za-z0-9+/=]*' "$output/landscape.asc" | head -n 1)"
deb822_key=$(sed 's/^$/./; s/^/ /' "$output/landscape.asc")
# The fingerprint also as gpg --verify prints it: groups of four, two
# spaces in the middle.
grouped=$(sed -E 's/(.{4})/\1 /g; s/ $//; s/^((.{4} ){4}.{4}) /\1  /' <<<"$key")
LANDSCAPE_VERSION=$upstream LANDSCAPE_KEY_FINGERPRINT=$key LANDSCAPE_KEY_FINGERPRINT_GROUPED=$grouped \
    LANDSCAPE_KEY_DEB822=$deb822_key LANDSCAPE_RELEASE_URL=$release_url \
    perl -pe 's/\@(LANDSCAPE_(?:VERSION|KEY_FINGERPRINT(?:_GROUPED)?|KEY_DEB822|RELEASE_URL))\@/$ENV{$1}/g' \
    "$source_dir/web/install.html" >"$output/install.html"

# Every file the same whatever the umask and the clock: readable by all,
# dated as the signatures are.
chmod -R u=rwX,go=rX "$output"
find "$output" -exec touch -h -d "@$signature_time" {} +

# Everything signed: the new folder takes the old one's place, which goes
# after (if the second rename fails, the old one is put back).
old=
if [ -e "$destination" ]; then
    old=$(mktemp -d "$destination.old.XXXXXX")
    mv "$destination" "$old/"
fi
if ! mv "$output" "$destination"; then
    [ -z "$old" ] || { mv "$old/$(basename "$destination")" "$destination" && rmdir "$old"; }
    exit 1
fi
[ -z "$old" ] || rm -rf "$old"
echo "release: $destination, signed by ${keys[*]} ($(du -sh "$destination" | cut -f1), $(find "$destination" -type f | wc -l) files)" >&2
