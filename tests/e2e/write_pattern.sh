#!/usr/bin/env bash
# How the show writes (the main thread, which strace follows alone without
# -f): one write per string to a terminal, 4096-byte blocks
# elsewhere, and a 100 ms wait after every step, the last one included.
source "$(dirname "$0")/lib.sh"

traced() { strace -o "$1" -e trace=write,clock_nanosleep,nanosleep -E LD_PRELOAD="$libfaketime" -E FAKETIME='+0 x100' "${@:2}"; }
# The show's own calls: writes to standard output and the step waits.
show_calls() { grep -E 'write\(1,|nanosleep\(' "$1" | grep -v resumed; }
sizes_written() { show_calls "$1" | grep 'write(1,' | sed -E 's/.*= //' | uniq -c | awk '{print $1 "x" $2}' | paste -sd' '; }

on_terminal strace -o terminal.trace -e trace=write,clock_nanosleep,nanosleep \
    -E LD_PRELOAD="$libfaketime" -E FAKETIME='+0 x100' "$landscape" >/dev/null
check "3918 writes to a terminal" equals "$(show_calls terminal.trace | grep -c 'write(1,')" 3918
# Each string is its own write: every piece and banner, none split or merged.
strings=$(show_calls terminal.trace | grep 'write(1,' | sed -E 's/^write\(1, "(.*)", [0-9]+\) += [0-9]+$/\1/' | sort | uniq -c | awk '{print $1}' | sort -n | paste -sd' ')
check "each write to a terminal is one whole string" equals "$strings" "300 618 984 1007 1009"
check "3000 waits on a terminal" equals "$(show_calls terminal.trace | grep -c nanosleep)" 3000
check "the last string is followed by a wait" equals "$(show_calls terminal.trace | tail -1 | grep -c nanosleep)" 1

traced pipe.trace "$landscape" | cat >piped.txt
check "a pipe gets seven 4096-byte blocks, then the rest" equals "$(sizes_written pipe.trace)" "7x4096 1x1125"
check "3000 waits on a pipe" equals "$(show_calls pipe.trace | grep -c nanosleep)" 3000
check "the rest is flushed after the last wait" equals "$(show_calls pipe.trace | tail -1 | sed -E 's/.*= //')" 1125
check "the pipe carries the show" same_as_show piped.txt

finish
