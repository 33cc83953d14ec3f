#!/usr/bin/env bash
# The Debian packages for another Debian release than this machine's, built
# as Debian's build daemons build: in a minimal root of that release, made by
# mmdebstrap from this machine's mirrors (its sources with the release's name
# in place of its own) and thrown away after. The checkout's tracked files
# and the upstream tarball go in, `./build.sh debian` installs the build
# dependencies and builds there, and the packages come out into
# OUTPUT-FOLDER, as tools/debian_packages.sh would have made them on a
# machine of that release.
#   usage: tools/debian_packages_in_root.sh RELEASE OUTPUT-FOLDER   (as root, or with sudo)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
release=$1
output=$2

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t sources < <("$source_dir/tools/apt_sources.sh" "$release" "$work/sources")
[ ${#sources[@]} -gt 0 ] || exit 1
mapfile -t settings < <("$source_dir/tools/apt_sources.sh" --settings)

# The upstream tarball given (LANDSCAPE_ORIG_TARBALL), or made here: every
# release's source package has the same one.
if [ -n "${LANDSCAPE_ORIG_TARBALL:-}" ]; then
    upstream_tarball=$(realpath "$LANDSCAPE_ORIG_TARBALL")
else
    "$source_dir/tools/debian_packages.sh" "$work/source" source
    upstream_tarball=$(ls "$work"/source/*.orig.tar.gz)
fi
# The checkout's tracked files, those that exist.
"$source_dir/tools/tracked_files.sh" "$source_dir" | tar -C "$source_dir" --null -T - -cf "$work/tree.tar"
mkdir -p "$output"
output=$(cd "$output" && pwd)
tarball_name=$(basename "$upstream_tarball")
# The publisher's values (tools/debian_packages.sh), carried into the root.
publisher=
for name in LANDSCAPE_MAINTAINER LANDSCAPE_RELEASE_URL LANDSCAPE_ITP_BUG; do
    [ -z "${!name:-}" ] || publisher+="$(printf '%q' "$name=${!name}") "
done
key_hook=()
if [ -n "${LANDSCAPE_UPSTREAM_KEY:-}" ]; then
    cp "$LANDSCAPE_UPSTREAM_KEY" "$work/upstream-key.asc"
    key_hook=(--customize-hook="copy-in $work/upstream-key.asc /root")
    publisher+="LANDSCAPE_UPSTREAM_KEY=/root/upstream-key.asc "
fi
"${sudo[@]}" mmdebstrap --quiet --variant=minbase --include=ca-certificates --dpkgopt=force-unsafe-io \
    ${settings:+--setup-hook="copy-in ${settings[*]} /etc/apt/apt.conf.d"} \
    --customize-hook='mkdir "$1/root/landscape"' \
    --customize-hook="tar-in $work/tree.tar /root/landscape" \
    --customize-hook="copy-in $upstream_tarball /root" \
    "${key_hook[@]}" \
    --customize-hook="chroot \"\$1\" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
LANDSCAPE_ORIG_TARBALL=/root/$tarball_name ${publisher}sh -c 'cd /root/landscape && ./build.sh debian' >&2" \
    --customize-hook="sync-out /root/landscape/build/debian $output" \
    "$release" /dev/null "${sources[@]}"
[ "$(id -u)" -eq 0 ] || "${sudo[@]}" chown -R "$(id -u):$(id -g)" "$output"
