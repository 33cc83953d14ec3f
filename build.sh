#!/usr/bin/env bash
# Everything a fresh Debian 12 or 13 machine needs, in one command:
#   ./build.sh run      installs what the build needs, builds, and runs the
#                       show; its standard output is the show's bytes alone
#                       (messages go to standard error)
#   ./build.sh test     installs what the tests need, builds, and runs every test
#   ./build.sh package  installs what packaging needs and builds the Debian
#                       source package, from it the binary packages (amd64,
#                       and cross-built arm64 and armhf) into build/debian/,
#                       and the Windows zips
#   ./build.sh release  installs what it needs and makes the release,
#                       build/release/: the page, the install page, the APT
#                       repository for Debian 12 and 13, the Windows archives,
#                       signed with the key in GNUPGHOME (docs/release.md)
#   ./build.sh debian   the Debian packages alone (source, amd64, arm64, armhf)
#                       into build/debian/
#   ./build.sh check    the quick loop for people working on the code: builds
#                       and runs the unit tests and the end-to-end tests at
#                       speed, leaving out the real-time shows, the package,
#                       Windows and the sanitizer suites
#   ./build.sh bench    installs what the benchmarks need and runs them (about
#                       36 minutes of real time; figures land in bench/results/)
#   ./build.sh web [PORT]  installs what the web page needs, builds it into
#                       build/web/ and serves it on 127.0.0.1 (port 8000)
#
# Every build is a CMake preset (CMakePresets.json): this script installs
# what each needs, then runs the presets, and orchestrates the release.
set -euo pipefail
cd "$(dirname "$0")"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# What a build needs is debian/control's Build-Depends, the one list of it
# (install_build_dependencies); these lists hold only what is not a build
# dependency.
check_packages=(strace bsdutils pulseaudio pulseaudio-utils libasound2-plugins alsa-utils)
# The Windows programs start their one thread with CreateThread, so mingw's
# win32 threading flavour is all they need: the posix one (which
# g++-mingw-w64-ARCH would add) is another 110 MB to download and unpack.
windows_compilers=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32)
# The sanitizers' runtimes (libclang-rt-dev) call llvm-symbolizer, from llvm,
# which clang only recommends; the unversioned names follow each release's
# clang (14 on Debian 12, 19 on Debian 13). Debian's own package tests:
# lintian, piuparts (in a minimal root that mmdebstrap makes), autopkgtest,
# blhc on the build logs, desktop-file-validate, appstreamcli (appstream) for
# the AppStream metainfo, uscan (devscripts), and jq to read the Scoop
# manifest as Scoop does; openssl makes the throwaway code-signing
# certificates.
# The server's tests: real clients (curl, nc, telnet; python3 for a reader
# that stops and a reset), systemd-analyze to judge its service, and ss
# (iproute2) to count the connections a front end holds.
server_test_packages=(curl netcat-openbsd telnet python3 systemd iproute2)
# And the front ends in front of it, which the tests start on 127.0.0.1
# themselves: Debian's nginx and haproxy would start their own services on
# install, on every address, so they come in with services held back. The
# release is served through nginx with its brotli module (docs/release.md).
front_end_packages=(nginx libnginx-mod-http-brotli-static haproxy)
test_packages=("${check_packages[@]}" "${server_test_packages[@]}" time
    "${windows_compilers[@]}" wine wine64 man-db groff
    clang libclang-rt-dev llvm
    lintian piuparts mmdebstrap autopkgtest blhc desktop-file-utils appstream devscripts jq openssl)
# The ARM packages, cross-built (their build dependencies come from
# Build-Depends too), are tested under qemu's user mode, with the target's
# libfaketime; file tells their programs apart.
arm_architectures=(arm64 armhf)
arm_packages=(qemu-user-static file)
for arch in "${arm_architectures[@]}"; do
    arm_packages+=("libfaketime:$arch")
