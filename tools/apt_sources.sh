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
found=0
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -q "^[^#]*\\<$machine\\>" "$file" || continue
    sed "s/\\<$machine\\>/$release/g" "$file" >"$folder/$(basename "$file")"
    echo "$folder/$(basename "$file")"
    found=1
done
[ "$found" -eq 1 ] || { echo "no Debian sources on this machine to derive $release's from" >&2; exit 1; }
