#!/usr/bin/env bash
# Reproducible packages: two clones of the same commit, in different folders,
# built one after the other with a different umask, time zone, locale and
# file times, give byte-identical .deb files for amd64 (with the tune's
# package) and, cross-built, arm64 and armhf. Their time stamps come from
# debian/changelog (SOURCE_DATE_EPOCH, as dpkg-buildpackage sets it).
#   usage: reproducible.sh LANDSCAPE WAVETOOL SOURCE-FOLDER
source "$(dirname "$0")/lib.sh"
source_folder=${files[0]}
commit=$(git -C "$source_folder" rev-parse HEAD)
# The time stamps must come from the sources themselves.
unset SOURCE_DATE_EPOCH

# build_packages FOLDER: a clone of the commit in FOLDER, its source
# package and binary packages built by tools/debian_packages.sh into
# FOLDER/build/debian (two jobs at a time); the log in FOLDER.log.
build_packages() {
    git clone -q --no-checkout "$source_folder" "$1" &&
        git -C "$1" checkout -q "$commit" &&
        if [ -n "${file_time:-}" ]; then find "$1" -path "$1/.git" -prune -o -exec touch -h -d "$file_time" {} +; fi &&
        cd "$1" &&
        DEB_BUILD_OPTIONS=parallel=2 tools/debian_packages.sh build/debian "$(dpkg --print-architecture)" arm64 armhf
}
first=$work/one/landscape
second=$work/second/clone/of/landscape
(umask 022 && TZ=UTC LC_ALL=C build_packages "$first") >"$work/one.log" 2>&1
check "the first build succeeds" equals $? 0
(umask 077 && TZ=Asia/Kathmandu LC_ALL=C.UTF-8 file_time='2001-02-03 04:05:06' build_packages "$second") \
    >"$work/second.log" 2>&1
check "the second build succeeds" equals $? 0

same_package() { # same_package PATH-IN-THE-BUILD: else what differs
    cmp -s "$first/$1" "$second/$1" && return
    [ -f "$first/$1" ] && [ -f "$second/$1" ] || { ls -l "$first/$1" "$second/$1"; return 1; }
    for package in "$first/$1" "$second/$1"; do
        rm -rf "$package.tree" && mkdir "$package.tree"
        dpkg-deb -R "$package" "$package.tree"
        dpkg-deb -c "$package" >"$package.contents"
    done
    diff "$first/$1.contents" "$second/$1.contents" | head -20
    diff -rq "$first/$1.tree" "$second/$1.tree" | head -20
    false
}
packages=$(cd "$first/build/debian" && ls ./*.deb)
check "landscape for three architectures with their debugging symbols, and landscape-data" \
    equals "$(echo "$packages" | grep -c -v dbgsym) $(echo "$packages" | grep -c dbgsym)" "4 3"
for package in $packages; do
    check "${package#./}: the same bytes" same_package "build/debian/$package"
done
if [ "$failures" -ne 0 ]; then
    tail -n 20 "$work/one.log" "$work/second.log"
fi

finish
