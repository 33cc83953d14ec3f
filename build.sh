#!/usr/bin/env bash
# Everything a fresh Debian 12 or 13 machine needs, in one command:
#   ./build.sh run      installs what the build needs, builds, and runs the
#                       show; its standard output is the show's bytes alone
#                       (messages go to standard error)
#   ./build.sh test     installs what the tests need, builds, and runs every test
#   ./build.sh package  installs what packaging needs and builds the Debian
#                       packages (amd64, arm64, armhf) and the Windows zips
#   ./build.sh check    the quick loop for people working on the code: builds
#                       and runs the unit tests and the end-to-end tests at
#                       speed, leaving out the real-time shows, the package,
#                       Windows and the sanitizer suites
#   ./build.sh bench    installs what the benchmarks need and runs them (about
#                       26 minutes of real time; figures land in bench/results/)
#   ./build.sh web [PORT]  installs what the web page needs, builds it into
#                       build/web/ and serves it on 127.0.0.1 (port 8000)
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake g++ make pkg-config libsndfile1-dev libasound2-dev)
check_packages=(libgtest-dev faketime strace bsdutils bc
    pulseaudio pulseaudio-utils libasound2-plugins alsa-utils)
# The sanitizers' runtimes (libclang-rt-dev) call llvm-symbolizer, from llvm,
# which clang only recommends; the unversioned names follow each release's
# clang (14 on Debian 12, 19 on Debian 13).
test_packages=("${check_packages[@]}" time
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 lintian man-db groff
    clang libclang-rt-dev llvm)
# cpack's Debian packages compute their Depends with dpkg-shlibdeps and file.
package_packages=(file dpkg-dev)
# The ARM builds: Debian's cross compilers, the target's libraries beside
# ours (multiarch), and qemu's user mode to run the programs.
arm_architectures=(arm64 armhf)
arm_packages=(crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user-static)
for arch in "${arm_architectures[@]}"; do
    arm_packages+=("libsndfile1-dev:$arch" "libasound2-dev:$arch" "pkg-config:$arch" "libfaketime:$arch")
done
# The 32-bit Windows program runs under 32-bit Wine, and under qemu where the
# kernel runs no 32-bit code; unzip opens the Windows archives.
windows_packages=(wine32:i386 wine32-preloader:i386 unzip)
# The web page: Debian's Emscripten (with its Node.js), lame for the tune's
# MP3, xterm.js through npm, and for its tests the three browser engines.
# Debian's npm only where no npm is installed: it conflicts with Node.js
# packages from elsewhere, which bring their own. WebKit's MiniBrowser needs
# a screen (Xvfb), Mesa's drivers even for software rendering, and GStreamer
# to decode and play sound; all of them only recommended.
web_packages=(emscripten lame)
command -v npm >/dev/null || web_packages+=(npm)
web_test_packages=("${web_packages[@]}" chromium firefox-esr webkit2gtk-driver xvfb libgl1-mesa-dri
    gstreamer1.0-pulseaudio gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
bench_packages=(gcc bc time strace bsdutils linux-perf stress-ng faketime
    pulseaudio pulseaudio-utils libasound2-plugins alsa-utils)

install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # Foreign architectures the packages name, made known before the update.
    for package in "${missing[@]}"; do
        [[ $package == *:* ]] || continue
        dpkg --print-foreign-architectures | grep -qx "${package#*:}" ||
            "${sudo[@]}" dpkg --add-architecture "${package#*:}"
    done
    # apt's messages go to standard error: `./build.sh run > show.txt` is the show.
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -q >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q \
        --no-install-recommends "${missing[@]}" >&2
}

# A heading with the time, so that a long run shows where its minutes go.
step() { echo "== $(date -u +%T) $*"; }

build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build build -j "$(nproc)"
}

build_windows() {
    for preset in windows-x86 windows-x64; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset"
    done
}

# The Windows release archives; each takes the tune the native build composed.
package_windows() {
    for preset in windows-x86 windows-x64; do
        (cd "build/$preset" && cpack -G ZIP >/dev/null)
    done
}

# The ARM programs and their packages, cross-built; tested under emulation.
build_arm() {
    for preset in linux-arm64 linux-armhf; do
        cmake --preset "$preset" >/dev/null
        cmake --build --preset "$preset" -j "$(nproc)"
        (cd "build/$preset" && cpack -G DEB >/dev/null)
    done
}

# The web page, build/web/: the program compiled to WebAssembly, beside it
# the tune that the native build composed.
build_web() {
    cmake --preset web >/dev/null
    cmake --build --preset web -j "$(nproc)"
}

