# Shared by the end-to-end tests: each sources this, runs the real binary
# and calls `finish` at the end.
#   usage: TEST.sh LANDSCAPE WAVETOOL [FILE...]
set -u
# Further files a test takes, as absolute paths.
files=()
for file in "${@:3}"; do files+=("$(realpath "$file")"); done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
expected_show="$here/../data/show.txt"
wavetool=$(realpath "$2")
work=$(mktemp -d)
cleanups=()
trap 'for c in "${cleanups[@]}"; do eval "$c"; done; rm -rf "$work"' EXIT
# A copy of its own, so that no sound beside the built program is found.
mkdir -p "$work/bin"
cp "$1" "$work/bin/landscape"
landscape="$work/bin/landscape"
mkdir "$work/show"
cd "$work/show"
# No sound device unless a test sets one up: ALSA reads ~/.asoundrc, and
# reaches a PulseAudio server only through XDG_RUNTIME_DIR, here empty.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/no-server"
failures=0

# [on_failure=DIAGNOSIS] check DESCRIPTION COMMAND...: on failure, the output
# of the command DIAGNOSIS follows, to tell why.
check() {
    if "${@:2}"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        failures=$((failures + 1))
        [ -z "${on_failure:-}" ] || $on_failure 2>&1 | sed 's/^/     /'
    fi
}

same_as_show() { cmp -s "$expected_show" "$1"; }
is_empty() { [ ! -s "$1" ]; }
equals() { [ "$1" = "$2" ] || { echo "     got '$1', want '$2'"; false; }; }

# Three hundred seconds of show in about three, with no wrapper process in
# between: signals and exit statuses are the show's own. The loader expands
# $LIB, so each program gets the library of its own architecture.
libfaketime='/usr/$LIB/faketime/libfaketime.so.1'
fast() { LD_PRELOAD="$libfaketime" FAKETIME='+0 x100' "$@"; }
# Without it each of those shows would quietly take five real minutes.
if ! compgen -G "/usr/lib/*/faketime/libfaketime.so.1" >/dev/null; then
    echo "libfaketime is missing: install Debian's package faketime"
    exit 1
fi

# Runs the show at speed on a pseudo-terminal; its output goes to stdout.
on_terminal() { script -qec "$(printf '%q ' "$@")" /dev/null; }

# timed NAME COMMAND...: runs COMMAND, leaving its output in NAME.txt and
# NAME.err, its exit status in NAME.rc and how long it took in NAME.seconds.
timed() {
    local start
    start=$(date +%s.%N)
    "${@:2}" >"$1.txt" 2>"$1.err"
    echo $? >"$1.rc"
    echo "$(date +%s.%N) - $start" | bc >"$1.seconds"
}

# play_show NAME [PREFIX...]: one show at speed from the current folder, as
# `PREFIX... landscape`, leaving what `timed` leaves.
play_show() { timed "$1" fast "${@:2}" "$landscape"; }

# wait_until SECONDS COMMAND...: polls until COMMAND succeeds. SECONDS only
# catches a hang: give it room for a busy machine and a sanitizer build.
wait_until() {
    local deadline=$(($(date +%s) + $1))
    until "${@:2}"; do
        [ "$(date +%s)" -lt "$deadline" ] || { echo "     still waiting after $1 s: ${*:2}"; return 1; }
        sleep 0.1
    done
}

# "${interruptible[@]}" COMMAND...: runs COMMAND with the default action for
# SIGINT, as from a terminal: a script's background job, or a test started by
# a runner that ignores SIGINT, would otherwise ignore it.
interruptible=(env --default-signal=INT)

# A child process that has ended, reaped or not.
has_ended() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* (.*) Z' "/proc/$1/stat"; }
# A child process that has become the program (exec done).
runs_program() { [ "$(readlink "/proc/$1/exe")" = "$landscape" ]; }

# "${silent[@]}" COMMAND...: runs COMMAND with no sound server to reach, the
# baseline that a show with sound is compared with.
silent=(env XDG_RUNTIME_DIR="$work/no-server")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

at_least() { [ "$(echo "$1 >= $2" | bc)" = 1 ] || { echo "     $1 is below $2"; false; }; }
within() { at_least "$1" "$2" && below "$1" "$3"; }
below() { [ "$(echo "$1 < $2" | bc)" = 1 ] || { echo "     $1 is not below $2"; false; }; }

# in_own_folder NAME COMMAND...: runs COMMAND in the background, in a new
# folder NAME with a home of its own (and so its own ~/.asoundrc): shows at
# speed are mostly asleep, so many of them can run side by side. `wait`, then
# check each folder.
in_own_folder() {
    mkdir "$1"
    (cd "$1" && HOME="$PWD/home" && mkdir home && "${@:2}") &
}

# The show was undisturbed: all its bytes, its whole length, exit 0, silence
# on standard error.
show_was_clean() {
    check "$1: exit status 0" equals "$(cat "$1.rc")" 0
    check "$1: the whole show" same_as_show "$1.txt"
    check "$1: its whole length" at_least "$(cat "$1.seconds")" 2.9
    check "$1: nothing on standard error" is_empty "$1.err"
}

