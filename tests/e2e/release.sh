#!/usr/bin/env bash
# The release folder as users get it: served over 127.0.0.1 as any static
# web host serves it, and used with their own tools in minimal roots that
# mmdebstrap makes of this machine's Debian release (nothing else in them):
# - the install page's commands, taken from the page as a browser shows
#   it, pasted by a user with sudo under umask 077; apt installs landscape,
#   which plays the whole show; the arm64 and armhf packages resolve;
#   landscape-server installs from it and streams the show to curl;
# - a newer release (the next Debian revision, built here and signed with
#   the same key), tampered with in five ways: each is refused, and nothing
#   is installed or changed; then the genuine one, and apt-get upgrade
#   moves to it;
# - on Debian 13, a Debian 12 root with the program from the bookworm
#   suite, switched to trixie: apt full-upgrade installs Debian 13's build,
#   which plays;
# - the page's removal commands, pasted line by line into a shell that
#   reads them from its standard input: no landscape package is left, nor
#   the sources, nor any package that came with them;
# - Debian testing (forky) and unstable (sid): the same commands install
#   Debian 13's build, which plays the whole show, and the removal commands,
#   pasted as one block, remove it all; on an i386 system and on one that
#   is not Debian they refuse, say what to use instead, and write nothing;
# - served through the nginx site of docs/release.md as written: its
#   headers (types, brotli, ranges, caching), and apt installs through it;
#   the rest of the test's apt use goes through it too;
# - a change of keys as docs/release.md has it: a release signed by both
#   keys, then by the new one alone; apt follows, and every file's date
#   moves on with the new key;
# - the release made again from the same packages, under another umask,
#   time zone and locale, is the same folder, byte for byte and date for
#   date; a release that cannot be made (an unusable key, a failure while
#   building) leaves the previous one as it was.
#   usage: release.sh LANDSCAPE WAVETOOL RELEASE-FOLDER GNUPGHOME SOURCE-FOLDER
#   (as root: it makes roots; GNUPGHOME holds the release's throwaway key)
source "$(dirname "$0")/lib.sh"
release=${files[0]}
export GNUPGHOME=${files[1]}
source_dir=${files[2]}
build=$source_dir/build

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: making roots needs root"
    exit 77
fi
this_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
arch=$(dpkg --print-architecture)
version_of() { dpkg-deb -f "$(ls "$1"/landscape_*_"$arch".deb)" Version; }
first_version=$(version_of "$build/debian")

# The site, served: site/debian is the repository apt sees, swapped for
# each case.
mkdir "$work/site"
cp -a "$release"/. "$work/site/"
serve_folder "$work/site"
echo "     the release served at $address"

