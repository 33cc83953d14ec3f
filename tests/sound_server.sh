#!/usr/bin/env bash
# A PulseAudio server of a test's own, and its recording: the one way the
# shell tests, the web page's tests and the benchmarks make sound they can
# hear. The server is reached through the caller's XDG_RUNTIME_DIR (a private
# one), and plays into a null sink named "show" whose monitor is recorded.
#   tests/sound_server.sh start LOG    starts the server, returns once it
#                                      answers and prints its process id
#                                      (the caller ends it); its messages go
#                                      to LOG
#   tests/sound_server.sh record PAREC_OPTION...
#                                      becomes parec recording the sink, to
#                                      standard output or to the file named
#                                      at the end of the options
set -euo pipefail

case "${1:-}" in
start)
    # Without rewinds, a stream that starts is not partly lost to the
    # sink's monitor. The server outlives this script: nothing of it stays
    # on the caller's pipes.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --log-level=info \
        --load='module-native-protocol-unix auth-anonymous=1' \
        --load='module-null-sink sink_name=show norewinds=1' </dev/null >"$2" 2>&1 &
    server=$!
    # The bound only catches a hang: a busy machine and a sanitizer build
    # take their time.
    deadline=$((SECONDS + 60))
    until pactl info >/dev/null 2>&1; do
        if ! kill -0 "$server" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
            kill "$server" 2>/dev/null || true
            echo "the sound server did not start:" >&2
            cat "$2" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "$server"
    ;;
record)
    exec parec -d show.monitor "${@:2}"
    ;;
*)
    echo "usage: $0 start LOG | record PAREC_OPTION..." >&2
    exit 2
    ;;
esac
