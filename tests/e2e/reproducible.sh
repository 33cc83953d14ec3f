#!/usr/bin/env bash
# Reproducible packages: two clones of the same commit, in different folders,
# built one after the other with a different umask, time zone, locale and
# file times, give byte-identical .deb files for amd64, arm64 and armhf.
#   usage: reproducible.sh LANDSCAPE WAVETOOL SOURCE-FOLDER
source "$(dirname "$0")/lib.sh"
source_folder=${files[0]}
commit=$(git -C "$source_folder" rev-parse HEAD)
# The time stamps must come from the commit itself.
unset SOURCE_DATE_EPOCH

# build_packages FOLDER: a clone of the commit in FOLDER, its three
# packages built (only what they need, two jobs at a time); the log in
# FOLDER.log.
build_packages() {
    git clone -q --no-checkout "$source_folder" "$1" &&
        git -C "$1" checkout -q "$commit" &&
        if [ -n "${file_time:-}" ]; then find "$1" -path "$1/.git" -prune -o -exec touch -h -d "$file_time" {} +; fi &&
        cd "$1" &&
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
        cmake --build build -j 2 &&
        (cd build && cpack -G DEB) &&
        for preset in linux-arm64 linux-armhf; do
            cmake --preset "$preset" && cmake --build --preset "$preset" -j 2 &&
                (cd "build/$preset" && cpack -G DEB) || return
        done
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
# The version the build gives its packages (it names the release).
version=$(sed -n 's/^LANDSCAPE_DEB_VERSION:STRING=//p' "$first/build/CMakeCache.txt")
check "amd64: the same bytes" same_package "build/landscape_${version}_amd64.deb"
check "arm64: the same bytes" same_package "build/linux-arm64/landscape_${version}_arm64.deb"
check "armhf: the same bytes" same_package "build/linux-armhf/landscape_${version}_armhf.deb"
if [ "$failures" -ne 0 ]; then
    tail -n 20 "$work/one.log" "$work/second.log"
fi

finish
