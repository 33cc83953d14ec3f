#!/usr/bin/env bash
# The Debian packages, tested first with Debian's own tools:
# - lintian --pedantic finds no error or warning in the source package and
#   every binary package (the info tags left are shown);
# - blhc finds every hardening flag in every build's log;
# - autopkgtest runs the package's own test (debian/tests) on the installed
#   packages, on this machine (the null backend);
# - piuparts installs, removes and purges them in a minimal root of this
#   release, which mmdebstrap makes: nothing is left behind.
# Then as a user has them: landscape holds the program, in /usr/games as
# Debian's terminal toys are, landscape-data the tune for every
# architecture, landscape-server the server (its socket installed
# disabled, its service hardened); dpkg installs them, the manual page
# renders cleanly (in the C locale too) and names the release's home and
# maintainer, the installed program plays the show and its tune from
# any folder, its desktop entry is valid and starts it, and they remove
# cleanly. A plain `cmake --install --prefix DIR` of the build puts
# the program in DIR/bin instead, where it finds the tune as well.
#   usage: package.sh LANDSCAPE WAVETOOL PACKAGES-FOLDER BUILD-FOLDER
#          (as root: it installs)
source "$(dirname "$0")/lib.sh"
packages=${files[0]}
build=${files[1]}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing a package needs root"
    exit 77
fi
# The machine's one landscape package: another run of this test (a second
# checkout's suite) waits its turn.
exec 9>/run/lock/landscape-package-test.lock
wait_until 900 flock -n 9
if dpkg-query -W landscape landscape-data landscape-server >/dev/null 2>&1; then
    echo "landscape is installed already; this test installs and removes it"
    exit 1
fi

