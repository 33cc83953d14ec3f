#!/usr/bin/env bash
# The files of SOURCE-FOLDER's checkout that git tracks and that exist, each
# followed by a NUL, relative to SOURCE-FOLDER; outside a checkout (its
# tracked files alone, as a build root gets them), all the files of the
# folders named.
#   usage: tools/tracked_files.sh SOURCE-FOLDER [PATHSPEC...]
set -euo pipefail
source_dir=$1
shift
if [ ! -e "$source_dir/.git" ]; then
    cd "$source_dir" && exec find "$@" -type f -print0
fi
git -C "$source_dir" ls-files -z -- "$@" | while IFS= read -r -d '' file; do
    [ -e "$source_dir/$file" ] && printf '%s\0' "$file"
done
