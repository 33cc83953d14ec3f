#!/usr/bin/env bash
# A cross-built ARM package (LANDSCAPE_ARCH: arm64 or armhf), unpacked with
# the tune's package beside it, its program run under qemu's user mode,
# which is started directly and registers nothing with the system: its
# fields and dependencies are the target's and this release's; the show is
# the same bytes under the target's own libfaketime, exits 0 and says
# nothing; it plays the packaged tune; sounds reach ALSA sample for sample;
# the chime plays without an s.wav; nothing plays without a device.
#   usage: LANDSCAPE_ARCH=arm64 arm.sh LANDSCAPE WAVETOOL PACKAGES-FOLDER
source "$(dirname "$0")/lib.sh"
packages=${files[0]}
arch=${LANDSCAPE_ARCH:?}
case "$arch" in
arm64) emulator=qemu-aarch64-static loader=/lib/ld-linux-aarch64.so.1 ;;
armhf) emulator=qemu-arm-static loader=/lib/ld-linux-armhf.so.3 ;;
esac

# The package, unpacked rather than installed: the machine's own landscape
# stays as it is.
package=$(ls "$packages"/landscape_*_"$arch".deb 2>/dev/null)
data=$(ls "$packages"/landscape-data_*_all.deb 2>/dev/null)
check "$arch: one package for the architecture, one for the tune" \
    test -f "$package" -a -f "$data"
check "$arch: its Architecture field" equals "$(dpkg-deb -f "$package" Architecture)" "$arch"
built_for_this_release "$package" "$arch" "$arch: "
dpkg-deb -x "$package" "$work/root"
dpkg-deb -x "$data" "$work/root"
check "$arch: /usr/games/landscape is a stripped $arch program" \
    grep -q "interpreter $loader, .*, stripped" <(file -b "$work/root/usr/games/landscape")
cp "$work/root/usr/games/landscape" "$landscape"

# Debian 13's armhf has 64-bit time: the program sleeps in __nanosleep64,
# which that release's libfaketime does not intercept. A shim of the test's
# own hands those sleeps to libfaketime, or every show would take five
# real minutes.
if [ "$arch" = armhf ] && arm-linux-gnueabihf-objdump -T "$landscape" | grep -q ' __nanosleep64$' &&
    ! arm-linux-gnueabihf-objdump -T /usr/lib/arm-linux-gnueabihf/faketime/libfaketime.so.1 |
    grep -q ' __nanosleep64$'; then
    arm-linux-gnueabihf-gcc -O2 -shared -fPIC -o "$work/faketime_time64.so" \
        "$here/../tools/faketime_time64.c" -ldl
    libfaketime="$work/faketime_time64.so $libfaketime"
fi

# The target's whole ALSA configuration, from a file of the test's own: the
# system's pulls in a PulseAudio plugin that has no build for the target.
# LD_PRELOAD reaches the target's loader, which picks the target's
# libfaketime through $LIB.
alsa_configuration() { # alsa_configuration DEFAULT-PCM
    printf 'pcm.null { type null }\npcm.!default %s\n' "$1" >"$work/alsa.conf"
}
emulated() { ALSA_CONFIG_PATH="$work/alsa.conf" "$emulator" "$@"; }
capture_to() { # the default device writes what it plays to $1
    rm -f "$1"
    alsa_configuration "{ type plug; slave { pcm { type file; slave.pcm \"null\"; file \"$1\"; format \"wav\" }; format S32_LE } }"
}

capture_to "$work/played.wav"
"$wavetool" default "$work/chime.wav"
play_show "$arch-no-sound-file" emulated
show_was_clean "$arch-no-sound-file"
check "$arch-no-sound-file: the built-in chime plays" played_exactly "$work/played.wav" "$work/chime.wav"

while read -r format rate channels; do
    name="$arch-$format-${rate}Hz-${channels}ch"
    "$wavetool" write "$format" 0.3 440 "$rate" "$channels" s.wav
    capture_to "$work/played.wav"
    play_show "$name" emulated
    check "$name: plays exactly" played_exactly "$work/played.wav" s.wav
    show_was_clean "$name"
done <<'FORMATS'
u8 22050 2
pcm16 44100 2
pcm24 48000 2
float 44100 2
double 44100 2
ulaw 8000 1
ima-adpcm 22050 2
extensible 48000 2
pcm16 96000 6
FORMATS

alsa_configuration '{ type hw; card 7 }'
play_show "$arch-missing-card" emulated
show_was_clean "$arch-missing-card"
printf 'pcm.!default { type nonsense' >"$work/alsa.conf"
play_show "$arch-broken-configuration" emulated
show_was_clean "$arch-broken-configuration"
rm s.wav

landscape="$work/root/usr/games/landscape"
capture_to "$work/played.wav"
play_show "$arch-unpacked" emulated
show_was_clean "$arch-unpacked"
check "$arch-unpacked: plays the packaged tune" played_exactly "$work/played.wav" "$work/root/usr/share/landscape/s.wav"

finish
