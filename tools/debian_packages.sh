#!/usr/bin/env bash
# The Debian packages of this checkout's tracked files, into OUTPUT-FOLDER:
# the source package for the release this machine runs, and from it the
# binary packages for each ARCH: this machine's own natively (landscape and
# landscape-data, whose tune the native build composes), others cross-built
# with the cross and nocheck profiles (landscape alone: no program of the
# target's runs during the build). Each build's log lands beside its
# .changes as landscape_VERSION_ARCH.build. It installs nothing: the build
# dependencies must be there (./build.sh package installs them).
#   usage: tools/debian_packages.sh OUTPUT-FOLDER [ARCH...]   (default: this machine's;
#          "source" alone: the source package only)
set -euo pipefail
# The files it writes into the source package (its changelog entry) have
# the same modes whatever the caller's umask.
umask 022
source_dir=$(cd "$(dirname "$0")/.." && pwd)
output=$1
shift
architectures=("$@")
native=$(dpkg --print-architecture)
[ ${#architectures[@]} -gt 0 ] || architectures=("$native")

changelog=$source_dir/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -S Version)
upstream=${version%-*}
maintainer=$(dpkg-parsechangelog -l "$changelog" -S Maintainer)
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)

# The release this machine runs names the build: 1.0.1-1~deb13u1 for Debian
# 13 "trixie". It sorts below Debian's own 1.0.1-1, 13's above 12's. A
# release without a number (testing, unstable) builds the plain version.
read -r os_id os_version codename < <(. /etc/os-release &&
    echo "${ID:-debian} ${VERSION_ID:--} ${VERSION_CODENAME:-unstable}")
case "$os_id" in
debian | raspbian) tag=deb ;;
*) tag=$os_id ;;
esac
release_version=$version
[ "$os_version" = - ] || release_version="$version~$tag${os_version}u1"

# tar_files FOLDER: a tar of the listed (NUL-separated) files of FOLDER on
# standard input, the same bytes whatever their times, owner and umask.
tar_files() {
    tar -C "$1" --null -T - --sort=name --mtime="@$epoch" --owner=0 --group=0 \
        --numeric-owner --mode=u+rw,go=u-w --format=gnu "${@:2}" -cf -
}
# tracked PATHSPEC...: the tracked files that exist in the checkout.
tracked() { "$source_dir/tools/tracked_files.sh" "$source_dir" "$@"; }

rm -rf "$output"
mkdir -p "$output"
output=$(cd "$output" && pwd)
tree=$output/landscape-$upstream
# The upstream tarball: made from the checkout, or given (LANDSCAPE_ORIG_TARBALL),
# so that every release's source package shares the same one.
if [ -n "${LANDSCAPE_ORIG_TARBALL:-}" ]; then
    cp "$LANDSCAPE_ORIG_TARBALL" "$output/landscape_$upstream.orig.tar.gz"
else
    [ -e "$source_dir/.git" ] || { echo "outside a git checkout, LANDSCAPE_ORIG_TARBALL names the upstream tarball" >&2; exit 2; }
    tracked . ':!debian' | tar_files "$source_dir" \
        --transform="s,^,landscape-$upstream/," | gzip -9n >"$output/landscape_$upstream.orig.tar.gz"
fi
tar -C "$output" -xf "$output/landscape_$upstream.orig.tar.gz"
tracked debian | tar_files "$source_dir" | tar -C "$tree" -xf -
# The build's own changelog entry, first: dated a second after the entry
# before it, so that SOURCE_DATE_EPOCH, and the packages, stay the same for
# a commit.
if [ "$release_version" != "$version" ]; then
    {
        printf 'landscape (%s) %s; urgency=medium\n\n' "$release_version" "$codename"
        printf '  * Built for %s %s (%s).\n\n' "$( (. /etc/os-release && echo "$NAME") | sed 's, GNU/Linux,,')" \
            "$os_version" "$codename"
        printf ' -- %s  %s\n\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$((epoch + 1))")"
        cat "$changelog"
    } >"$tree/debian/changelog"
    touch -d "@$((epoch + 1))" "$tree/debian/changelog"
fi
(cd "$output" && dpkg-source -b "landscape-$upstream" >/dev/null)
rm -rf "$tree"
(cd "$output" && dpkg-source --no-check -x "landscape_$release_version.dsc" "landscape-$upstream" >/dev/null)

export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$(nproc)}"
for arch in "${architectures[@]}"; do
    [ "$arch" = source ] && continue
    if [ "$arch" = "$native" ]; then
        options=(-b)
    else
        options=(-B -a "$arch" -Pcross,nocheck)
    fi
    log=$output/landscape_${release_version}_$arch.build
    echo "building the $arch packages (log: $log)" >&2
    # The log starts as a build daemon's does, with how the build ran: blhc
    # reads the number of jobs there, and looks as many lines ahead of a
    # build step's progress line for its compiler command.
    (echo "DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS" && cd "$tree" && dpkg-buildpackage -us -uc "${options[@]}") >"$log" 2>&1 ||
        { tail -n 40 "$log" >&2; exit 1; }
done
