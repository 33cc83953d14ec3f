#!/usr/bin/env bash
# One whole show in real time: five minutes and a little, then exit 0.
source "$(dirname "$0")/lib.sh"

start=$(date +%s.%N)
"$landscape" >show.txt 2>show.err
status=$?
seconds=$(echo "$(date +%s.%N) - $start" | bc)
echo "took $seconds s"

check "exit status 0" equals $status 0
check "lasts at least 300 s" [ "$(echo "$seconds >= 300" | bc)" = 1 ]
check "lasts less than 303 s" [ "$(echo "$seconds < 303" | bc)" = 1 ]
check "writes the whole show" same_as_show show.txt
check "nothing on standard error" is_empty show.err

finish
