#!/usr/bin/env bash
# One whole show in real time: five minutes and a little, then exit 0. Beside
# it runs the floor, the same writes and sleeps and nothing else: however busy
# the machine, the show keeps up with it.
#   usage: real_time.sh LANDSCAPE WAVETOOL FLOOR
source "$(dirname "$0")/lib.sh"
floor=${files[0]}

timed floor "$floor" &
timed show "$landscape"
wait
echo "took $(cat show.seconds) s, the floor $(cat floor.seconds) s"

check "exit status 0" equals "$(cat show.rc)" 0
check "lasts at least 300 s" at_least "$(cat show.seconds)" 300
# Each of the 3000 sleeps oversleeps by chance, the show's and the floor's
# alike but not by the same amount, and on a busy machine the show's more
# (its system calls are the same sleeps and fewer writes): on two cores
# beside other suites and stress-ng the floor overslept 2.5 s in all and the
# show 4.0 s, and at a load of 30 the floor 19.4 s and the show 43.1 s. So
# the show may oversleep three times what the floor did, and a second: a
# show that lags keeps lagging at every step, on an idle machine too, where
# the floor oversleeps a few tenths of a second.
allowed=$(echo "300 + 1 + 3 * ($(cat floor.seconds) - 300)" | bc -l)
check "keeps up with the floor" below "$(cat show.seconds)" "$allowed"
check "writes the whole show" same_as_show show.txt
check "nothing on standard error" is_empty show.err

finish
