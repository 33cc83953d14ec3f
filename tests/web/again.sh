#!/bin/sh
# Runs a browser test, and again, up to five runs in all, while it ends
# with status 75: its browser hung before any check failed, a fault of the
# browser that the test named in its output, not of the page (Firefox on a
# starved machine: about one run in five, and three in a row once, on
# Debian 12 beside another suite and stress-ng; Chromium that no longer
# answers its DevTools calls). A fifth hang fails.
"$@"
status=$?
for again in 2 3 4 5; do
    [ "$status" -eq 75 ] || break
    echo "     once more ($again of 5), with a new browser"
    "$@"
    status=$?
done
exit "$status"
