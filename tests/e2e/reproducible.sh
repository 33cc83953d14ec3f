#!/usr/bin/env bash
# Reproducible packages: two builds of the same sources, in different
# folders, one after the other with a different umask, time zone, locale and
# file times, give byte-identical .deb files for amd64 (with the tune's
# package) and, cross-built, arm64 and armhf. Their time stamps come from
# debian/changelog (SOURCE_DATE_EPOCH, as dpkg-buildpackage sets it). One is
# a clone of the last commit built here; the other the packages the build
# made (PACKAGES, ./build.sh test's), when their source package is the
# clone's to the byte, else a second clone built here.
#   usage: reproducible.sh LANDSCAPE WAVETOOL SOURCE-FOLDER PACKAGES
source "$(dirname "$0")/lib.sh"
source_folder=${files[0]}
built=${files[1]}
commit=$(git -C "$source_folder" rev-parse HEAD)
# The time stamps must come from the sources themselves.
unset SOURCE_DATE_EPOCH

# build_packages FOLDER: a clone of the commit in FOLDER, its source
# package and binary packages built by tools/debian_packages.sh into
# FOLDER/build/debian (two jobs at a time).
build_packages() {
    git clone -q --no-checkout "$source_folder" "$1" &&
        git -C "$1" checkout -q "$commit" &&
        if [ -n "${file_time:-}" ]; then find "$1" -path "$1/.git" -prune -o -exec touch -h -d "$file_time" {} +; fi &&
        cd "$1" &&
        DEB_BUILD_OPTIONS=parallel=2 tools/debian_packages.sh build/debian "$(dpkg --print-architecture)" arm64 armhf
}
clone=$work/second/clone/of/landscape
(umask 077 && TZ=Asia/Kathmandu LC_ALL=C.UTF-8 file_time='2001-02-03 04:05:06' build_packages "$clone") \
    >"$work/second.log" 2>&1
check "the build of a clone succeeds" equals $? 0
# The two folders of packages compared: the clone's, and the build's own or
# another clone's.
second=$clone/build/debian
dsc=$(cd "$second" && ls ./*.dsc)
if cmp -s "$built/$dsc" "$second/$dsc"; then
    first=$built
    echo "     compared with the build's own packages ($built)"
else
    first=$work/one/landscape/build/debian
    (umask 022 && TZ=UTC LC_ALL=C build_packages "$work/one/landscape") >"$work/one.log" 2>&1
    check "the build of another clone succeeds" equals $? 0
fi

same_package() { # same_package PACKAGE: else what differs
    cmp -s "$first/$1" "$second/$1" && return
    [ -f "$first/$1" ] && [ -f "$second/$1" ] || { ls -l "$first/$1" "$second/$1"; return 1; }
    local side
    for side in first second; do
        rm -rf "$work/$side.tree" && mkdir "$work/$side.tree"
        dpkg-deb -R "${!side}/$1" "$work/$side.tree"
        dpkg-deb -c "${!side}/$1" >"$work/$side.contents"
    done
    diff "$work/first.contents" "$work/second.contents" | head -20
    diff -rq "$work/first.tree" "$work/second.tree" | head -20
    false
}
packages=$(cd "$first" && ls ./*.deb)
check "landscape and landscape-server for three architectures with their debugging symbols, and landscape-data" \
    equals "$(echo "$packages" | grep -c -v dbgsym) $(echo "$packages" | grep -c dbgsym)" "7 6"
for package in $packages; do
    check "${package#./}: the same bytes" same_package "$package"
done
if [ "$failures" -ne 0 ]; then
    tail -n 20 "$work/second.log" "$work/one.log" 2>/dev/null
fi

finish
