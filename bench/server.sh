#!/usr/bin/env bash
# landscape-server against its floor (bench/server_floor.c: the same bytes
# on the same deadlines, epoll and nothing else), each pinned to one core,
# at 1,000, 5,000, 10,000 and as many concurrent real-time raw shows as the
# open-file limit allows (up to 20,000), for BENCH_SECONDS (60) each, the
# viewers (bench/server_viewers.c) on the other cores:
#   bench/server.sh [path/to/landscape-server]
# Prints per run the server's CPU (its core's share over the middle half of
# the run), its RSS and its connections' kernel memory midway, and the
# viewers' step period median / p99 (BENCH_CORE, 0 unless told, is the
# servers' core; the viewers run on the others); then Debian's
# nyancat-server (where installed), a process per connection, at
# BENCH_PEER_COUNTS (1,000 and 2,000) connections, for its memory per show
# (its frames keep a rhythm of their own, so its period is no measure of
# ours). BENCH_COUNTS (say "1000 5000", or "" for the peer alone) picks the
# counts.
source "$(dirname "$0")/lib.sh"
server=$(realpath "${1:-$root/build/landscape-server}")
seconds=${BENCH_SECONDS:-60}
cc -O2 -o "$results/server_floor" "$bench/server_floor.c"
cc -O2 -o "$results/server_viewers" "$bench/server_viewers.c"
ulimit -n "$(ulimit -Hn)"
most=$(($(ulimit -n) - 100))
[ "$most" -le 20000 ] || most=20000
port=47822
# The servers' core (BENCH_CORE, 0 unless told); the viewers on the others.
core=${BENCH_CORE:-0}
viewer_cores=$(seq 0 $(($(nproc) - 1)) | grep -vx "$core" | paste -sd, -)

# cpu_ticks PID: user + system time in clock ticks
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# socket_kb PORT: the kernel memory of the TCP connections to and from PORT
# (both ends: queued, allocated ahead, options), from ss; the machine-wide
# count in /proc/net/sockstat would take in every other program's too.
socket_kb() {
    ss -tmnH state established "( sport = :$1 or dport = :$1 )" |
        awk -F'[(),]' '/skmem/ { for (i = 2; i <= NF; i++) { k = $i; sub(/[0-9]+$/, "", k); v = substr($i, length(k) + 1)
                                     if (k == "r" || k == "w" || k == "f" || k == "o" || k == "bl") sum += v } }
                       END { printf "%d", sum / 1024 }'
}
rss_of() { awk '/^VmRSS:/ { r = $2 } END { print r + 0 }' "/proc/$1/status" 2>/dev/null || echo 0; }

# The CPU is measured from a quarter to three quarters of the viewers' time,
# every show open (at 20,000 the viewers take seconds to connect them all):
# ticks_in SECONDS PID...: user + system clock ticks of PIDs (and, for a
# peer, their children) summed, SECONDS later. cpu_share TICKS WALL: in %.
all_ticks() {
    local pid sum=0
    for pid in "$@" $(pgrep -P "$(echo "$@" | tr ' ' ,)" || true); do
        sum=$((sum + $(cpu_ticks "$pid" 2>/dev/null || echo 0)))
    done
    echo $sum
}
cpu_share() { echo "100 * $1 / $(getconf CLK_TCK) / $2" | bc -l; }

# measure PORT COUNT PID: COUNT viewers of PORT, the CPU of PID (and its
# children) over the middle half of their time, its RSS and the socket
# memory midway: "cpu rss tcp processes viewers-line" in measured.txt.
measure() {
    taskset -c "$viewer_cores" "$results/server_viewers" "$1" "$2" "$seconds" >"$results/viewers.line" &
    local viewers=$! quarter=$((seconds / 4)) t1 k1 t2 k2 rss=0 tcp child children
    sleep $quarter
    t1=$(date +%s.%N) k1=$(all_ticks "$3")
    sleep $quarter
    children=$(pgrep -P "$3" || true)
    for child in $3 $children; do rss=$((rss + $(rss_of "$child"))); done
    tcp=$(socket_kb "$1")
    sleep $quarter
    t2=$(date +%s.%N) k2=$(all_ticks "$3")
    wait $viewers
    echo "$(cpu_share $((k2 - k1)) "$(echo "$t2 - $t1" | bc -l)") $rss $tcp $(echo $children | wc -w)" \
        "$(cat "$results/viewers.line")" >"$results/measured.txt"
}

# A port for each run: the last run's connections, closed, hold their ports
# towards its own for a minute (TIME_WAIT), and 20,000 of them would leave
# the next run's viewers too few to connect from.
next_port() { port=$((port + 1)); }

# run NAME COUNT COMMAND...: the server COMMAND on its core, COUNT viewers
# of $port.
run() {
    taskset -c "$core" "${@:3}" 2>/dev/null &
    local pid=$! cpu rss tcp processes line
    sleep 0.5
    measure $port "$2" $pid
    read -r cpu rss tcp processes line <"$results/measured.txt"
    kill $pid
    wait $pid 2>/dev/null || true
    printf '%-8s %6d  cpu %5.1f %%  rss %7d kB  tcp %7d kB  %s\n' "$1" "$2" "$cpu" "$rss" "$tcp" "$line" |
        tee -a "$results/summary.txt"
    sleep 5 # the sockets of the last run closing
}

# peer NAME COUNT: Debian's nyancat-server as its package starts it, one
# process per connection (systemd's Accept=yes, here systemd-socket-activate
# --accept), all on the same core: CPU and RSS summed over its processes.
peer() {
    next_port
    local peer_port=$port
    taskset -c $core systemd-socket-activate --accept --inetd -l 127.0.0.1:$peer_port /usr/bin/nyancat-server -t \
        2>/dev/null &
    local pid=$! cpu rss tcp processes line
    sleep 0.5
    measure $peer_port "$2" $pid
    read -r cpu rss tcp processes line <"$results/measured.txt"
    kill $pid
    wait $pid 2>/dev/null || true
    printf '%-8s %6d  cpu %5.1f %%  rss %7d kB  tcp %7d kB  (%d processes)  %s\n' "$1" "$2" "$cpu" "$rss" \
        "$tcp" "$processes" "$line" | tee -a "$results/summary.txt"
    sleep 2
}

for count in ${BENCH_COUNTS-1000 5000 10000 $most}; do
    next_port
    run floor $count "$results/server_floor" $port
    next_port
    run server $count "$server" --listen 127.0.0.1:$port --max-shows 100000 --max-per-address 100000
done
if [ -x /usr/bin/nyancat-server ] && command -v systemd-socket-activate >/dev/null; then
    for count in ${BENCH_PEER_COUNTS-1000 2000}; do
        peer nyancat $count
    done
fi
echo "results in $results"