arch=$(dpkg --print-architecture)
program=$(ls "$packages"/landscape_*_"$arch".deb)
data=$(ls "$packages"/landscape-data_*_all.deb)
server=$(ls "$packages"/landscape-server_*_"$arch".deb)
source_package=$(ls "$packages"/landscape_*.dsc)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Standards-Version is Debian unstable's (debian_next.sh checks it with
# unstable's lintian): Debian 12's and 13's lintian, which know policy up to
# 4.6.2 and 4.7.2, call a newer one a warning. Nothing else reads it.
lintian --pedantic --display-info --tag-display-limit 0 --suppress-tags newer-standards-version \
    "$source_package" "$packages"/*.changes >"$work/lintian.txt" 2>&1
check "lintian --pedantic: no error or warning on the source and binary packages" \
    bash -c "! grep -E '^(E|W):' '$work/lintian.txt'"
sed -n 's/^\([IPXO]\): /     lintian left: \1: /p' "$work/lintian.txt"
# blhc looks for a build step's compiler command as many lines after its
# progress line as the log says jobs ran: ten, unless told.
told_how_it_ran() {
    local log
    for log in "$@"; do head -n 1 "$log" | grep -q "^DEB_BUILD_OPTIONS=" || return; done
}
check "each build's log starts with how it ran (DEB_BUILD_OPTIONS)" told_how_it_ran "$packages"/*.build
check "blhc: every hardening flag in each build" blhc --bindnow "$packages"/*.build

check "landscape: Section games" equals "$(dpkg-deb -f "$program" Section)" games
check "landscape: this machine's architecture" equals "$(dpkg-deb -f "$program" Architecture)" "$arch"
built_for_this_release "$program" "$arch" "landscape: "
check "landscape-data: Architecture all, Multi-Arch foreign" \
    equals "$(dpkg-deb -f "$data" Architecture Multi-Arch | tr '\n' ' ')" "Architecture: all Multi-Arch: foreign "
check "landscape-data: the tune alone, in /usr/share/landscape" \
    equals "$(dpkg-deb -c "$data" | awk '{print $6}' | grep -v '/$' | grep -v '^./usr/share/doc/')" \
    ./usr/share/landscape/s.wav

check "landscape-server: Section net, nothing of the sound in its dependencies" \
    equals "$(dpkg-deb -f "$server" Section)$(dpkg-deb -f "$server" Depends | grep -E -o 'landscape|asound|sndfile')" net
check "landscape-server: its program in /usr/sbin, its units, its manual page in section 8" \
    equals "$(dpkg-deb -c "$server" | awk '{print $6}' | grep -v '/$' | grep -v '^./usr/share/doc/' |
        sed 's,^[.]/usr/lib/systemd/,./lib/systemd/,' | sort | tr '\n' ' ')" \
    "./lib/systemd/system/landscape-server.service ./lib/systemd/system/landscape-server.socket ./usr/sbin/landscape-server ./usr/share/man/man8/landscape-server.8.gz "
dpkg-deb -x "$server" "$work/server-files"
# Debian 13's debhelper puts the units in /usr/lib/systemd, Debian 12's in /lib/systemd.
service_unit=$(find "$work/server-files" -name landscape-server.service)
security_exposure() {
    systemd-analyze security --offline=true "$service_unit" \
        2>&1 | sed -n 's/^.*Overall exposure level for landscape-server.service: \([0-9.]*\) .*$/\1/p'
}
exposure=$(security_exposure)
echo "     systemd-analyze security: exposure $exposure"
check "landscape-server.service: exposure below 2 in systemd-analyze security" below "${exposure:-10}" 2

purge() { apt-get purge -y -q landscape landscape-data landscape-server >/dev/null 2>&1; }
cleanups+=(purge)
# autopkgtest passes a test that prints "PASS" in its summary. Its bound for
# short testbed commands is 100 s, which an apt-get --simulate over four
# architectures' lists can pass on a busy machine: ten minutes only catch a
# hang.
autopkgtest_passes() {
    autopkgtest --timeout-short 600 --output-dir "$work/autopkgtest" "$source_package" "$program" "$data" \
        "$server" -- null >"$work/autopkgtest.log" 2>&1
    local status=$?
    sed 's/^/     autopkgtest: /' "$work/autopkgtest/summary" 2>/dev/null
    [ "$status" -eq 0 ] || tail -n 30 "$work/autopkgtest.log"
    [ "$status" -eq 0 ]
}
check "autopkgtest: the installed packages' own test passes" autopkgtest_passes
purge

piuparts_passes() {
    minimal_root "$work/minimal" >"$work/piuparts.log" 2>&1 &&
        piuparts --existing-chroot="$work/minimal" --keep-sources-list --no-eatmydata --skip-minimize \
            "$program" "$data" "$server" >>"$work/piuparts.log" 2>&1
    local status=$?
    grep -E ' (PASS|FAIL|ERROR): ' "$work/piuparts.log" | tail -n 3 | sed 's/^/     piuparts: /'
    [ "$status" -eq 0 ] || tail -n 40 "$work/piuparts.log"
    [ "$status" -eq 0 ]
}
check "piuparts: installed, removed and purged in a minimal $release root, nothing left" piuparts_passes
rm -rf --one-file-system "$work/minimal"

check "dpkg installs them" dpkg -i "$data" "$program" "$server"
check "landscape-server: its socket installed disabled, no server started" \
    bash -c "! ls /etc/systemd/system/*.wants/landscape-server.* 2>/dev/null && ! pgrep -x landscape-server >/dev/null"
check "the server's manual page renders without warnings" is_empty <(man --warnings -l /usr/share/man/man8/landscape-server.8.gz 2>&1 >/dev/null)
check "the manual page renders without warnings" is_empty <(man --warnings -l /usr/share/man/man6/landscape.6.gz 2>&1 >/dev/null)
check "man finds it in section 6" bash -c "MANPATH=/usr/share/man man -w 6 landscape | grep -q landscape.6"
# As a user reads it in the C locale (a server's, ssh's): no character that
# groff can only name (<mu>); its home and whom to tell of a fault, the
# package's own Homepage and Maintainer.
manual=$(LC_ALL=C MANWIDTH=200 man -l /usr/share/man/man6/landscape.6.gz 2>/dev/null | tr -s ' ')
check "in the C locale the manual page shows no character it cannot print" bash -c '! grep -E "<[A-Za-z*]{1,4}>" <<<"$1"' _ "$manual"
# (Debian 12's groff shows an address in <>, Debian 13's without.)
maintainer=$(dpkg-deb -f "$program" Maintainer)
check "the manual page names the release's home and its maintainer" bash -c \
    'grep -qF "$1" <<<"$4" && grep -qF "$2" <<<"$4" && grep -qF "$3" <<<"$4"' \
    _ "$(dpkg-deb -f "$program" Homepage)" "${maintainer% <*}" "$(sed 's/.*<\(.*\)>/\1/' <<<"$maintainer")" "$manual"

# The desktop's app menu: the entry is valid, names an icon the hicolor
# theme has as SVG and PNG, and its Exec (a path with no field codes) is
# the installed program, which a launcher starts in the home folder.
entry=/usr/share/applications/landscape.desktop
check "desktop-file-validate: the entry is clean" is_empty <(desktop-file-validate "$entry" 2>&1)
desktop_key() { sed -n "s/^$1=//p" "$entry"; }
check "the entry: in a terminal, among the games" \
    equals "$(desktop_key Terminal) $(desktop_key Categories)" "true Game;Amusement;"
check "the entry starts the installed program" equals "$(desktop_key Exec)" /usr/games/landscape
icons=$(dpkg -L landscape | grep "/icons/hicolor/.*/apps/$(desktop_key Icon)[.]" | sort | paste -sd' ')
check "its icon, SVG and PNG, in the hicolor theme" equals "$icons" \
    "/usr/share/icons/hicolor/256x256/apps/landscape.png /usr/share/icons/hicolor/48x48/apps/landscape.png /usr/share/icons/hicolor/scalable/apps/landscape.svg"
