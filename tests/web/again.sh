#!/bin/sh
# Runs a browser test, and again, up to three runs in all, while it ends
# with status 75: its browser hung before any check failed, a fault of the
# browser that the test named in its output, not of the page (Firefox on a
# starved machine: about one test in four, seen twice in a row once). A
# third hang fails.
"$@"
status=$?
for again in 2 3; do
    [ "$status" -eq 75 ] || break
    echo "     once more ($again of 3), with a new browser"
    "$@"
    status=$?
done
exit "$status"
