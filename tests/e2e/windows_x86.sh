#!/usr/bin/env bash
# The 32-bit Windows program, run: two whole real-time shows at once under
# 32-bit Wine, one with no sound server and one playing into a PulseAudio
# null sink. Where the kernel runs no 32-bit code (Debian's own kernels can
# have it turned off), qemu runs Wine's 32-bit loader: it is registered for
# i386 programs in the binfmt_misc of a private user namespace (Linux 6.7 or
# later), so nothing on the machine changes, and the namespace's end takes
# every Wine process with it.
#   usage: windows_x86.sh LANDSCAPE WAVETOOL WINDOWS-X86-EXE
skipped=77
# The 32-bit loader by its own path: with both Wines installed, /usr/bin/wine
# may start either.
loader=/usr/lib/wine/wine
qemu=/usr/bin/qemu-i386-static

if [ -z "${LANDSCAPE_EMULATED_I386:-}" ]; then
    if [ ! -x "$loader" ]; then
        echo "skipped: no 32-bit Wine ($loader, Debian's wine32:i386)"
        exit $skipped
    fi
    if ! "$loader" --version >/dev/null 2>&1; then
        echo "this kernel runs no 32-bit code: emulating it with $qemu"
        if [ ! -x "$qemu" ]; then
            echo "skipped: no $qemu (Debian's qemu-user-static)"
            exit $skipped
        fi
        namespace=(unshare --user --map-root-user --mount --pid --fork --kill-child --mount-proc)
        if ! "${namespace[@]}" true 2>/dev/null; then
            echo "skipped: no private user namespace to register the emulator in"
            exit $skipped
        fi
        # --mount-proc: Wine finds its own files through /proc/self.
        LANDSCAPE_EMULATED_I386=1 exec "${namespace[@]}" bash "$0" "$@"
    fi
fi
emulated=${LANDSCAPE_EMULATED_I386:-}
if [ -n "$emulated" ]; then
    # The i386 ELF header, as qemu's own binfmt configuration has it; F opens
    # the emulator now, so that it is found whatever the programs' root.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    if ! mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
        ! echo ":i386:M::$magic:$mask:$qemu:F" >/proc/sys/fs/binfmt_misc/register; then
        echo "skipped: this kernel ($(uname -r)) has no binfmt_misc of a user namespace's own (Linux 6.7 and later do)"
        exit $skipped
    fi
    if ! "$loader" --version >/dev/null 2>&1; then
        echo "skipped: 32-bit Wine does not start under $qemu"
        exit $skipped
    fi
fi

source "$(dirname "$0")/lib.sh"
exe=${files[0]}

start_sound_server
timed prefix make_wine_prefix
echo "wine prefix made in $(cat prefix.seconds) s"

# Under qemu, libpulse's default 64 MiB memory pools find no room in the
# emulated address space, and Wine falls back to ALSA without a word. The
# show's client alone gets smaller ones.
cat >"$work/emulated-client.conf" <<CONF
enable-shm = no
shm-size-bytes = 4194304
CONF
# With no server to reach, nothing may start one either.
echo "autospawn = no" >"$work/silent-client.conf"

# whole_show NAME [VARIABLE=VALUE...]: a real-time show from the folder NAME,
# holding the test sound, leaving NAME.txt, NAME.err, NAME.rc and NAME.seconds.
whole_show() {
    mkdir "$1"
    cp s.wav "$1/"
    # The shell's own word on a crash is left out: exited_well tells it.
    (cd "$1" && timed "../$1" env "${@:2}" "$loader" "$exe") 2>/dev/null
}

# What the emulator says when it dies; the test names it when it happens.
qemu_crash='qemu: uncaught target signal 11 (Segmentation fault)'
exited_well() { # exited_well NAME [allowing-the-emulator-fault]
    local rc
    rc=$(cat "$1.rc")
    [ "$rc" = 0 ] && return
    if [ -n "${2:-}" ] && [ -n "$emulated" ] && [ "$rc" = 139 ] &&
        grep -qF "$qemu_crash" "$1.err" && same_as_show "$1.txt"; then
        echo "     known emulator fault, not the program's: after the show's last byte qemu died"
        echo "     ('$qemu_crash', status 139), as it does with Wine after any sound"
        return
    fi
    # Under Wine 10 and qemu 10 (Debian 13) the run with sound ends instead
    # with status 1 and nothing said (Wine's messages are off), after the
    # show's last byte; the silent run beside it exits 0, and so does the
    # 64-bit program with sound, unemulated.
    if [ -n "${2:-}" ] && [ -n "$emulated" ] && [ "$rc" = 1 ] && [ ! -s "$1.err" ] &&
        same_as_show "$1.txt"; then
        echo "     known emulator fault, not the program's: after the show's last byte Wine,"
        echo "     emulated, exited with status 1 and said nothing (Wine 10 under qemu 10)"
        return
    fi
    echo "     exit status $rc; standard error:"
    sed 's/^/     /' "$1.err"
    false
}

"$wavetool" write pcm16 1.5 440 44100 2 s.wav
client=()
[ -z "$emulated" ] || client=(PULSE_CLIENTCONFIG="$work/emulated-client.conf")
start_recording sound.wav
whole_show silent XDG_RUNTIME_DIR="$work/no-server" PULSE_CLIENTCONFIG="$work/silent-client.conf" &
silent=$!
whole_show sound WINEDEBUG=$wine_errors_only "${client[@]}"
wait $silent
# Wine's errors, apart from what exited_well judges, for sound_diagnosis.
wine_line='^[0-9a-f]{4,}:(err|fixme|warn|trace):'
grep -E "$wine_line" sound.err >wine-errors.txt
grep -vE "$wine_line" sound.err >sound.rest
mv sound.rest sound.err
wine_errors=wine-errors.txt
stop_recording

check "silent: exit status 0" exited_well silent
check "silent: the same bytes as on Linux" same_as_show silent.txt
check "silent: lasts the whole show" at_least "$(cat silent.seconds)" 300
check "sound: exit status 0, or the emulator's known fault after the last byte" \
    exited_well sound allowing-the-emulator-fault
check "sound: the same bytes as on Linux" same_as_show sound.txt
check "sound: lasts the whole show" at_least "$(cat sound.seconds)" 300
sound_heard "sound: PlaySoundA" sound.wav s.wav wine

finish