# The install page's blocks of commands (its Debian commands, its removal
# commands), as a browser renders them (the page fills in its own address).
page_block() { # page_block ID [ADDRESS]: the text of the page's element ID
    chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=5000 --dump-dom "${2:-$address}install.html" \
        2>/dev/null | node -e '
            const html = require("fs").readFileSync(0, "utf8");
            const block = html.match(new RegExp(`<pre[^>]* id="${process.argv[1]}"[^>]*>([\\s\\S]*?)</pre>`));
            if (!block) process.exit(1);
            const entities = { lt: "<", gt: ">", amp: "&", quot: "\"", "#39": "'"'"'", nbsp: " " };
            process.stdout.write(block[1].replace(/<[^>]*>/g, "").replace(/&(lt|gt|amp|quot|#39|nbsp);/g,
                (_, name) => entities[name]) + "\n");' "$1"
}
page_commands() { page_block debian-commands "$@"; } # page_commands [ADDRESS]
commands_from_page() { page_commands >"$work/commands.sh" && grep -q "${address}debian" "$work/commands.sh"; }
check "the install page shows the commands for Debian, with its own address" commands_from_page
sed 's/^/     | /' "$work/commands.sh"

# A minimal root of this release, and the show's libfaketime in it (the
# same release: the same C library) to play the whole show at speed.
minimal_root "$work/root" >"$work/root.log" 2>&1 || { tail -n 20 "$work/root.log"; exit 1; }
cleanups+=("rm -rf --one-file-system '$work/root'")
speed_up_in() { cp "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/faketime/libfaketime.so.1" "$1/"; }
speed_up_in "$work/root"

# A user with sudo, as a fresh desktop install makes one, and a strict umask.
in_root "$work/root" sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends sudo &&
    useradd -m -s /bin/bash visitor && echo "visitor ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/visitor' \
    >"$work/sudo.log" 2>&1 || { tail -n 20 "$work/sudo.log"; exit 1; }
cp "$work/commands.sh" "$work/root/home/visitor/commands.sh"
packages_in() { in_root "$1" dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Abbrev}\n' | sort; }
packages_in "$work/root" >"$work/packages-before.txt"
# pasted ROOT USER: the commands as USER types them into a shell; how long
# they took and what apt fetched.
pasted() {
    local start=$SECONDS
    in_root "$1" su - "$2" -c 'umask 077 && bash -e commands.sh' >"$work/pasted.log" 2>&1 ||
        { tail -n 30 "$work/pasted.log"; return 1; }
    echo "     installed in $((SECONDS - start)) s; apt: $(grep '^Fetched' "$work/pasted.log" | paste -sd' ')"
}
check "pasted by a user with sudo under umask 077: they install landscape" pasted "$work/root" visitor
check "landscape.sources is deb822, readable by all, the key in Signed-By" in_root "$work/root" sh -c '
    file=/etc/apt/sources.list.d/landscape.sources
    [ "$(stat -c %a $file)" = 644 ] && grep -q "^Types: deb$" $file && grep -q "^Suites: '"$this_release"'$" $file &&
        grep -q "^Signed-By:$" $file && grep -q "^ -----BEGIN PGP PUBLIC KEY BLOCK-----$" $file'
check "no key was added to apt's trusted keys" in_root "$work/root" sh -c '! ls /etc/apt/trusted.gpg /etc/apt/trusted.gpg.d/*landscape* 2>/dev/null'

installed_version() { in_root "$work/root" dpkg-query -W -f='${Version}' landscape 2>/dev/null; }
check "the installed landscape is the release's ($first_version)" equals "$(installed_version)" "$first_version"
# Software centres show the screenshot the installed metainfo names: the
# release folder has it there.
screenshot_served() {
    local homepage url
    homepage=$(in_root "$work/root" dpkg-query -W -f='${Homepage}' landscape)
    url=$(sed -n 's,^ *<image>\(.*\)</image>$,\1,p' "$work/root"/usr/share/metainfo/*.metainfo.xml)
    [ -n "$homepage" ] && [ "${url#"$homepage"}" != "$url" ] &&
        curl -fsS -o "$work/screenshot.png" "$address${url#"$homepage"}" && cmp -s "$work/screenshot.png" "$source_dir/docs/screenshot.png"
}
check "the metainfo's screenshot is in the release folder, at its address there" screenshot_served
plays_whole_show() { # plays_whole_show ROOT USER
    in_root "$1" su - "$2" -c 'cd /tmp && status=0 && LD_PRELOAD=/libfaketime.so.1 FAKETIME="+0 x100" \
        /usr/games/landscape >show.txt 2>stderr.txt || status=$?; echo $status >status.txt'
    same_as_show "$1/tmp/show.txt" && equals "$(cat "$1/tmp/status.txt")" 0 && is_empty "$1/tmp/stderr.txt"
}
check "/usr/games/landscape plays the whole show: its bytes, exit 0, nothing on stderr" \
    plays_whole_show "$work/root" visitor

arm_packages_resolve() {
    in_root "$work/root" sh -c 'dpkg --add-architecture arm64 && dpkg --add-architecture armhf &&
        apt-get update -q >/dev/null && apt-get install -s -q landscape:arm64 >/tmp/arm64.txt &&
        apt-get install -s -q landscape:armhf >/tmp/armhf.txt' || return 1
    for arm in arm64 armhf; do
        grep -q "^Inst landscape:$arm " "$work/root/tmp/$arm.txt" || return 1
        echo "     landscape:$arm resolves: $(grep -c '^Inst ' "$work/root/tmp/$arm.txt") packages to install"
    done
}
check "the arm64 and armhf packages resolve from the repository" arm_packages_resolve

# The nginx site of docs/release.md as written (on 127.0.0.1, a port and
# the site's folder of the test's own), in a main configuration that loads
# Debian's brotli module, as Debian's own does.
site_configuration() { awk '$0 == "```nginx" { on = 1; next } on && /^```/ { exit } on' "$source_dir/docs/release.md"; }
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$work/nginx"
{
    echo "load_module /usr/share/nginx/modules/ngx_http_brotli_static_module.so;"
    echo "user root; daemon off; pid $work/nginx/pid; error_log $work/nginx/errors;"
    echo "events {}"
    echo "http { access_log off; client_body_temp_path $work/nginx; proxy_temp_path $work/nginx;"
    site_configuration | sed -e "s/listen 80;/listen 127.0.0.1:$nginx_port;/" -e '/listen \[::\]:80;/d' \
        -e "s|root /srv/landscape;|root $work/site;|"
    echo "}"
} >"$work/nginx/nginx.conf"
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
cleanups+=("kill $! 2>/dev/null")
nginx_address=http://127.0.0.1:$nginx_port/
on_failure="cat $work/nginx/errors" check "nginx starts with the site of docs/release.md" \
    wait_until 60 curl -fso /dev/null "${nginx_address}install.html"
# Each case: a path, the request's own headers, and what the response says.
a_deb=$(cd "$work/site" && ls debian/pool/main/l/landscape/landscape_*_"$arch".deb | head -n 1)
packages=debian/dists/$this_release/main/binary-$arch/Packages
headers_cases=(
    "landscape.wasm||^Content-Type: application/wasm"
    "manifest.webmanifest||^Content-Type: application/manifest\+json"
    "landscape.js|Accept-Encoding: gzip, br|^Content-Encoding: br"
    "s.mp3|Range: bytes=0-20479|^HTTP/1.1 206 .*^Content-Length: 20480"
    "||^Cache-Control: no-cache"
    "install.html||^Cache-Control: no-cache"
    "debian/dists/$this_release/InRelease||^Cache-Control: no-cache"
    "debian/dists/$this_release/Release||^Cache-Control: no-cache"
    "$packages||^Cache-Control: no-cache"
    "$a_deb||^Cache-Control: max-age=31536000, immutable"
)
answers() { # answers PATH|HEADER|PATTERN: the response's headers match PATTERN
    local path header pattern
    IFS='|' read -r path header pattern <<<"$1"
    curl -fsS -o /dev/null -D - ${header:+-H "$header"} "$nginx_address$path" | tr -d '\r' |
        grep -Pzq "(?sm)$pattern" || { echo "     $path: $(curl -sS -o /dev/null -D - ${header:+-H "$header"} "$nginx_address$path" | tr '\r\n' '  ')"; false; }
}
for case in "${headers_cases[@]}"; do
    IFS='|' read -r path header pattern <<<"$case"
    check "nginx: /$path${header:+ ($header)}: $pattern" answers "$case"
done
# apt through it, from here on: the same sources file, the site's address.
through_nginx() {
    in_root "$work/root" sh -c "sed -i 's|$address|$nginx_address|' /etc/apt/sources.list.d/landscape.sources &&
        apt-get update -q && apt-get install -y -q --reinstall landscape landscape-data" >"$work/nginx.log" 2>&1 ||
        { tail -n 20 "$work/nginx.log"; return 1; }
    ! grep -E '^(E|W): ' "$work/nginx.log" && grep -q "$nginx_address" "$work/nginx.log"
}
check "through nginx, apt installs landscape again from the release" through_nginx

# landscape-server from the same repository: installed, it starts nothing;
# started as root in the root (on loopback, its clock ten times fast), it
# becomes nobody and streams the whole show to curl outside.
server_installs() {
    in_root "$work/root" sh -c 'apt-get install -y -q --no-install-recommends landscape-server' \
        >"$work/server-install.log" 2>&1 || { tail -n 20 "$work/server-install.log"; return 1; }
}
check "apt installs landscape-server from the repository" server_installs
# descends_from PID ANCESTOR: PID is ANCESTOR or one of its descendants.
descends_from() {
    local pid=$1
    while [ "$pid" -gt 1 ]; do
        [ "$pid" = "$2" ] && return
        pid=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f2)
        [ -n "$pid" ] || return
    done
    false
}
server_streams() {
    in_root "$work/root" sh -c 'LD_PRELOAD=/libfaketime.so.1 FAKETIME="+0 x10" \
        exec /usr/sbin/landscape-server --listen 127.0.0.1:0' 2>"$work/server.log" &
    local server=$! port
    wait_until 60 grep -q '^serving' "$work/server.log" || return 1
    port=$(sed -n 's/^listening on 127[.]0[.]0[.]1:\([0-9]*\)$/\1/p' "$work/server.log")
    curl -sSN "http://127.0.0.1:$port/" >"$work/server-show.txt"
    # The server itself, behind unshare and pivot_root: the root's own
    # program, among the processes this one started.
    local process
    for process in /proc/[0-9]*; do
        [[ $(readlink "$process/exe") == */usr/sbin/landscape-server ]] &&
            descends_from "${process#/proc/}" "$server" && kill -TERM "${process#/proc/}"
    done
    wait $server
    same_as_show "$work/server-show.txt" && grep -q '^show for 127.0.0.1 ' "$work/server.log"
}
check "the installed landscape-server streams the whole show" server_streams

# The next release: the next Debian revision of this commit, built here for
# this machine alone, signed with the same key.
git -c init.defaultBranch=main clone -q "$source_dir" "$work/next"
changelog=$work/next/debian/changelog
{
    printf 'landscape (%s) unstable; urgency=medium\n\n  * The next release.\n\n' "${first_version%%~*}.1"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" "$(LC_ALL=C date -u -R)"
    cat "$changelog"
} >"$changelog.new"
mv "$changelog.new" "$changelog"
DEB_BUILD_OPTIONS=nocheck "$work/next/tools/debian_packages.sh" "$work/next/build/debian" "$arch" >"$work/next.log" 2>&1 &&
    SOURCE_DATE_EPOCH=$(date +%s) "$work/next/tools/release.sh" "$work/next/release" "$build/web" \
        "$work/next/build/debian" -- "$release"/windows/*.zip >>"$work/next.log" 2>&1 ||
    { tail -n 30 "$work/next.log"; exit 1; }
next_version=$(version_of "$work/next/build/debian")
check "the next release's version sorts above ($next_version)" dpkg --compare-versions "$next_version" gt "$first_version"

# serve_repository FOLDER: what apt finds at the repository's address now,
# dated now, as an upload to a web host is (apt asks only for what has
# changed since its last look).
serve_repository() {
    rm -rf "$work/site/debian" && cp -r "$1" "$work/site/debian" && find "$work/site/debian" -exec touch {} +
}
new_key() { # new_key HOME ALGORITHM [NAME]: a throwaway key in HOME
    mkdir -p -m 700 "$1"
    GNUPGHOME=$1 gpg --batch --quiet --passphrase '' --quick-gen-key "${3:-$2} <${3:-$2}@example.invalid>" "$2" sign never 2>/dev/null
}
# A throwaway key of another publisher.
export other_key=$work/other-key
new_key "$other_key" ed25519 "someone else"
cleanups+=("GNUPGHOME='$other_key' gpgconf --kill all")

# Each way of tampering with the next release, as a command run in a copy
# of its repository.
suite=dists/$this_release
declare -A tamper=(
    ["InRelease edited"]="sed -i 's/^Label: landscape\$/Label: landscapf/' $suite/InRelease"
    ["a Packages index edited"]="for index in $suite/main/binary-$arch/Packages; do
        sed -i 's/^Description: .*/Description: tampered/' \$index && gzip -9nc \$index >\$index.gz; done"
    ["a package altered"]="printf x | dd of=\$(ls pool/main/l/landscape/landscape_*_$arch.deb) bs=1 seek=2000 conv=notrunc status=none"
    ["signed by another key"]="rm $suite/InRelease $suite/Release.gpg &&
        GNUPGHOME=$other_key gpg --batch --quiet --clearsign -o $suite/InRelease $suite/Release &&
        GNUPGHOME=$other_key gpg --batch --quiet --armor --detach-sign -o $suite/Release.gpg $suite/Release"
    ["unsigned"]="rm $suite/InRelease $suite/Release.gpg"
)
lists() { cat "$work/root"/var/lib/apt/lists/127.0.0.1* 2>/dev/null | sha256sum; }
# refused CASE: apt says what is wrong and takes nothing of the tampered
# repository; its lists stay as they were, unless the indexes are genuine (a
# package altered). For a repository it has used, apt warns and keeps the
# lists it has, and exits 0.
refused() {
    rm -rf "$work/tampered" && cp -a "$work/next/release/debian" "$work/tampered"
    (cd "$work/tampered" && eval "${tamper[$1]}") || return 1
    serve_repository "$work/tampered"
    local before status=0
    before=$(lists)
    in_root "$work/root" sh -c 'apt-get update -q && apt-get upgrade -y -q' >"$work/apt.log" 2>&1 || status=$?
    echo "     apt (exit $status): $(grep -m 2 -E '^(E|W): ' "$work/apt.log" | cut -c 1-240 | paste -sd' ')"
    grep -qE '^(E|W): ' "$work/apt.log" && equals "$(installed_version)" "$first_version" &&
        { [ "$1" = "a package altered" ] || equals "$(lists)" "$before"; } &&
        ! ls "$work/root"/var/cache/apt/archives/landscape_"$next_version"* 2>/dev/null
}
# The package last: its indexes are genuine, and apt keeps them.
for case in "InRelease edited" "a Packages index edited" "signed by another key" "unsigned" "a package altered"; do
    check "$case: refused, nothing installed or changed" refused "$case"
