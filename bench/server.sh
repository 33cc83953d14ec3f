#!/usr/bin/env bash
# landscape-server against its floor (bench/server_floor.c: the same bytes
# on the same deadlines, epoll and nothing else), each pinned to one core,
# at 1,000, 5,000, 10,000 and as many concurrent real-time raw shows as the
# open-file limit allows (up to 20,000), for BENCH_SECONDS (60) each, the
# viewers (bench/server_viewers.c) on the other cores:
#   bench/server.sh [path/to/landscape-server]
# Prints per run the server's CPU (share of its core), RSS, the kernel's TCP
# memory, and the viewers' step period median / p99; then Debian's
# nyancat-server (where installed), a process per connection, at 1,000 and
# BENCH_PEER_MOST (2,000) connections, for its memory per show (its frames
# keep a rhythm of their own, so its period is no measure of ours).
# BENCH_COUNTS (say "1000 5000", or "" for the peer alone) picks the counts.
source "$(dirname "$0")/lib.sh"
server=$(realpath "${1:-$root/build/landscape-server}")
seconds=${BENCH_SECONDS:-60}
cc -O2 -o "$results/server_floor" "$bench/server_floor.c"
cc -O2 -o "$results/server_viewers" "$bench/server_viewers.c"
ulimit -n "$(ulimit -Hn)"
most=$(($(ulimit -n) - 100))
[ "$most" -le 20000 ] || most=20000
port=47823
core=0

# cpu_ticks PID: user + system time in clock ticks
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
tcp_pages() { awk '/^TCP:/ { for (i = 1; i < NF; i++) if ($i == "mem") print $(i + 1) }' /proc/net/sockstat; }

# run NAME COUNT COMMAND...: the server COMMAND on its core, COUNT viewers
run() {
    taskset -c $core "${@:3}" 2>/dev/null &
    local pid=$! before ticks_before rss tcp line
    sleep 0.5
    before=$(tcp_pages)
    ticks_before=$(cpu_ticks $pid)
    line=$("$results/server_viewers" $port "$2" "$seconds")
    local ticks=$(($(cpu_ticks $pid) - ticks_before))
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    tcp=$(($(tcp_pages) - before))
    kill $pid
    wait $pid 2>/dev/null || true
    printf '%-8s %6d  cpu %5.1f %%  rss %7d kB  tcp %7d kB  %s\n' "$1" "$2" \
        "$(echo "100 * $ticks / $(getconf CLK_TCK) / $seconds" | bc -l)" "$rss" $((tcp * 4)) "$line" |
        tee -a "$results/summary.txt"
    sleep 2 # the sockets of the last run closing
}

# peer NAME COUNT: Debian's nyancat-server as its package starts it, one
# process per connection (systemd's Accept=yes, here systemd-socket-activate
# --accept), all on the same core: CPU and RSS summed over its processes.
peer() {
    # A port of its own: the activator cannot bind one that the last runs'
    # connections still hold in TIME_WAIT.
    local peer_port=$((port + 1))
    taskset -c $core systemd-socket-activate --accept --inetd -l 127.0.0.1:$peer_port /usr/bin/nyancat-server -t \
        2>/dev/null &
    local pid=$! line children ticks=0 rss=0 child
    sleep 0.5
    line=$("$results/server_viewers" $peer_port "$2" "$seconds" &
        sleep "$((seconds / 2))" # midway, every process still there
        children=$(pgrep -P $pid || true)
        for child in $children; do
            ticks=$((ticks + $(cpu_ticks "$child" 2>/dev/null || echo 0)))
            rss=$((rss + $(awk '/^VmRSS:/ { r = $2 } END { print r + 0 }' "/proc/$child/status" 2>/dev/null || echo 0)))
        done
        echo "$ticks $rss $(echo "$children" | wc -w)" >"$results/peer.figures"
        wait)
    read -r ticks rss children <"$results/peer.figures"
    kill $pid
    wait $pid 2>/dev/null || true
    printf '%-8s %6d  cpu %5.1f %%  rss %7d kB  (%d processes)  %s\n' "$1" "$2" \
        "$(echo "100 * $ticks / $(getconf CLK_TCK) / $seconds" | bc -l)" "$rss" "$children" "$line" |
        tee -a "$results/summary.txt"
    sleep 2
}

for count in ${BENCH_COUNTS-1000 5000 10000 $most}; do
    run floor $count "$results/server_floor" $port
    run server $count "$server" --listen 127.0.0.1:$port --max-shows 100000 --max-per-address 100000
done
if [ -x /usr/bin/nyancat-server ] && command -v systemd-socket-activate >/dev/null; then
    for count in 1000 ${BENCH_PEER_MOST:-2000}; do
        peer nyancat $count
    done
fi
echo "results in $results"
