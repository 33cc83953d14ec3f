#!/usr/bin/env bash
# What the sound costs:
#   bench/sound.sh [path/to/landscape] [path/to/wavetool]
# 1. One real-time run through a PulseAudio null sink, side by side: the
#    floor, the show playing a 20 s 44.1 kHz stereo 16-bit s.wav, and aplay
#    playing the same file. The sound's CPU is the show's minus the floor's.
# 2. Peak RSS with a 1 MB and a 400 MB s.wav, streamed whole into ALSA's null
#    device while libfaketime plays the show at a hundred times its speed.
source "$(dirname "$0")/lib.sh"
landscape=$(realpath "${1:-$root/build/landscape}")
wavetool=$(realpath "${2:-$root/build/tests/wavetool}")
cd "$results"

export HOME="$results/home" XDG_RUNTIME_DIR="$results/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --load='module-native-protocol-unix auth-anonymous=1' \
    --load='module-null-sink sink_name=bench norewinds=1' >pulseaudio.log 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
until pactl info >/dev/null 2>&1; do sleep 0.1; done

mkdir -p with-sound
"$wavetool" write pcm16 20 440 44100 2 with-sound/s.wav
cd with-sound
timed floor ../floor
timed landscape "$landscape"
timed aplay aplay -q s.wav
wait_started
cd ..
summary floor landscape aplay
awk '$1 == "floor" { floor = $3 } $1 == "landscape" { show = $3 } $1 == "aplay" { aplay = $3 }
     END { printf "sound_cpu_s %.3f (show %.3f - floor %.3f); aplay_cpu_s %.3f\n", show - floor, show, floor, aplay }' \
    summary.txt | tee -a summary.txt

# Memory against the file's length: the null device takes samples as fast as
# they come, so the whole file is decoded within the show. (With a server
# running, ALSA's PulseAudio hook would take the default device back.)
kill $server
wait $server 2>/dev/null || true
echo 'pcm.!default { type plug; slave.pcm "null" }' >"$HOME/.asoundrc"
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -1)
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