done
# The 32-bit Windows program runs under 32-bit Wine, and under qemu where the
# kernel runs no 32-bit code; unzip opens the Windows archives.
windows_packages=(wine32:i386 wine32-preloader:i386 unzip)
# The web page: Debian's Emscripten (with its Node.js), lame for the tune's
# MP3, xterm.js through npm (provide_npm: curl fetches it where the machine
# has none), and for its tests the three browser engines. WebKit's
# MiniBrowser needs a screen (Xvfb), Mesa's drivers even for software
# rendering, and GStreamer to decode and play sound; all of them only
# recommended.
web_packages=(emscripten lame curl)
web_test_packages=("${web_packages[@]}" chromium firefox-esr webkit2gtk-driver xvfb libgl1-mesa-dri
    gstreamer1.0-pulseaudio gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# The release: the APT repository made by reprepro and signed by GnuPG, each
# Debian release's packages but this machine's built in a root of that
# release, which mmdebstrap makes, from the source package that dpkg-dev
# makes here. Its tests fetch over HTTP with curl. osslsigncode signs the
# Windows programs (where the publisher has a certificate) and tells the
# release whether they are; unzip opens the archives for it.
release_suites=(bookworm trixie)
release_packages=(reprepro gnupg mmdebstrap dpkg-dev osslsigncode unzip)
bench_packages=(time strace bsdutils linux-perf stress-ng
    pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
    bc iproute2 nyancat-server) # bench/server.sh: its sums, ss, its peer

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}" >&2
    # Foreign architectures the packages name, made known before the update.
    add_architectures $(architectures_of "${missing[@]}")
    # apt's messages go to standard error: `./build.sh run > show.txt` is the show.
    update_package_lists
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
        --no-install-recommends "${missing[@]}" >&2
}

# install_without_services PACKAGE...: as install_missing, with a
# policy-rc.d that lets no service start while they are installed (where
# the machine has none of its own).
install_without_services() {
    local policy=/usr/sbin/policy-rc.d
    if [ -e "$policy" ]; then
        install_missing "$@"
        return
    fi
    printf '#!/bin/sh\nexit 101\n' | as_root tee "$policy" >/dev/null && as_root chmod 755 "$policy"
    local status=0
    install_missing "$@" || status=$?
    as_root rm -f "$policy"
    return $status
}

# sudo for what needs root, unless this is root.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The foreign architectures that PACKAGE:ARCH names ask for, one a line.
architectures_of() {
    local package
    for package in "$@"; do
        [[ $package == *:* ]] && echo "${package#*:}"
    done
    true
}

# add_architectures ARCH...: each made known to dpkg, if it is not yet.
add_architectures() {
    local arch
    for arch in "$@"; do
        dpkg --print-foreign-architectures | grep -qx "$arch" || as_root dpkg --add-architecture "$arch"
    done
}

# apt's package lists, fetched once a run, and again only after an
# architecture is added whose lists the last update did not fetch.
update_package_lists() {
    local architectures
    architectures=$(dpkg --print-foreign-architectures | tr '\n' ' ')
    [ "${lists_updated_for-unset}" = "$architectures" ] && return
    as_root apt-get -o DPkg::Lock::Timeout=900 update -q >&2
    lists_updated_for=$architectures
}

