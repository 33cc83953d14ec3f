#!/usr/bin/env bash
# Output that cannot be written changes nothing: the show lasts its whole
# length and exits 0. An interrupt still ends it at once.
source "$(dirname "$0")/lib.sh"

waits() { grep -v resumed "$1" | grep -c 'nanosleep('; }
run_traced() { # run_traced NAME: traced run with standard output as the caller set it
    strace -o "$1.trace" -e trace=clock_nanosleep,nanosleep \
        -E LD_PRELOAD="$libfaketime" -E FAKETIME='+0 x100' "$landscape" 2>"$1.err"
}

run_traced closed >&-
echo $? >closed.rc
run_traced full >/dev/full
echo $? >full.rc
run_traced gone | head -c 10 >gone.txt
echo "${PIPESTATUS[0]}" >gone.rc

for case in closed full gone; do
    check "$case: exit status 0" equals "$(cat $case.rc)" 0
    check "$case: all 3000 steps" equals "$(waits $case.trace)" 3000
    check "$case: nothing on standard error" is_empty $case.err
done
check "gone: the reader got the first bytes" equals "$(cat gone.txt)" "$(head -c 10 "$expected_show")"

# In real time the show would last five minutes: the interrupt must end it
# long before.
"${interruptible[@]}" "$landscape" >/dev/null &
show=$!
wait_until 60 runs_program $show
kill -INT $show
check "an interrupt ends the show at once" wait_until 30 has_ended $show
has_ended $show || kill -9 $show
wait $show
check "an interrupt ends the show by its signal" equals $? $((128 + 2))

finish