# From now on ALSA's default device writes what it plays to the file $1, as
# 32-bit samples at the rate and channels it was given.
capture_sound_to() {
    cat >"$HOME/.asoundrc" <<ASOUNDRC
pcm.!default {
    type plug
    slave {
        pcm { type file; slave.pcm "null"; file "$1"; format "wav" }
        format S32_LE
    }
}
ASOUNDRC
}

played_exactly() { "$wavetool" compare "$1" "$2" >/dev/null; }

# A PulseAudio server of the test's own with a null sink named "show"
# (tests/sound_server.sh); ALSA's default device reaches it through the
# PulseAudio plugin.
sound_server_script="$here/../sound_server.sh"
start_sound_server() {
    rm -f "$HOME/.asoundrc"
    sound_server=$("$sound_server_script" start "$work/pulseaudio.log") || exit 1
    cleanups+=("end_sound_server $sound_server")
}
# end_sound_server PID: ends the test's server, if it still runs. The server
# is not the test's child: once it has died, its process id may be another
# program's, another test's recorder or server among them.
end_sound_server() {
    tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" &&
        kill "$1"
}

# A Wine prefix of the test's own, made natively (64-bit; 32-bit programs run
# in it too), its server ended with the test.
make_wine_prefix() {
    export WINEDEBUG=-all WINEPREFIX="$work/wine"
    cleanups+=("WINEPREFIX='$WINEPREFIX' /usr/lib/wine/wineserver -k 2>/dev/null")
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
}
# WINEDEBUG for the program's own run: Wine's errors without its notes on
# what it does not implement, for a failing check to print.
wine_errors_only=err+all,fixme-all

# Records what reaches the null sink into $1 until stop_recording; returns
# once sound from the sink is arriving.
start_recording() {
    recording=$1
    "$sound_server_script" record --file-format=wav "$1" &
    recorder=$!
    wait_until 60 recording_past 4096
}
# Stops once the recording holds another half second, so that the sink's
# last sounds have reached it; a recorder that died before is the test's
# fault, not the program's, and says so. What the recorder and the server
# were doing then is kept for sound_diagnosis.
stop_recording() {
    local end=$(($(recording_bytes) + 88200)) # 44.1 kHz stereo 16-bit
    wait_until 60 recording_past $end >/dev/null
    {
        echo "the recorder: $(recording_bytes) bytes, $(ps -o stat=,etime= -p "$recorder" || echo ended)"
        echo "the server's streams:"
        pactl list short sink-inputs
        pactl list short source-outputs
    } >"$work/recorder.txt" 2>&1
    on_failure=sound_diagnosis check "the recorder ran until stopped" recording_past $end
    kill "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
}
recording_bytes() { stat -c %s "$recording" 2>/dev/null || echo 0; }
recording_past() { [ "$(recording_bytes)" -gt "$1" ]; }

# The server has a stream playing a sound: a sink input other than the
# short "format test stream" that Wine opens and frees while it chooses its
# format, before the stream that plays. A server that does not answer has
# neither.
stream_playing() {
    pactl list sink-inputs 2>/dev/null | awk -v probe="$wine_probe" '
        /^Sink Input #/ { streams++ }
        $0 ~ "^[ \t]*media[.]name = \"" probe "\"$" { probes++ }
        END { exit !(streams > probes) }'
}
wine_probe='format test stream'
# No stream at all, probes included: the device is let go.
no_stream_playing() {
    local inputs
    inputs=$(pactl list short sink-inputs 2>/dev/null) && [ -z "$inputs" ]
}

# wait_for_player NAME: until a player handed the whole sound (Wine's
# PlaySoundA) has played it: its stream opened, probes aside, then every
# stream closed. The bounds catch a hang only: a starved player stalls for
# seconds. A stream the player leaves open is reported, not judged (seen
# once with Wine: the program's one call cannot hold it open, and a sound
# played again shows as heard twice).
wait_for_player() {
    on_failure=sound_diagnosis check "$1: the sound starts" wait_until 120 stream_playing
    wait_until 300 no_stream_playing >/dev/null || echo "     $1: its stream still open: the player's, not the program's"
}

# wait_for_sound RECORDING SOURCE: until the recording holds most of the
# source and its stream has closed, that is until the sound has been played
# and the sound thread is done with the device.
wait_for_sound() {
    wait_until 60 heard_most_of "$1" "$2" && wait_until 60 no_stream_playing
}
heard_most_of() {
    local _ heard
    read -r _ heard _ <<<"$("$wavetool" heard "$1" "$2" 2>/dev/null)"
    [ -n "$heard" ] && at_least "$heard" 0.8 >/dev/null
}

