#!/usr/bin/env bash
# The upstream tarball as the release folder publishes it, for uscan
# (debian/watch) and for anyone building from source: the orig tarball of
# the Debian source packages, the same tar, compressed with xz, as
# FOLDER/landscape-VERSION.tar.xz, and FOLDER/index.html linking every
# tarball there (a static host lists no folder). Its signature,
# landscape-VERSION.tar.xz.asc, is the caller's to make.
#   usage: tools/upstream_tarball.sh ORIG-TARBALL FOLDER   (prints the tarball's path)
set -euo pipefail
orig=$1
folder=$2
name=$(basename "$orig" .orig.tar.gz)
tarball=$folder/${name/_/-}.tar.xz
mkdir -p "$folder"
# One thread: the same bytes on every machine.
gzip -dc "$orig" | xz -9 -T1 -c >"$tarball"
{
    echo '<!DOCTYPE html>'
    echo '<html lang="en"><head><meta charset="utf-8"><title>landscape: source</title></head><body><ul>'
    for file in "$folder"/landscape-*.tar.xz; do
        file=$(basename "$file")
        echo "<li><a href=\"$file\">$file</a> (<a href=\"$file.asc\">signature</a>)</li>"
    done
    echo '</ul></body></html>'
} >"$folder/index.html"
echo "$tarball"
