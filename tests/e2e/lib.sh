# Shared by the end-to-end tests: each sources this, runs the real binary
# and calls `finish` at the end.
set -u
landscape=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
expected_show="$here/../data/show.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# No sound device unless a test sets one up: ALSA reads ~/.asoundrc.
export HOME="$work/home"
mkdir -p "$HOME"
failures=0

check() { # check DESCRIPTION COMMAND...
    if "${@:2}"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        failures=$((failures + 1))
    fi
}

same_as_show() { cmp -s "$expected_show" "$1"; }
is_empty() { [ ! -s "$1" ]; }
equals() { [ "$1" = "$2" ] || { echo "     got '$1', want '$2'"; false; }; }

# Three hundred seconds of show in about three, with no wrapper process in
# between: signals and exit statuses are the show's own.
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -1)
fast() { LD_PRELOAD="$libfaketime" FAKETIME='+0 x100' "$@"; }

# Runs the show at speed on a pseudo-terminal; its output goes to stdout.
on_terminal() { script -qec "$(printf '%q ' "$@")" /dev/null; }

finish() {
    echo "$failures failed"
    [ "$failures" -eq 0 ]
    exit
}