# The suite again on a clang build with sanitizers, the real-time runs and the
# package aside. Reports go to files: any report fails.
sanitized_suite() { # sanitized_suite NAME SANITIZERS
    local dir="build-$1" reports
    reports="$PWD/build-$1/reports"
    CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLANDSCAPE_SANITIZE="$2" -DBUILD_TESTING=ON >/dev/null
    cmake --build "$dir" -j "$(nproc)"
    rm -rf "$reports" && mkdir -p "$reports"
    # No timed release of freed memory to the system: from clang 19 on, the
    # allocator reads the clock for it through clock_gettime, which the
    # tests' libfaketime wraps, and libfaketime's first call allocates: the
    # show deadlocks before its first byte.
    local common=allocator_release_to_os_interval_ms=-1
    ASAN_OPTIONS="log_path=$reports/asan:$common" \
        UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1" \
        TSAN_OPTIONS="log_path=$reports/tsan:suppressions=$PWD/tests/sanitizers/tsan.supp:$common" \
        ctest --test-dir "$dir" --output-on-failure -j 4 -LE 'real_time|cross|package|web'
    if [ -n "$(ls -A "$reports")" ]; then
        echo "$1: sanitizer reports:"
        cat "$reports"/*
        return 1
    fi
    echo "$1: no sanitizer report"
}

# The sound path under libFuzzer: the regressions first, then a bounded run
# from a generated seed corpus. A crash, leak or hang fails.
fuzz() {
    local dir=build-fuzz
    CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLANDSCAPE_SANITIZE=address,undefined -DLANDSCAPE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target wave_fuzzer
    rm -rf "$dir/corpus" "$dir/artifacts" && mkdir -p "$dir/artifacts"
    tests/fuzz/make_corpus.sh build/tests/wavetool "$dir/corpus"
    local options=(-timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 -artifact_prefix="$dir/artifacts/")
    "$dir/wave_fuzzer" "${options[@]}" tests/fuzz/regressions/*
    "$dir/wave_fuzzer" "${options[@]}" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
        "$dir/corpus"
}

case "${1:-}" in
run)
    install_missing "${build_packages[@]}"
    build -DBUILD_TESTING=OFF >&2
    build/landscape
    # A closing newline for the prompt, on a terminal only: redirected, the
    # output is the show's bytes and nothing else.
    if [ -t 1 ]; then echo; fi
    ;;
test)
    step "installing"
    install_missing "${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}" \
        "${arm_packages[@]}" "${windows_packages[@]}" "${web_test_packages[@]}"
    step "building for Windows and ARM"
    build_windows
    build_arm
    step "building, and the web page"
    build -DBUILD_TESTING=ON
    build_web
    (cd build && cpack -G DEB >/dev/null)
    package_windows
    step "the suite"
    ctest --test-dir build --output-on-failure -j 8
    # Faults outside the program that passing tests recognised, by name.
    grep -h -A1 'known emulator fault' build/Testing/Temporary/LastTest.log || true
    step "the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    sanitized_suite asan address,undefined
    step "the suite under ThreadSanitizer"
    sanitized_suite tsan thread
    step "fuzzing"
    fuzz
    step "done"
    ;;
check)
    install_missing "${build_packages[@]}" "${check_packages[@]}"
    build -DBUILD_TESTING=ON
    ctest --test-dir build --output-on-failure -j 4 -L quick
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}" "${arm_packages[@]}" \
        g++-mingw-w64-i686 g++-mingw-w64-x86-64
    build -DBUILD_TESTING=OFF
    (cd build && cpack -G DEB >/dev/null)
    build_arm
    build_windows
    package_windows
    echo "Packages:"
    ls -1 build/landscape_*.deb build/linux-*/landscape_*.deb build/windows-*/landscape-*.zip
    ;;
bench)
    install_missing "${build_packages[@]}" "${bench_packages[@]}" libgtest-dev "${web_test_packages[@]}"
    build -DBUILD_TESTING=ON
    build_web
    bench/landscape.sh
    bench/sound.sh
    bench/load.sh
    bench/web.sh
    ;;
web)
    install_missing "${build_packages[@]}" "${web_packages[@]}"
    build -DBUILD_TESTING=OFF >/dev/null
    build_web
    exec node tools/serve.js build/web "${2:-8000}"
    ;;
*)
    echo "usage: $0 run|test|package|check|bench|web" >&2
    exit 2
    ;;
esac