for icon in $icons; do
    check "$icon: a ${icon##*.} image" grep -qiE '(PNG image data|SVG)' <(file "$icon")
done
# Software centres: the AppStream metainfo launches that entry, and names
# the package's home page (the release folder), a screenshot there and the
# package's version as its newest release. appstreamcli finds nothing to
# say, but on Debian 12, whose AppStream 0.16 predates <developer>.
metainfo=/usr/share/metainfo/io.landscapeshow.landscape.metainfo.xml
metainfo_says() { sed -n "s,^ *<$1>\\(.*\\)</${1%% *}>\$,\\1,p" "$metainfo" | head -n 1; }
appstream_remarks() {
    appstreamcli validate --pedantic --no-net "$metainfo" 2>&1 | grep -v -e '^$' -e 'Validation was successful' |
        { if appstreamcli --version | grep -q 'version: 0[.]'; then grep -v ':[0-9]*: unknown-tag developer$'; else cat; fi; }
}
check "appstreamcli validate --pedantic: the metainfo is clean" is_empty <(appstream_remarks)
homepage=$(dpkg-deb -f "$program" Homepage)
check "the metainfo: the entry, a content rating, the home page and a screenshot there" equals \
    "$(metainfo_says 'launchable type="desktop-id"') $(grep -c '<content_rating type="oars-1.1"/>' "$metainfo") $(metainfo_says 'url type="homepage"') $(metainfo_says image)" \
    "$(basename "$entry") 1 $homepage ${homepage}screenshot.png"
release_version=$(sed -n 's/^ *<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
check "the metainfo's newest release is the package's" equals "$release_version" "$(dpkg-deb -f "$program" Version | sed 's/-[^-]*$//')"
capture_sound_to "$work/played.wav"
(cd "$HOME" && landscape=$(desktop_key Exec) && play_show "$work/show/launched")
show_was_clean launched
check "launched: its own tune plays" played_exactly "$work/played.wav" /usr/share/landscape/s.wav
rm -f "$work/played.wav"

mkdir empty && cd empty
landscape=/usr/games/landscape
play_show installed
show_was_clean installed
check "installed: its own tune plays" played_exactly "$work/played.wav" /usr/share/landscape/s.wav
seconds=$("$wavetool" measure /usr/share/landscape/s.wav | cut -d' ' -f1)
check "the tune lasts 30 to 60 s" within "$seconds" 30 60
cd ..

check "dpkg removes them" dpkg -r landscape landscape-data landscape-server
check "nothing is left behind" bash -c "! ls /usr/games/landscape /usr/share/landscape /usr/share/man/man6/landscape.6.gz /usr/share/doc/landscape /usr/share/doc/landscape-data /usr/sbin/landscape-server /lib/systemd/system/landscape-server.socket $entry $metainfo $icons 2>/dev/null"

cmake --install "$build" --prefix "$work/local" >/dev/null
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
