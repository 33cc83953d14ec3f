#!/usr/bin/env bash
# The Debian package: lintian --pedantic finds no error or warning, it
# installs the program in /usr/games as Debian's terminal toys are, the
# installed program plays the show and its own tune from any folder, the
# manual page renders cleanly, and it removes cleanly. A plain
# `cmake --install --prefix DIR` of the same build puts the program in
# DIR/bin instead, where it finds the tune as well.
#   usage: package.sh LANDSCAPE WAVETOOL PACKAGE.deb   (as root: it installs;
#          the package lies in its build folder)
source "$(dirname "$0")/lib.sh"
package=${files[0]}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
# The machine's one landscape package: another run of this test (a second
# checkout's suite) waits its turn.
exec 9>/run/lock/landscape-package-test.lock
wait_until 900 flock -n 9
if dpkg-query -W landscape >/dev/null 2>&1; then
    echo "landscape is installed already; this test installs and removes it"
    exit 1
fi

check "lintian --pedantic reports no error or warning" \
    bash -c "! lintian --pedantic --tag-display-limit 0 '$package' 2>&1 | grep -E '^(E|W):'"
check "Section games" equals "$(dpkg-deb -f "$package" Section)" games
check "the Architecture field is this machine's" equals "$(dpkg-deb -f "$package" Architecture)" \
    "$(dpkg --print-architecture)"
built_for_this_release "$package" "$(dpkg --print-architecture)"
check "dpkg installs it" dpkg -i "$package"
cleanups+=("dpkg -r landscape >/dev/null 2>&1")

check "the manual page renders without warnings" is_empty <(man --warnings -l /usr/share/man/man6/landscape.6.gz 2>&1 >/dev/null)
check "man finds it in section 6" bash -c "MANPATH=/usr/share/man man -w 6 landscape | grep -q landscape.6"

capture_sound_to "$work/played.wav"
mkdir empty && cd empty
landscape=/usr/games/landscape
play_show installed
show_was_clean installed
check "installed: its own tune plays" played_exactly "$work/played.wav" /usr/share/landscape/s.wav
seconds=$("$wavetool" measure /usr/share/landscape/s.wav | cut -d' ' -f1)
check "the tune lasts 30 to 60 s" within "$seconds" 30 60
cd ..

check "dpkg removes it" dpkg -r landscape
check "nothing is left behind" bash -c "! ls /usr/games/landscape /usr/share/landscape /usr/share/man/man6/landscape.6.gz /usr/share/doc/landscape 2>/dev/null"

cmake --install "$(dirname "$package")" --prefix "$work/local" >/dev/null
check "cmake --install: the program in bin/, none in games/" \
    bash -c "[ -x '$work/local/bin/landscape' ] && [ ! -e '$work/local/games' ]"
mkdir elsewhere && cd elsewhere
landscape=$work/local/bin/landscape
rm -f "$work/played.wav"
play_show local
show_was_clean local
check "local: its own tune plays" played_exactly "$work/played.wav" "$work/local/share/landscape/s.wav"
cd ..

finish
