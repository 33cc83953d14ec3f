#!/usr/bin/env bash
# Debian's next release: the source package built, checked and tested in a
# minimal root of Debian unstable (sid), where a new package enters Debian
# and Debian's CI runs its autopkgtest, with sid's own tools, so that a
# failure to build there shows up here first:
# - uscan fetches the upstream tarball by the package's debian/watch from
#   a served folder laid out as the release's, and checks its signature;
#   the source package is built from that tarball, with its signature;
# - `apt-get build-dep` and tools/debian_packages.sh build it (the plain
#   version, 1.0.1-1, as Debian would upload it);
# - sid's lintian -EvIL +pedantic finds no error or warning in the source
#   package and the binary packages (what it leaves is shown, and explained
#   in docs/debian.md);
# - sid's appstreamcli validate --pedantic finds nothing to say of the
#   AppStream metainfo;
# - sid's autopkgtest runs the package's own test on them, installed there;
# - piuparts installs, removes and purges them in another minimal sid root
#   (the folder that apt's debconf leaves there, tmp.ci, installing the
#   libraries' templates, is debconf's, not the packages').
# The publisher's values are the tests' own (build.sh test), an ITP number
# among them.
#   usage: debian_next.sh LANDSCAPE WAVETOOL SOURCE-FOLDER   (as root: it makes roots)
#   LANDSCAPE_NEXT_RELEASE: sid (the default), or forky (testing)
source "$(dirname "$0")/lib.sh"
source_dir=${files[0]}
next=${LANDSCAPE_NEXT_RELEASE:-sid}

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making roots needs root"
    exit 77
