#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs, in one command:
#   ./build.sh run    installs what the build needs, builds, and runs the show
#   ./build.sh test   installs what the tests need, builds, and runs every test
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake g++ make pkg-config libsndfile1-dev libasound2-dev)
test_packages=(libgtest-dev faketime strace bsdutils bc time file
    pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 lintian man-db groff)

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build build -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    build -DBUILD_TESTING=OFF >/dev/null
    build/landscape
    echo
    ;;
test)
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    for preset in windows-x86 windows-x64; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset"
    done
    build -DBUILD_TESTING=ON
    (cd build && cpack -G DEB >/dev/null)
    ctest --test-dir build --output-on-failure -j 4
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
