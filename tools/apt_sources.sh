#!/usr/bin/env bash
# What a root of another Debian release needs from this machine to reach
# the same mirrors:
#   tools/apt_sources.sh RELEASE FOLDER   this machine's sources files that
#       name its release, each rewritten for RELEASE (bookworm-security
#       becomes trixie-security, and so on) into FOLDER; prints their paths
#   tools/apt_sources.sh --settings       prints the paths of this machine's
#       own apt settings (a proxy, say): the files in apt.conf.d that no
#       package ships
set -euo pipefail
if [ "${1:-}" = --settings ]; then
    for file in /etc/apt/apt.conf.d/*; do
        [ -f "$file" ] && ! dpkg-query -S "$file" >/dev/null 2>&1 && echo "$file"
    done
    exit 0
fi
release=$1
folder=$2
machine=$(. /etc/os-release && echo "$VERSION_CODENAME")
mkdir -p "$folder"
# Unstable (sid) has no -updates, -security or -backports suite: only the
# release's own suite is kept, renamed, from each file. Unstable's and
# testing's Release files expire within a week, and a mirror that is a
# snapshot (snapshot.debian.org, a frozen copy) serves them expired: their
# dates go unchecked. A stable release's never expire.
rewrite() {
    case "$release" in
    sid | unstable)
        if [[ $1 == *.sources ]]; then
            awk -v machine="$machine" -v release="$release" 'BEGIN { RS = ""; ORS = "\n\n" }
                { for (i = 1; i <= NF; i++) if ($i == machine) {
                    sub(/Suites:[^\n]*/, "Suites: " release "\nCheck-Valid-Until: no"); print; next } }' "$1"
        else
            grep -E "^[^#]*[[:space:]]$machine[[:space:]]" "$1" |
                sed -E "s/[[:space:]]$machine[[:space:]]/ $release /; s/^deb(-src)? /&[check-valid-until=no] /"
        fi
        ;;
    forky | testing)
        if [[ $1 == *.sources ]]; then
            sed "s/\\<$machine\\>/$release/g; s/^Suites:.*/&\nCheck-Valid-Until: no/" "$1"
        else
            sed "s/\\<$machine\\>/$release/g; s/^deb\(-src\)\? /&[check-valid-until=no] /" "$1"
        fi
        ;;
    *) sed "s/\\<$machine\\>/$release/g" "$1" ;;
    esac
}
found=0
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -q "^[^#]*\\<$machine\\>" "$file" || continue
    rewrite "$file" >"$folder/$(basename "$file")"
    [ -s "$folder/$(basename "$file")" ] || { rm "$folder/$(basename "$file")"; continue; }
    echo "$folder/$(basename "$file")"
    found=1
done
[ "$found" -eq 1 ] || { echo "no Debian sources on this machine to derive $release's from" >&2; exit 1; }