# sound_heard NAME RECORDING SOURCE [PLAYER]: the recording holds the
# source, played once, whole, at its rate; failing that, what
# sound_diagnosis tells. The bounds sit halfway to the faults: half the
# sound heard or twice over, and 44.1 kHz played at 48 (8.8 % fast). Only a
# silence the length of a stall (5 s more than the source's own) is the
# program's. PLAYER "wine": the program hands the whole sound to a player
# it can neither pause nor cut short, so how much of it the player dropped
# and how long it stalled are reported, not judged.
sound_heard() {
    local measures _ heard rate likeness gap player=${4:-}
    measures=$("$wavetool" heard "$2" "$3")
    echo "     $1: $measures"
    read -r _ heard _ rate _ likeness _ gap <<<"$measures"
    on_failure=sound_diagnosis check "$1: the sound reaches the server" at_least "$heard" 0.1
    check "$1: the sound it was given" at_least "$likeness" 0.8
    check "$1: at its rate" within "$rate" 0.96 1.04
    check "$1: once" below "$heard" 1.2
    if [ "$player" = wine ]; then
        echo "     $1: $heard of it heard, its longest silence $gap s: Wine's, not the program's"
    else
        check "$1: whole" at_least "$heard" 0.8
        check "$1: with no silence of its own" below "$gap" 5
    fi
}
# Wine plays a Windows program's sound: the program makes one PlaySoundA
# call, which returns when the sound is over, in a thread of its own that
# runs until the show ends. A starved Wine stalls for seconds and then
# plays the rest (seen: 5.5 s at a load of 35 on two cores, 17 s at 45), or
# drops part of it (seen twice on Debian 12's Wine 8 beside stress-ng: 72 %
# of the 46 s tune heard, at its rate, the rest lost).

# Why a sound did not reach the recording: the sound server's log, what the
# recorder and the server were doing when it stopped (once it has), and
# Wine's errors, if the test kept them in $wine_errors.
sound_diagnosis() {
    echo "the sound server's log, but for the test's own queries:"
    grep -v -e 'Native client (UNIX socket client)' -e 'authenticated anonymously' \
        -e 'Connection died' -e '"pactl"' "$work/pulseaudio.log" | tail -n 60
    [ ! -e "$work/recorder.txt" ] || cat "$work/recorder.txt"
    if [ -n "${wine_errors:-}" ]; then
        echo "Wine's errors:"
        tail -n 40 "$wine_errors"
    fi
}

# What file(1) says of the Windows programs, as file 5.44 ("PE32 executable
# (console) Intel 80386") and 5.46 ("PE32 executable for MS Windows 4.00
# (console), Intel i386") word it.
pe32_x86='PE32 executable .*\(console\),? Intel (80386|i386)'
pe32_x64='PE32\+ executable .*\(console\),? x86-64'

# built_for_this_release PACKAGE ARCH [LABEL]: a Debian package is built
# for one release, against its libraries: its version names the release
# (1.0.1-1~deb13u1), and it depends on the tune's package of the same
# version, on the ALSA library package installed here for ARCH (Debian 13
# renamed it libasound2t64), libc6 and libsndfile1.
built_for_this_release() {
    local release alsa version
    release=$(. /etc/os-release && echo "$VERSION_ID")
    version=$(dpkg-deb -f "$1" Version)
    alsa=$(dpkg-query -W -f='${Package} ${Status}\n' "libasound2*:$2" |
        awk '/ installed$/ && $1 !~ /-/ {print $1}')
    check "${3:-}its version names this release ($version)" \
        grep -qx "[0-9.]*-[0-9]*~deb${release}u[0-9]*" <<<"$version"
    check "${3:-}it depends on landscape-data (= $version) and this release's libraries ($alsa)" \
        grep -Eq "^landscape-data \\(= $version\\), $alsa \\(.*libc6 .*libsndfile1 " <<<"$(dpkg-deb -f "$1" Depends) "
}

# minimal_root DIR [RELEASE]: a minimal root of RELEASE (this machine's own
# by default) from this machine's mirrors, with its apt settings copied in
# (tools/root.sh make): piuparts enters it by itself.
minimal_root() {
    "$here/../../tools/root.sh" make --copy-apt "${2:-this}" "$1"
}

# in_root DIR COMMAND...: runs COMMAND as root in the root DIR
# (tools/root.sh run).
in_root() { "$here/../../tools/root.sh" run "$@"; }

# serve_folder DIR: serves DIR over 127.0.0.1 as a static web host would
# (tools/serve.js) until the test ends; its address, ending in /, in $address.
serve_folder() {
    node "$here/../../tools/serve.js" "$1" 0 >"$work/server.txt" 2>&1 &
    cleanups+=("kill $!")
    wait_until 60 grep -q 'http://' "$work/server.txt"
    address=$(grep -o 'http://[0-9.:]*/' "$work/server.txt")
}

# How long a recording holds sound, in seconds.
sounding_seconds() { "$wavetool" measure "$1"; }

finish() {
    echo "$failures failed"
    [ "$failures" -eq 0 ]
    exit
}
