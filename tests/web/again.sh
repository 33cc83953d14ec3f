#!/bin/sh
# Runs a browser test, and once more where it ended with status 75: its
# browser hung before any check failed, a fault of the browser that the
# test named in its output, not of the page. A second hang fails.
"$@"
status=$?
if [ "$status" -eq 75 ]; then
    echo "     once more, with a new browser"
    "$@"
    status=$?
fi
exit "$status"