fi
export LANDSCAPE_MAINTAINER=${LANDSCAPE_MAINTAINER:-landscape test build <test@example.invalid>}
export LANDSCAPE_RELEASE_URL=${LANDSCAPE_RELEASE_URL:-https://landscape.example.invalid/}
# A test value: lintian takes a number from 50004 to 1499999 as a bug's;
# it may be some real bug's, and the packages are never published.
export LANDSCAPE_ITP_BUG=${LANDSCAPE_ITP_BUG:-1499999}

# The release's signing key, a throwaway one: its public half goes into the
# source package (debian/upstream/signing-key.asc), for debian/watch.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
cleanups+=("gpgconf --kill all")
gpg --batch --quiet --passphrase '' --quick-gen-key 'landscape test release <test@example.invalid>' \
    ed25519 sign never 2>/dev/null
gpg --batch --armor --export >"$work/upstream-key.asc"

# uscan first, as a Debian maintainer starts: the release folder's source/
# (tools/upstream_tarball.sh, signed as tools/release.sh signs it), served;
# the source package's debian/watch, pointed at it, fetches the tarball and
# checks its signature with the key the package holds. A tarball altered
# after signing is refused.
export LANDSCAPE_UPSTREAM_KEY=$work/upstream-key.asc
"$source_dir/tools/debian_packages.sh" "$work/upstream" source
tarball=$("$source_dir/tools/upstream_tarball.sh" "$(ls "$work"/upstream/*.orig.tar.gz)" "$work/site/source")
gpg --batch --quiet --armor --detach-sign --output "$tarball.asc" "$tarball"
cp "$tarball" "$work/genuine.tar.xz"
serve_folder "$work/site"
dpkg-source --no-check -x "$(ls "$work"/upstream/landscape_*.dsc)" "$work/unpacked" >/dev/null
sed -i "s,$LANDSCAPE_RELEASE_URL,$address," "$work/unpacked/debian/watch"
uscan_fetches() {
    rm -rf "$work/uscan" && mkdir "$work/uscan"
    (cd "$work/unpacked" && uscan --download-current-version --destdir "$work/uscan") >"$work/uscan.log" 2>&1
}
printf 'x' >>"$tarball"
uscan_refuses() { ! uscan_fetches; }
check "uscan: a tarball altered after signing is refused" uscan_refuses
cp "$work/genuine.tar.xz" "$tarball"
upstream_tarball=$work/uscan/$(basename "$(ls "$work"/upstream/*.orig.tar.gz)" .gz).xz
fetched_and_checked() { uscan_fetches && cmp -s "$upstream_tarball" "$tarball" && [ -s "$upstream_tarball.asc" ]; }
on_failure="tail -n 20 $work/uscan.log" \
    check "uscan: debian/watch fetches the signed tarball, and its signature checks" fetched_and_checked
grep -h 'gpgv:.*signature' "$work/uscan.log" | head -n 1 | sed 's/^/     uscan: /'
# uscan's orig tarball and signature are links to what it fetched.
mkdir "$work/orig"
cp -L "$upstream_tarball" "$upstream_tarball.asc" "$work/orig/"
upstream_tarball=$work/orig/$(basename "$upstream_tarball")

# The checkout's tracked files and the tarball uscan fetched (with its
# signature) go in; the packages and the tools' reports come out.
"$source_dir/tools/tracked_files.sh" "$source_dir" | tar -C "$source_dir" --null -T - -cf "$work/tree.tar"
mkdir "$work/out"
cat >"$work/inside.sh" <<'INSIDE'
set -u
cd /root/landscape
export DEBIAN_FRONTEND=noninteractive
{ apt-get -q update && apt-get -q -y build-dep --no-install-recommends ./; } >/root/out/build-dep.log 2>&1 || exit 1
start=$(date +%s)
tools/debian_packages.sh /root/out/debian "$(dpkg --print-architecture)" >/root/out/build.log 2>&1
echo $? >/root/out/build.rc
echo $(($(date +%s) - start)) >/root/out/build.seconds
cd /root/out/debian || exit 0
lintian -EvIL +pedantic --tag-display-limit 0 ./*.dsc ./*.changes 2>&1 | grep -v '^N:' >/root/out/lintian.txt
lintian --version >/root/out/lintian.version
dpkg-deb -x ./landscape_*.deb /root/out/files &&
    appstreamcli validate --pedantic --no-net /root/out/files/usr/share/metainfo/*.metainfo.xml >/root/out/appstream.txt 2>&1
echo $? >/root/out/appstream.rc
start=$(date +%s)
autopkgtest --timeout-short 600 --output-dir /root/out/autopkgtest ./*.dsc ./landscape_*.deb ./landscape-data_*.deb ./landscape-server_*.deb \
    -- null >/root/out/autopkgtest.log 2>&1
echo $? >/root/out/autopkgtest.rc
echo $(($(date +%s) - start)) >/root/out/autopkgtest.seconds
INSIDE

publisher=()
for name in LANDSCAPE_MAINTAINER LANDSCAPE_RELEASE_URL LANDSCAPE_ITP_BUG; do
    publisher+=("$name=${!name}")
done
# A root of the next release with the tree, the signed tarball and the
# script, which builds, checks and tests inside.
build_in_next_root() {
    "$source_dir/tools/root.sh" make "$next" "$work/next" --include=lintian,autopkgtest,build-essential,appstream &&
        mkdir "$work/next/root/landscape" "$work/next/root/out" &&
        tar -C "$work/next/root/landscape" -xf "$work/tree.tar" &&
        cp "$work/inside.sh" "$upstream_tarball" "$upstream_tarball.asc" "$work/upstream-key.asc" "$work/next/root/" &&
        "$source_dir/tools/root.sh" run "$work/next" \
            LANDSCAPE_ORIG_TARBALL="/root/$(basename "$upstream_tarball")" LANDSCAPE_UPSTREAM_KEY=/root/upstream-key.asc \
            "${publisher[@]}" sh /root/inside.sh
    local status=$?
    cp -r "$work/next/root/out/." "$work/out/" 2>/dev/null
    rm -rf --one-file-system "$work/next"
    return "$status"
}
start=$SECONDS
build_in_next_root >"$work/mmdebstrap.log" 2>&1
status=$?
on_failure="tail -n 30 $work/mmdebstrap.log $work/out/build-dep.log" \
    check "a $next root builds, checks and tests the package" equals "$status" 0
echo "     $next: all of it in $((SECONDS - start)) s, the build $(cat "$work/out/build.seconds" 2>/dev/null) s"

on_failure="tail -n 40 $work/out/build.log" check "$next: the source package builds" equals "$(cat "$work/out/build.rc" 2>/dev/null)" 0
packages=$work/out/debian
check "$next: the version as Debian would upload it" \
    equals "$(dpkg-deb -f "$(ls "$packages"/landscape_*_"$(dpkg --print-architecture)".deb)" Version)" \
    "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
echo "     $(cat "$work/out/lintian.version" 2>/dev/null)"
check "$next: lintian -EvIL +pedantic: no error or warning" \
    bash -c "grep -q '^[IPX]: landscape source: ' '$work/out/lintian.txt' && ! grep -E '^(E|W):' '$work/out/lintian.txt'"
grep -v 'running with root privileges' "$work/out/lintian.txt" | sed 's/^/     lintian: /'
appstream_clean() {
    equals "$(cat "$work/out/appstream.rc" 2>/dev/null)" 0 &&
        is_empty <(grep -v -e '^$' -e 'Validation was successful' "$work/out/appstream.txt")
}
on_failure="cat $work/out/appstream.txt" check "$next: appstreamcli validate --pedantic: the metainfo is clean" appstream_clean

sed 's/^/     autopkgtest: /' "$work/out/autopkgtest/summary" 2>/dev/null
on_failure="tail -n 30 $work/out/autopkgtest.log" check "$next: autopkgtest passes" \
    equals "$(cat "$work/out/autopkgtest.rc" 2>/dev/null)" 0
echo "     $next: autopkgtest in $(cat "$work/out/autopkgtest.seconds" 2>/dev/null) s"

piuparts_passes() {
    minimal_root "$work/minimal" "$next" >"$work/piuparts.log" 2>&1 &&
        piuparts --existing-chroot="$work/minimal" --keep-sources-list --no-eatmydata --skip-minimize \
            --distribution="$next" --ignore-regex='^/var/cache/debconf/tmp\.ci/$' "$packages"/landscape_*.deb "$packages"/landscape-data_*.deb "$packages"/landscape-server_*.deb >>"$work/piuparts.log" 2>&1
    local status=$?
    grep -E ' (PASS|FAIL|ERROR): ' "$work/piuparts.log" | tail -n 3 | sed 's/^/     piuparts: /'
    [ "$status" -eq 0 ] || tail -n 40 "$work/piuparts.log"
    [ "$status" -eq 0 ]
}
start=$SECONDS
check "$next: piuparts installs, removes and purges them in a minimal root, nothing left" piuparts_passes
echo "     $next: piuparts in $((SECONDS - start)) s"
rm -rf --one-file-system "$work/minimal"

finish