done

serve_repository "$work/next/release/debian"
check "the genuine next release: apt-get update && apt-get upgrade moves to it" \
    in_root "$work/root" sh -c 'apt-get update -q && apt-get upgrade -y -q' >"$work/apt.log" 2>&1
check "landscape $next_version installed" equals "$(installed_version)" "$next_version"

# A change of keys, as docs/release.md has it, on the release's own
# packages: a new key beside the old one in a GnuPG home of its own.
# release_signed FOLDER NAME=VALUE...: the release, made with those settings.
folders=("$build/debian")
for folder in "$build"/debian-*/; do folders+=("${folder%/}"); done
release_signed() {
    env "${@:2}" "$source_dir/tools/release.sh" "$1" "$build/web" "${folders[@]}" -- "$release"/windows/*.zip \
        >"$work/signed.log" 2>&1 || { tail -n 20 "$work/signed.log"; return 1; }
}
changing=$work/changing-keys
old_fingerprint=$("$source_dir/tools/release.sh" --check-key)
mkdir -m 700 "$changing"
gpg --batch --quiet --pinentry-mode loopback --passphrase '' --export-secret-keys "$old_fingerprint" |
    GNUPGHOME=$changing gpg --batch --quiet --import 2>/dev/null
new_key "$changing" ed25519 "the new key"
cleanups+=("GNUPGHOME='$changing' gpgconf --kill all")
new_fingerprint=$(GNUPGHOME=$changing gpg --batch --with-colons --list-secret-keys 2>/dev/null |
    awk -F: '$1 == "fpr" && previous == "sec" {print $10} {previous = $1}' | grep -vxF "$old_fingerprint")
# serve_release FOLDER: the whole folder uploaded as it is, with its dates.
serve_release() { rm -rf "$work/site" && cp -a "$1" "$work/site"; }
# apt_follows: apt takes the site's repository, with no error or warning.
apt_follows() {
    in_root "$work/root" sh -c 'apt-get update -q' >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; return 1; }
    ! grep -E '^(E|W): ' "$work/apt.log"
}
check "a release signed by the new key and the old one" release_signed "$work/both" GNUPGHOME="$changing" \
    LANDSCAPE_SIGNING_KEY="$new_fingerprint" LANDSCAPE_PREVIOUS_KEY="$old_fingerprint"
check "both keys: its public key holds both" equals "$(gpg --batch --show-keys --with-colons "$work/both/landscape.asc" |
    awk -F: '$1 == "fpr" && previous == "pub" {print $10} {previous = $1}' | sort | paste -sd' ')" \
    "$(printf '%s\n' "$old_fingerprint" "$new_fingerprint" | sort | paste -sd' ')"
etag() { curl -sSI "${nginx_address}install.html" | tr -d '\r' | grep -i '^ETag:'; }
old_etag=$(etag)
serve_release "$work/both"
check "both keys: apt with the old key alone in Signed-By takes it" apt_follows
# dated_after OLD NEW: every file of NEW dated after every file of OLD.
dated_after() {
    [ "$(find "$2" -printf '%Ts\n' | sort -n | head -n 1)" -gt "$(find "$1" -printf '%Ts\n' | sort -n | tail -n 1)" ]
}
check "both keys: every file dated after the old key's release" dated_after "$release" "$work/both"
check "both keys: nginx's ETag of the install page changes ($old_etag)" test "$(etag)" != "$old_etag"
cp "$work/root/etc/apt/sources.list.d/landscape.sources" "$work/old-key.sources"
pasted_again() {
    page_commands "$nginx_address" >"$work/root/root/commands.sh" &&
        in_root "$work/root" sh -c 'cd /root && bash -e commands.sh' >"$work/pasted.log" 2>&1 ||
        { tail -n 20 "$work/pasted.log"; return 1; }
}
check "both keys: the install page's commands, pasted again, succeed" pasted_again
check "the new key alone, a release later" release_signed "$work/new" GNUPGHOME="$changing" \
    LANDSCAPE_SIGNING_KEY="$new_fingerprint" SOURCE_DATE_EPOCH="$(date +%s)"
serve_release "$work/new"
check "the new key alone: apt with the pasted-again Signed-By takes it" apt_follows
# A user who did not paste them again: apt warns (the old key alone).
kept_old_key() {
    cp "$work/old-key.sources" "$work/root/etc/apt/sources.list.d/landscape.sources"
    ! apt_follows >/dev/null && echo "     apt: $(grep -m 1 -E '^(E|W): ' "$work/apt.log" | cut -c 1-200)"
}
check "the new key alone: apt with the old key alone in Signed-By refuses it" kept_old_key

# The removal commands as the page shows them; as root, without sudo.
page_block debian-remove >"$work/remove.sh"
sed 's/^sudo //' "$work/remove.sh" >"$work/remove-as-root.sh"
sed 's/^/     | /' "$work/remove.sh"
# removed ROOT: no landscape package in any state, no landscape.sources, and
# every package the root had before the install as it was, and no other.
removed() {
    ! packages_in "$1" | grep '^landscape' && [ ! -e "$1/etc/apt/sources.list.d/landscape.sources" ] &&
        diff "$work/packages-before.txt" <(packages_in "$1")
}
line_by_line() { in_root "$work/root" su - visitor -c 'umask 077 && bash -s' <"$work/remove.sh" >"$work/remove.log" 2>&1; }
check "removal pasted line by line by a user with sudo (bash -s): it runs through" line_by_line
on_failure="tail -n 20 $work/remove.log" check "nothing of landscape is left, nor what came with it" removed "$work/root"
serve_repository "$release/debian"
rm -rf --one-file-system "$work/root"

# From Debian 12 to 13: the bookworm suite's build, then trixie's.
if [ "$this_release" = trixie ]; then
    minimal_root "$work/old" bookworm >"$work/old.log" 2>&1 || { tail -n 20 "$work/old.log"; exit 1; }
    cleanups+=("rm -rf --one-file-system '$work/old'")
    cp "$work/commands.sh" "$work/old/root/commands.sh"
    check "Debian 12: pasted as root, the commands install the bookworm suite's build" pasted "$work/old" root
    check "Debian 12: its build (~deb12)" grep -q '~deb12' <(in_root "$work/old" dpkg-query -W -f='${Version}' landscape)
    upgraded() {
        in_root "$work/old" sh -c 'sed -i "s/\\<bookworm\\>/trixie/g" $(ls /etc/apt/sources.list /etc/apt/sources.list.d/*) &&
            apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get full-upgrade -y -q \
                -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold' >"$work/upgrade.log" 2>&1 ||
            { tail -n 30 "$work/upgrade.log"; false; }
    }
    check "switched to Debian 13 and the trixie suite, apt full-upgrade succeeds" upgraded
    check "Debian 13's build is installed ($first_version)" \
        equals "$(in_root "$work/old" dpkg-query -W -f='${Version}' landscape)" "$first_version"
    speed_up_in "$work/old"
    check "and plays the whole show" plays_whole_show "$work/old" root
    rm -rf --one-file-system "$work/old"
else
    echo "     the upgrade from Debian 12 to 13 is proven on Debian 13"
fi

# Debian testing and unstable: Debian 13's build. First, in the forky
# root, systems the commands refuse: its os-release another
# distribution's, then its dpkg an i386 one's.
# refuses ROOT: the commands fail, say where to play the show and where its
# source is, and leave apt's sources and lists as they were.
refuses() {
    ! in_root "$1" su - root -c 'bash -e commands.sh' >"$work/refused.log" 2>&1 &&
        grep -qxF "Play it in a browser: $address" "$work/refused.log" && grep -qF "${address}source/" "$work/refused.log" &&
        [ ! -e "$1/etc/apt/sources.list.d/landscape.sources" ] && ! ls "$1"/var/lib/apt/lists/127.0.0.1* 2>/dev/null &&
        echo "     $(head -n 1 "$work/refused.log")"
}
trixie_build=$build/debian
[ "$this_release" = trixie ] || trixie_build=$build/debian-trixie
trixie_version=$(version_of "$trixie_build")
for next in forky sid; do
    minimal_root "$work/$next" "$next" >"$work/$next.log" 2>&1 || { tail -n 20 "$work/$next.log"; exit 1; }
    cleanups+=("rm -rf --one-file-system '$work/$next'")
    cp "$work/commands.sh" "$work/$next/root/commands.sh"
    if [ "$next" = forky ]; then
        mv "$work/$next/etc/os-release" "$work/os-release"
        printf '%s\n' 'PRETTY_NAME="Ubuntu 24.04 LTS"' 'ID=ubuntu' 'ID_LIKE=debian' 'VERSION_ID="24.04"' \
            'VERSION_CODENAME=noble' >"$work/$next/etc/os-release"
        on_failure="cat $work/refused.log" check "another distribution: refused, nothing written" refuses "$work/$next"
        mv "$work/os-release" "$work/$next/etc/os-release"
        printf '%s\n' '#!/bin/sh' '[ "$1" != --print-architecture ] || { echo i386; exit; }' 'exec /usr/bin/dpkg "$@"' \
            >"$work/$next/usr/local/bin/dpkg"
        chmod 755 "$work/$next/usr/local/bin/dpkg"
        on_failure="cat $work/refused.log" check "Debian on i386: refused, nothing written" refuses "$work/$next"
        rm "$work/$next/usr/local/bin/dpkg"
    fi
    packages_in "$work/$next" >"$work/packages-before.txt"
    check "$next: pasted as root, the commands install Debian 13's build" pasted "$work/$next" root
    check "$next: from the trixie suite ($trixie_version)" \
        equals "$(grep '^Suites:' "$work/$next/etc/apt/sources.list.d/landscape.sources") $(in_root "$work/$next" \
            dpkg-query -W -f='${Version}' landscape)" "Suites: trixie $trixie_version"
    # The root's own libfaketime, of its own C library.
    in_root "$work/$next" sh -c 'apt-get install -y -q --no-install-recommends faketime >/dev/null 2>&1 &&
        cp /usr/lib/*/faketime/libfaketime.so.1 /'
    check "$next: and plays the whole show" plays_whole_show "$work/$next" root
    in_root "$work/$next" sh -c 'apt-get purge -y -q faketime libfaketime >/dev/null 2>&1; apt-get autoremove -y -q >/dev/null 2>&1'
    as_block() { in_root "$work/$next" bash -c "$(cat "$work/remove-as-root.sh")" >"$work/remove.log" 2>&1; }
    check "$next: removal pasted as one block, as root: it runs through" as_block
    on_failure="tail -n 20 $work/remove.log" check "$next: nothing of landscape is left, nor what came with it" \
        removed "$work/$next"
    rm -rf --one-file-system "$work/$next"
done

# No release without a key apt accepts and this machine can use, nor from a
# build that fails: each says why and leaves the previous release as it
# was, with nothing beside it. The passphrase's case has no terminal, no
# agent holding it and no display to ask on.
keys=$work/keys
new_key "$keys/two" ed25519 && new_key "$keys/two" ed25519 second
new_key "$keys/rsa" rsa3072
mkdir -m 700 "$keys/passphrase" "$keys/none" "$keys/no-gpg"
GNUPGHOME=$keys/passphrase gpg --batch --quiet --pinentry-mode loopback --passphrase 'a secret' \
    --quick-gen-key 'with a passphrase <passphrase@example.invalid>' ed25519 sign never 2>/dev/null
GNUPGHOME=$keys/passphrase gpgconf --kill all
for program in env bash dirname; do ln -s "$(command -v $program)" "$keys/no-gpg/"; done
cleanups+=("for home in '$keys'/*; do GNUPGHOME=\$home gpgconf --kill all 2>/dev/null; done")
# Each case: its settings, and what the refusal names.
declare -A unusable=(
    ["no gpg"]="PATH=$keys/no-gpg|no gpg"
    ["no key"]="GNUPGHOME=$keys/none|no key given"
    ["two keys, none named"]="GNUPGHOME=$keys/two|several secret keys"
    ["a key named that is not there"]="LANDSCAPE_SIGNING_KEY=0123456789ABCDEF0123456789ABCDEF01234567|no secret key with that fingerprint"
    ["an RSA key"]="GNUPGHOME=$keys/rsa|not an ed25519 key"
    ["a key with a passphrase"]="GNUPGHOME=$keys/passphrase|cannot sign here"
    ["a Windows archive missing"]="RELEASE_ARCHIVE=$work/no-such.zip|no-such[.]zip"
)
mkdir "$work/published"
cp -a "$release" "$work/published/release"
published() { (cd "$work/published" && find . -mindepth 1 -printf '%p %Ts %s\n' | sort && find . -type f -exec sha256sum {} + | sort) | sha256sum; }
published_before=$(published)
keeps_previous() { # keeps_previous CASE
    local settings=${unusable[$1]%|*} cause=${unusable[$1]#*|} archives=("$release"/windows/*.zip)
    if [[ $settings == RELEASE_ARCHIVE=* ]]; then
        archives=("${settings#*=}")
        settings=
    fi
    ! timeout 300 setsid --wait env -u DISPLAY -u WAYLAND_DISPLAY -u GPG_TTY $settings \
        "$source_dir/tools/release.sh" "$work/published/release" "$build/web" "$build/debian" -- "${archives[@]}" \
        </dev/null >"$work/refused.log" 2>&1 || return 1
    echo "     $(tail -n 1 "$work/refused.log")"
    grep -q "$cause" "$work/refused.log" && equals "$(published)" "$published_before"
}
for case in "no gpg" "no key" "two keys, none named" "a key named that is not there" "an RSA key" \
    "a key with a passphrase" "a Windows archive missing"; do
    check "$case: refused, the previous release as it was" keeps_previous "$case"
done

# The same packages and key, another umask, time zone and locale: the same
# folder.
(umask 077 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 "$source_dir/tools/release.sh" "$work/again" \
    "$build/web" "${folders[@]}" -- "$release"/windows/*.zip) >"$work/again.log" 2>&1 ||
    { tail -n 20 "$work/again.log"; exit 1; }
dates() { (cd "$1" && find . -printf '%p %Ts\n' | sort); }
check "the release made again is the same folder, byte for byte" diff -r "$release" "$work/again"
check "and date for date" equals "$(dates "$work/again" | sha256sum)" "$(dates "$release" | sha256sum)"
echo "     the release folder: $(find "$release" -type f | wc -l) files, $(du -sb "$release" | cut -f1) bytes"

finish
