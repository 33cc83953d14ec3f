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
epoch=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)

# The publisher names the packages' maintainer, "Name <address>", who
# answers for them (LANDSCAPE_MAINTAINER), and the address of the release
# folder, the packages' home page (LANDSCAPE_RELEASE_URL); debian/ holds
# @LANDSCAPE_MAINTAINER@ and @LANDSCAPE_RELEASE_URL@ in their places. There
# is no default: a made-up address would reach nobody.
maintainer=${LANDSCAPE_MAINTAINER:-}
release_url=${LANDSCAPE_RELEASE_URL:-}
[[ $maintainer =~ ^[^\<\>@]+\ \<[^\<\>\ ]+@[^\<\>\ ]+\>$ ]] || {
    echo "LANDSCAPE_MAINTAINER names the packages' maintainer, as \"Name <address>\" (docs/debian.md)" >&2
    exit 2
}
[[ $release_url =~ ^https?://[^\ ]+/$ ]] || {
    echo "LANDSCAPE_RELEASE_URL is the release folder's address, ending in / (docs/release.md)" >&2
    exit 2
}
# The bug that announces the package to Debian (its ITP, docs/debian.md),
# closed by the first upload, once there is one (LANDSCAPE_ITP_BUG).
itp=${LANDSCAPE_ITP_BUG:-}
[[ $itp =~ ^[0-9]*$ ]] || { echo "LANDSCAPE_ITP_BUG is the ITP's bug number" >&2; exit 2; }
# publisher_values FOLDER: the publisher's values in FOLDER's debian/, the
# latest changelog entry signed by the maintainer.
publisher_values() {
    local file
    for file in control changelog upstream/metadata watch; do
        [ -f "$1/debian/$file" ] || continue
        LANDSCAPE_MAINTAINER=$maintainer LANDSCAPE_RELEASE_URL=$release_url ITP=$itp perl -pi -e '
            s/\@(LANDSCAPE_(?:MAINTAINER|RELEASE_URL))\@/$ENV{$1}/g;
            if ($ARGV =~ m{/changelog$}) {
                s/^ -- .*?  / -- $ENV{LANDSCAPE_MAINTAINER}  / if /^ -- / && !$signed++;
                s/^  \* Initial release/$& (Closes: #$ENV{ITP})/ if $ENV{ITP};
            }
        ' "$1/debian/$file"
        touch -d "@$epoch" "$1/debian/$file"
    done
}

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
# so that every release's source package shares the same one. A given
# .tar.xz with its signature beside it (.asc), as uscan fetches the
# release's, goes in with that signature.
if [ -n "${LANDSCAPE_ORIG_TARBALL:-}" ]; then
    orig=$output/landscape_$upstream.orig.tar.${LANDSCAPE_ORIG_TARBALL##*.tar.}
    cp "$LANDSCAPE_ORIG_TARBALL" "$orig"
    [ ! -e "$LANDSCAPE_ORIG_TARBALL.asc" ] || cp "$LANDSCAPE_ORIG_TARBALL.asc" "$orig.asc"
else
    [ -e "$source_dir/.git" ] || { echo "outside a git checkout, LANDSCAPE_ORIG_TARBALL names the upstream tarball" >&2; exit 2; }
    orig=$output/landscape_$upstream.orig.tar.gz
    tracked . ':!debian' | tar_files "$source_dir" \
        --transform="s,^,landscape-$upstream/," | gzip -9n >"$orig"
fi
tar -C "$output" -xf "$orig"
tracked debian | tar_files "$source_dir" | tar -C "$tree" -xf -
publisher_values "$tree"
# debian/watch has uscan check the release's upstream tarball against the
# publisher's public key (LANDSCAPE_UPSTREAM_KEY, an armoured key file,
# exported at release time: no key is kept in the project); without one the
# source package has no watch file.
if [ -n "${LANDSCAPE_UPSTREAM_KEY:-}" ]; then
    cp "$LANDSCAPE_UPSTREAM_KEY" "$tree/debian/upstream/signing-key.asc"
    touch -d "@$epoch" "$tree/debian/upstream/signing-key.asc"
else
    rm "$tree/debian/watch"
fi
# The build's own changelog entry, first: dated a second after the entry
# before it, so that SOURCE_DATE_EPOCH, and the packages, stay the same for
# a commit.
if [ "$release_version" != "$version" ]; then
    {
        printf 'landscape (%s) %s; urgency=medium\n\n' "$release_version" "$codename"
        printf '  * Built for %s %s (%s).\n\n' "$( (. /etc/os-release && echo "$NAME") | sed 's, GNU/Linux,,')" \
            "$os_version" "$codename"
        printf ' -- %s  %s\n\n' "$maintainer" "$(LC_ALL=C date -u -R -d "@$((epoch + 1))")"
        cat "$tree/debian/changelog"
    } >"$tree/debian/changelog.new"
    mv "$tree/debian/changelog.new" "$tree/debian/changelog"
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
