#!/usr/bin/env bash
# The Debian packages for another Debian release than this machine's, built
# as Debian's build daemons build: in a minimal root of that release
# (tools/root.sh), thrown away after. The checkout's tracked files and the
# upstream tarball go in, `./build.sh debian` installs the build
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
trap '"${sudo[@]}" rm -rf --one-file-system "$work"' EXIT

# The upstream tarball given (LANDSCAPE_ORIG_TARBALL), or made here: every
# release's source package has the same one.
if [ -n "${LANDSCAPE_ORIG_TARBALL:-}" ]; then
    upstream_tarball=$(realpath "$LANDSCAPE_ORIG_TARBALL")
else
    "$source_dir/tools/debian_packages.sh" "$work/source" source
    upstream_tarball=$(ls "$work"/source/*.orig.tar.gz)
fi
mkdir -p "$output"
output=$(cd "$output" && pwd)

"${sudo[@]}" "$source_dir/tools/root.sh" make "$release" "$work/root" --include=ca-certificates
# The checkout's tracked files, those that exist, and the tarball.
"${sudo[@]}" mkdir "$work/root/root/landscape"
"$source_dir/tools/tracked_files.sh" "$source_dir" |
    tar -C "$source_dir" --null -T - -cf - | "${sudo[@]}" tar -C "$work/root/root/landscape" -xf -
tarball_name=$(basename "$upstream_tarball")
# The publisher's values (tools/debian_packages.sh), carried into the root.
publisher=()
for name in LANDSCAPE_MAINTAINER LANDSCAPE_RELEASE_URL LANDSCAPE_ITP_BUG; do
    [ -z "${!name:-}" ] || publisher+=("$name=${!name}")
done
if [ -n "${LANDSCAPE_UPSTREAM_KEY:-}" ]; then
    "${sudo[@]}" cp "$LANDSCAPE_UPSTREAM_KEY" "$work/root/root/upstream-key.asc"
    publisher+=(LANDSCAPE_UPSTREAM_KEY=/root/upstream-key.asc)
fi
"${sudo[@]}" cp "$upstream_tarball" "$work/root/root/"
"${sudo[@]}" "$source_dir/tools/root.sh" run "$work/root" LANDSCAPE_ORIG_TARBALL="/root/$tarball_name" \
    "${publisher[@]}" sh -c 'cd /root/landscape && ./build.sh debian' >&2
"${sudo[@]}" cp -r "$work/root/root/landscape/build/debian/." "$output/"
[ "$(id -u)" -eq 0 ] || "${sudo[@]}" chown -R "$(id -u):$(id -g)" "$output"
