#!/usr/bin/env bash
# What the sound costs:
#   bench/sound.sh [path/to/landscape] [path/to/wavetool]
# 1. One real-time run through a PulseAudio null sink, side by side: the
#    floor, the show playing a 20 s 44.1 kHz stereo 16-bit s.wav, and aplay
#    playing the same file, three of each. The sound's CPU is the show's
#    minus the floor's.
# 2. Peak RSS with a 1 MB and a 400 MB s.wav, streamed whole into ALSA's null
#    device while libfaketime plays the show at a hundred times its speed.
source "$(dirname "$0")/lib.sh"
landscape=$(realpath "${1:-$root/build/landscape}")
wavetool=$(realpath "${2:-$root/build/tests/wavetool}")
cd "$results"

export HOME="$results/home" XDG_RUNTIME_DIR="$results/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
server=$("$root/tests/sound_server.sh" start "$results/pulseaudio.log")
trap 'kill $server 2>/dev/null' EXIT

# Three of each side by side, medians reported: CPU figures of a few tenths
# of a second drift by tens of milliseconds from one process to the next.
# "silent" is the show with no device to reach, for a second baseline.
mkdir -p with-sound silent-run
"$wavetool" write pcm16 20 440 44100 2 with-sound/s.wav
cd with-sound
for i in 1 2 3; do
    timed "floor-$i" ../floor
    timed "landscape-$i" "$landscape"
    XDG_RUNTIME_DIR=../silent-run timed "silent-$i" "$landscape"
    timed "aplay-$i" aplay -q s.wav
done
wait_started
cd ..
summary floor-{1,2,3} landscape-{1,2,3} silent-{1,2,3} aplay-{1,2,3}
awk 'function median(a, b, c) { return a + b + c - (a < b ? (a < c ? a : c) : (b < c ? b : c)) - (a > b ? (a > c ? a : c) : (b > c ? b : c)) }
     NR > 1 { split($1, name, "-"); cpu[name[1], name[2]] = $3; rss[name[1], name[2]] = $4 }
     END {
         for (k = 1; k <= 4; k++) {
             kind = k == 1 ? "floor" : k == 2 ? "landscape" : k == 3 ? "silent" : "aplay"
             c[kind] = median(cpu[kind, 1], cpu[kind, 2], cpu[kind, 3])
             r[kind] = median(rss[kind, 1], rss[kind, 2], rss[kind, 3])
         }
         printf "medians: cpu_s floor %.3f, landscape %.3f, silent %.3f, aplay %.3f; peak_rss_kB landscape %d, aplay %d\n", c["floor"], c["landscape"], c["silent"], c["aplay"], r["landscape"], r["aplay"]
         printf "sound_cpu_s %.3f (landscape - floor), %.3f (landscape - silent); aplay_cpu_s %.3f\n", c["landscape"] - c["floor"], c["landscape"] - c["silent"], c["aplay"]
         printf "peak_rss landscape / aplay: %.2f\n", r["landscape"] / r["aplay"]
     }' summary.txt | tee -a summary.txt

# Memory against the file's length: the null device takes samples as fast as
# they come, so the whole file is decoded within the show. (With a server
# running, ALSA's PulseAudio hook would take the default device back.)
kill $server
while pactl info >/dev/null 2>&1; do sleep 0.1; done
echo 'pcm.!default { type plug; slave.pcm "null" }' >"$HOME/.asoundrc"
libfaketime='/usr/$LIB/faketime/libfaketime.so.1'
for size in 1 400; do
    mkdir -p "file-${size}MB"
    seconds=$(echo "$size * 1000000 / 176400" | bc -l)
    "$wavetool" write pcm16 "$seconds" 440 44100 2 "file-${size}MB/s.wav"
    (cd "file-${size}MB" &&
        /usr/bin/time -f '%M' -o ../rss-${size}MB env LD_PRELOAD="$libfaketime" FAKETIME='+0 x100' \
            "$landscape" >/dev/null &&
        strace -f -e trace=read -o ../read-${size}MB env LD_PRELOAD="$libfaketime" FAKETIME='+0 x100' \
            "$landscape" >/dev/null)
    # Every byte read, the calls strace split across threads included.
    read_mb=$(awk '/ read\(|<\.\.\. read resumed>/ && match($0, /\) = [0-9]+$/) {
                       total += substr($0, RSTART + 4) } END { printf "%.1f", total / 1e6 }' "read-${size}MB")
    echo "s.wav ${size} MB: peak_rss_kB $(cat rss-${size}MB), read ${read_mb} MB" | tee -a summary.txt
    rm "file-${size}MB/s.wav"
done