# install_build_dependencies [nocheck] [ARCH...]: debian/control's
# Build-Depends for this machine (all of them, or without the tests' with
# nocheck), and for each ARCH those of a cross build (profiles cross and
# nocheck) with Debian's cross compilers for it, crossbuild-essential-ARCH,
# which a cross build takes for granted as a native one does build-essential.
install_build_dependencies() {
    local profiles=() missing=() arch
    if [ "${1:-}" = nocheck ]; then
        profiles=(nocheck)
        shift
    fi
    command -v dpkg-checkbuilddeps >/dev/null || missing=(native "$@")
    if [ ${#missing[@]} -eq 0 ]; then
        dpkg-checkbuilddeps ${profiles:+-P "${profiles[*]}"} 2>/dev/null || missing=(native)
        for arch in "$@"; do
            dpkg-checkbuilddeps -a "$arch" -P cross,nocheck 2>/dev/null &&
                dpkg-query -W -f='${Status}' "crossbuild-essential-$arch" 2>/dev/null |
                grep -q 'install ok installed' || missing+=("$arch")
        done
    fi
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing the build dependencies (debian/control) for: ${missing[*]}" >&2
    add_architectures "$@"
    update_package_lists
    for arch in "${missing[@]}"; do
        if [ "$arch" = native ]; then
            as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 build-dep -y -q \
                --no-install-recommends ${profiles:+-P "${profiles[*]}"} ./ >&2
        else
            as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
                --no-install-recommends "crossbuild-essential-$arch" >&2
            as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 build-dep -y -q \
                --no-install-recommends -a "$arch" -P cross,nocheck ./ >&2
        fi
    done
}

# npm, for the libraries the page and its tests take from npm's registry:
# the machine's own, or else npm's own release from that registry, checked
# against the checksum pinned here and kept in build/ (Debian's npm brings
# some 350 packages of its own, a third of what the tests install, and
# conflicts with Node.js from elsewhere). It runs on Debian 12's Node.js 18
# and 13's Node.js 20.
npm_release=10.9.11
npm_sha512=3da90f8750d59cdb9ac567a167d74341cbc1026a49abb9271e20d62864b14f9f15d757035426732e1d8dfa98cc51a4f668a6e3cdfa5b82d73c31731e80dec88c
provide_npm() {
    command -v npm >/dev/null && return
    local dir=$PWD/build/npm-$npm_release tarball
    if [ ! -x "$dir/path/npm" ]; then
        mkdir -p build
        tarball=build/npm-$npm_release.tgz
        curl -fsSL --retry 3 -o "$tarball" "https://registry.npmjs.org/npm/-/npm-$npm_release.tgz"
        if ! echo "$npm_sha512  $tarball" | sha512sum --check --quiet; then
            echo "npm-$npm_release.tgz from the registry is not the release pinned here" >&2
            rm -f "$tarball"
            return 1
        fi
        rm -rf "$dir" && mkdir -p "$dir/path"
        tar -xzf "$tarball" --strip-components=1 -C "$dir"
        rm -f "$tarball"
        # npm's own bin/npm looks for Node.js beside itself; its entry point
        # runs on the Node.js in PATH.
        ln -s ../bin/npm-cli.js "$dir/path/npm"
    fi
    PATH=$dir/path:$PATH
}

# A heading with the time, so that a long run shows where its minutes go.
step() { echo "== $(date -u +%T) $*"; }

# configure_and_build PRESET: a preset's configure and build steps, for a
# build whose tests run later.
configure_and_build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1"
}

build_windows() {
    configure_and_build windows-x86
    configure_and_build windows-x64
}

# The Windows release archives; each takes the tune the native build composed.
# Their files are dated the last commit's time (CPack reads
# SOURCE_DATE_EPOCH), so that a commit always gives the same archives.
package_windows() {
    local epoch
    epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
    for preset in windows-x86 windows-x64; do
        SOURCE_DATE_EPOCH=$epoch cpack --preset "$preset" >/dev/null
    done
}

# The packages a release holds: the Debian ones of this machine's release
# and the Windows archives (each of these takes the tune the native build
# composes).
all_packages() {
    cmake --workflow --preset native
    build_debian
    build_windows
    package_windows
}

# The Debian packages, from the source package: amd64, and cross-built
# arm64 and armhf, into build/debian/ (tools/debian_packages.sh).
build_debian() {
    tools/debian_packages.sh build/debian "$(dpkg --print-architecture)" "${arm_architectures[@]}"
    echo "Debian packages: $(cd build/debian && echo ./*.deb)"
}

# The upstream tarball, made once for every release's source package
# (tools/debian_packages.sh and tools/debian_packages_in_root.sh take it).
upstream_tarball() {
    tools/debian_packages.sh build/upstream source
    LANDSCAPE_ORIG_TARBALL=$(ls "$PWD"/build/upstream/*.orig.tar.gz)
    export LANDSCAPE_ORIG_TARBALL
}

# Each Debian release's packages but this machine's, built in a minimal root
# of that release, into build/debian-RELEASE/.
foreign_debian_packages() {
    local machine suite
    machine=$(. /etc/os-release && echo "$VERSION_CODENAME")
    for suite in "${release_suites[@]}"; do
        [ "$suite" = "$machine" ] && continue
        echo "building the $suite packages in a $suite root"
        # Long work with no beat to keep: behind whatever else runs.
        nice -n 10 tools/debian_packages_in_root.sh "$suite" "build/debian-$suite"
    done
}

# The other releases' packages built in the background while this machine
# installs and builds the rest: started, then waited for before the release.
start_foreign_debian_packages() {
    upstream_tarball
    foreign_debian_packages >build/foreign-packages.log 2>&1 &
    foreign=$!
}
wait_foreign_debian_packages() {
    wait "$foreign" || { tail -n 40 build/foreign-packages.log; exit 1; }
}

# build/release/ from each Debian release's packages (this machine's from
# build/debian/), the page and the Windows archives, signed with the key in
# GNUPGHOME (tools/release.sh).
make_release() {
    local machine suite folders=()
    machine=$(. /etc/os-release && echo "$VERSION_CODENAME")
    for suite in "${release_suites[@]}"; do
        if [ "$suite" = "$machine" ]; then folders+=(build/debian); else folders+=("build/debian-$suite"); fi
    done
    tools/release.sh build/release build/web "${folders[@]}" -- \
        build/windows-x86/landscape-*-win32.zip build/windows-x64/landscape-*-win64.zip
}

# The tests' release is signed with a key made for the run, in build/test-gnupg/.
throwaway_key() {
    rm -rf build/test-gnupg
    mkdir -m 700 build/test-gnupg
    GNUPGHOME=$PWD/build/test-gnupg gpg --batch --quiet --passphrase '' \
        --quick-gen-key 'landscape test release <test@example.invalid>' ed25519 sign never 2>/dev/null
}

# The tests' Windows programs are signed with a code-signing certificate made
# for the run, in build/test-authenticode/, by an authority made with it
# (authority.pem), whose key is thrown away at once.
throwaway_authenticode() {
    local dir=build/test-authenticode
    rm -rf "$dir" && mkdir -m 700 "$dir"
    tests/throwaway_authenticode.sh "$dir"
    export LANDSCAPE_AUTHENTICODE_CERT=$PWD/$dir/publisher.pem LANDSCAPE_AUTHENTICODE_KEY=$PWD/$dir/publisher.key
}

# The suite again on a clang build with sanitizers (the asan and tsan
# presets): its reports go to files, and any report fails.
sanitized_suite() { # sanitized_suite PRESET
    local reports="$PWD/build-$1/reports"
    rm -rf "$reports" && mkdir -p "$reports"
    cmake --workflow --preset "$1"
    if [ -n "$(ls -A "$reports")" ]; then
        echo "$1: sanitizer reports:"
        cat "$reports"/*
        return 1
    fi
    echo "$1: no sanitizer report"
}

# The sound path under libFuzzer (the fuzz preset): the regressions first,
# then a bounded run from a generated seed corpus. A crash, leak or hang fails.
fuzz() {
    local dir=build-fuzz
    cmake --workflow --preset fuzz >/dev/null
    rm -rf "$dir/corpus" "$dir/artifacts" && mkdir -p "$dir/artifacts"
    tests/fuzz/make_corpus.sh build/tests/wavetool "$dir/corpus"
    local options=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 -artifact_prefix="$dir/artifacts/")
    "$dir/wave_fuzzer" "${options[@]}" tests/fuzz/regressions/*
    "$dir/wave_fuzzer" "${options[@]}" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
        "$dir/corpus"
}

case "${1:-}" in
run)
    install_build_dependencies nocheck
    cmake --workflow --preset native >&2
    build/landscape
    # A closing newline for the prompt, on a terminal only: redirected, the
    # output is the show's bytes and nothing else.
    if [ -t 1 ]; then echo; fi
    ;;
test)
    # The tests' packages and release name a maintainer and an address of
    # their own, unless the publisher's are given (docs/release.md).
    export LANDSCAPE_MAINTAINER=${LANDSCAPE_MAINTAINER:-landscape test build <test@example.invalid>}
    export LANDSCAPE_RELEASE_URL=${LANDSCAPE_RELEASE_URL:-https://landscape.example.invalid/}
    step "installing (beside it, the other Debian releases' packages are built)"
    # Every architecture first: one fetch of apt's lists serves all the installs.
    add_architectures "${arm_architectures[@]}" $(architectures_of "${arm_packages[@]}" "${windows_packages[@]}")
    install_missing "${release_packages[@]}"
    start_foreign_debian_packages
    install_build_dependencies "${arm_architectures[@]}"
    install_missing "${test_packages[@]}" "${arm_packages[@]}" "${windows_packages[@]}" \
        "${web_test_packages[@]}"
    install_without_services "${front_end_packages[@]}"
    provide_npm
    step "building for Windows"
    build_windows
    step "building, and the web page"
    configure_and_build suite
    configure_and_build web
    throwaway_authenticode
    package_windows
    step "the Debian packages"
    build_debian
    step "the release, signed with a throwaway key"
    wait_foreign_debian_packages
    throwaway_key
    GNUPGHOME=$PWD/build/test-gnupg make_release
    step "the suite"
    ctest --preset suite
    GNUPGHOME=$PWD/build/test-gnupg gpgconf --kill all
    # Faults outside the program that passing tests recognised, by name.
    grep -h -E -A1 'known (emulator|browser) fault' build/Testing/Temporary/LastTest.log || true
    # What follows keeps no beat: it runs behind whatever else the machine
    # runs (another suite's real-time shows, say).
    renice -n 10 -p $$ >/dev/null
    step "the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    sanitized_suite asan
    step "the suite under ThreadSanitizer"
    sanitized_suite tsan
    step "fuzzing"
    fuzz
    step "done"
    ;;
check)
    install_build_dependencies
    install_missing "${check_packages[@]}"
    cmake --workflow --preset check
    ;;
package)
    install_build_dependencies "${arm_architectures[@]}"
    install_missing "${windows_compilers[@]}"
    all_packages
    echo "Packages:"
    ls -1 build/debian/*.dsc build/debian/*.deb build/windows-*/landscape-*.zip
    ;;
debian)
    install_build_dependencies "${arm_architectures[@]}"
    build_debian
    ;;
release)
    # The publisher's names and the key first: nothing is built for a
    # release that names nobody or cannot be signed (docs/release.md). GnuPG
    # comes first, to check the key with.
    for name in LANDSCAPE_MAINTAINER LANDSCAPE_RELEASE_URL; do
        [ -n "${!name:-}" ] || { echo "release: $name is not set (docs/release.md)" >&2; exit 1; }
    done
    install_missing "${release_packages[@]}"
    release_keys=$(tools/release.sh --check-key)
    # Its public half goes into the source packages, for debian/watch.
    mkdir -p build
    gpg --batch --armor --no-comments --no-emit-version --export $release_keys >build/upstream-signing-key.asc
    export LANDSCAPE_UPSTREAM_KEY=$PWD/build/upstream-signing-key.asc
    install_build_dependencies "${arm_architectures[@]}"
    start_foreign_debian_packages
    install_missing "${windows_compilers[@]}" "${web_packages[@]}"
    provide_npm
    all_packages
    cmake --workflow --preset web
    wait_foreign_debian_packages
    make_release
    ;;
bench)
    install_build_dependencies
    install_missing "${bench_packages[@]}" "${web_test_packages[@]}"
    provide_npm
    configure_and_build tests
    configure_and_build web
    bench/landscape.sh
    bench/sound.sh
    bench/load.sh
    bench/web.sh
    bench/server.sh build/landscape-server
    ;;
web)
    install_build_dependencies nocheck
    install_missing "${web_packages[@]}"
    provide_npm
    cmake --workflow --preset native >/dev/null
    cmake --workflow --preset web
    exec node tools/serve.js build/web "${2:-8000}"
    ;;
*)
    echo "usage: $0 run|test|package|debian|release|check|bench|web" >&2
    exit 2
    ;;
esac
