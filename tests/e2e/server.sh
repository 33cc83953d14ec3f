#!/usr/bin/env bash
# landscape-server with real clients on loopback, its clock ten times fast
# (a show in 30 s): each kind of client gets the whole show, each step at
# the beat, judged by the floor run beside it; hundreds of shows at once;
# and each hostile client refused or dropped while a good client's show
# goes on untouched.
# (Ten, not a hundred times: a raw client is one that sends nothing for
# half a second of the server's time, and curl must not seem one.)
#   usage: server.sh LANDSCAPE WAVETOOL SERVER FLOOR SERVER_FLOOR
source "$(dirname "$0")/lib.sh"
server=${files[0]}
floor=${files[1]}
beat_floor=${files[2]}
tenfold() { LD_PRELOAD="$libfaketime" FAKETIME='+0 x10' "$@"; }
show_seconds=30

# start_server NAME OPTION...: a server on 127.0.0.1 and ::1, on free
# ports ($port, $port6), its log in NAME.log, its process $server_pid.
start_server() {
    LD_PRELOAD="$libfaketime" FAKETIME='+0 x10' "$server" --listen 127.0.0.1:0 --listen '[::1]:0' "${@:2}" 2>"$1.log" &
    server_pid=$!
    cleanups+=("kill $server_pid 2>/dev/null")
    wait_until 60 grep -q '^serving' "$1.log"
    port=$(sed -n 's/^listening on 127[.]0[.]0[.]1:\([0-9]*\)$/\1/p' "$1.log")
    port6=$(sed -n 's/^listening on \[::1\]:\([0-9]*\)$/\1/p' "$1.log")
}

# What the telnet client prints of its own around the show.
telnet_show() { sed -e '1,/^Escape character is/d' -e 's/Connection closed by foreign host[.]$//' "$1"; }
# A telnet client's opening: IAC DO ECHO, IAC WILL NAWS, its window size,
# then a user typing; none of it may come back.
negotiating() { printf '\377\375\001\377\373\037\377\372\037\000\120\000\030\377\360hello\r\n'; }

# stamped NAME COMMAND...: as `timed` does, and each read of COMMAND's
# output time-stamped in NAME.stamps (tests/e2e/steps.py), from NAME.start.
stamped() {
    local start
    start=$(date +%s.%N)
    python3 "$here/steps.py" record "$1.txt" "$1.stamps" "$1.start" "${@:2}" 2>"$1.err"
    echo $? >"$1.rc"
    echo "$(date +%s.%N) - $start" | bc >"$1.seconds"
}

# The beat, step by step, a step of the tenfold clock being 10 ms: each
# show's steps against those of the floor server (bench/server_floor.c, the
# same bytes on the same deadlines, epoll and nothing else) watched by nc
# beside them, each from its client's start.
step_seconds=0.01
# start_beat_floor: the floor server on a free port, watched as beat_floor.
start_beat_floor() {
    local floor_port
    floor_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    LD_PRELOAD="$libfaketime" FAKETIME='+0 x10' "$beat_floor" "$floor_port" &
    beat_floor_pid=$!
    cleanups+=("kill $beat_floor_pid 2>/dev/null")
    wait_until 60 nc -z 127.0.0.1 "$floor_port"
    stamped beat_floor nc 127.0.0.1 "$floor_port" </dev/null &
}
stop_beat_floor() {
    kill "$beat_floor_pid"
    wait "$beat_floor_pid" 2>/dev/null
}
# lateness NAME [PREFIX]: steps early, and the least, median, p90, p99 and
# worst lateness of NAME's steps in ms (tests/e2e/steps.py).
lateness() {
    python3 "$here/steps.py" lateness "$expected_show" $step_seconds "$(cat "$1.start")" \
        "$1.stamps" "${2:-0}"
}
# on_the_beat NAME [PREFIX]: no step of NAME's show came before its time
# (its client's start + n steps); above the show's start as received, its
# steps' lateness, median and p90, within three times the floor's and a
# step. A server whose steps drift (a sleep per step rather than a
# deadline), come in bursts or wait behind another client's fails it; a
# busy machine holds the floor back too. (A p99 would judge the machine's
# pauses, which fall on one program and not the other.)
on_the_beat() {
    local early least median p90 p99 worst floor_figures
    read -r early least median p90 p99 worst < <(lateness "$@")
    read -r floor_figures < <(lateness beat_floor)
    read -r _ _ floor_median floor_p90 _ <<<"$floor_figures"
    check "$1: no step before its time" equals "$early" 0
    check "$1: its steps' lateness, median ${median} ms (the floor's ${floor_median})" \
        below "$median" "$(echo "3 * $floor_median + 1000 * $step_seconds" | bc -l)"
    check "$1: its steps' lateness, p90 ${p90} ms (the floor's ${floor_p90}; p99 ${p99}, worst ${worst})" \
        below "$p90" "$(echo "3 * $floor_p90 + 1000 * $step_seconds" | bc -l)"
}

# shows_were_clean NAME...: each got the whole show, at the floor's beat:
# each of the 3000 steps may oversleep three times what the floor's did,
# and a second more for the whole (tests/e2e/real_time.sh says why).
shows_were_clean() {
    local allowed name
    allowed=$(echo "$show_seconds + 1 + 3 * ($(cat floor.seconds) - $show_seconds)" | bc -l)
    for name in "$@"; do
        check "$name: exit status 0" equals "$(cat "$name.rc")" 0
        check "$name: the whole show" same_as_show "$name.txt"
        check "$name: its whole length" at_least "$(cat "$name.seconds")" $((show_seconds - 1))
        check "$name: at the floor's beat (${allowed} s)" below "$(cat "$name.seconds")" "$allowed"
    done
}

# Bad options: one line on standard error, exit status 2.
for options in --bogus "--listen 1.2.3.4" "--listen ::1:80" "--max-shows 0" "--page javascript:x" --listen; do
    "$server" $options >options.out 2>options.err
    check "'$options': exit status 2" equals "$?" 2
    check "'$options': one line on standard error" equals "$(wc -l <options.err)" 1
done
check "--help: exit status 0" "$server" --help
check "--help: usage" grep -q '^usage: landscape-server' <("$server" --help)

# wait_for_clients: until every background job but the servers has ended.
beat_floor_pid=
wait_for_clients() {
    local job
    for job in $(jobs -p); do
        [ "$job" = "$server_pid" ] || [ "$job" = "$beat_floor_pid" ] || wait "$job"
    done
}

# Every kind of client at once, both floors beside them.
start_server kinds
start_beat_floor
timed floor tenfold "$floor" &
stamped curl curl -sSN "http://127.0.0.1:$port/" &
stamped curl_http1.0 curl -sSN --http1.0 "http://127.0.0.1:$port/" &
stamped curl_ipv6 curl -sSN "http://[::1]:$port6/" &
stamped nc nc 127.0.0.1 "$port" </dev/null &
stamped nc_ipv6_half_closed nc -N ::1 "$port6" </dev/null &
stamped telnet_session telnet 127.0.0.1 "$port" < <(exec sleep 60 2>/dev/null) &
stamped nc_negotiating nc 127.0.0.1 "$port" < <(negotiating) &
timed head curl -sSI "http://127.0.0.1:$port/"
wait_for_clients
telnet_show telnet_session.txt >telnet.txt
cp telnet_session.rc telnet.rc && cp telnet_session.seconds telnet.seconds
echo "the floor took $(cat floor.seconds) s"
shows_were_clean curl curl_http1.0 curl_ipv6 nc nc_ipv6_half_closed telnet nc_negotiating
stop_beat_floor
check "the floor server: the whole show" same_as_show beat_floor.txt
for name in curl curl_http1.0 curl_ipv6 nc nc_ipv6_half_closed nc_negotiating; do
    on_the_beat $name
done
# The telnet client's own lines come before the show.
on_the_beat telnet_session "$(sed -n '1,/^Escape character is/p' telnet_session.txt | wc -c)"
check "HEAD: the headers alone" equals "$(tr -d '\r' <head.txt)" "HTTP/1.1 200 OK
Content-Type: text/plain; charset=us-ascii
Cache-Control: no-store
X-Content-Type-Options: nosniff
Connection: close"

# What else HTTP gets, each with a one-line plain-text body.
# answer NAME CURL-ARGUMENT...: its status in NAME.status, its body in NAME.txt
answer() { curl -s -o "$1.txt" -w '%{http_code} %{content_type} %{redirect_url}' "${@:2}" >"$1.status"; }
answer post -X POST "http://127.0.0.1:$port/"
answer elsewhere "http://127.0.0.1:$port/index.html"
answer browser -H 'Accept: text/html,application/xhtml+xml,*/*;q=0.8' "http://127.0.0.1:$port/"
answer big -H "X-Padding: $(head -c 5000 /dev/zero | tr '\0' x)" "http://127.0.0.1:$port/"
printf 'GET / HTTP/1.1\r\nHost: x\r\nno colon here\r\n\r\n' | nc 127.0.0.1 "$port" >no_colon.txt
check "POST: 405" equals "$(cat post.status)" "405 text/plain; charset=us-ascii "
check "another path: 404" equals "$(cat elsewhere.status)" "404 text/plain; charset=us-ascii "
check "a header past the bound: 431" equals "$(cat big.status)" "431 text/plain; charset=us-ascii "
check "a header with no colon: 400" grep -q '^HTTP/1.1 400 ' no_colon.txt
for name in post elsewhere big; do
    check "$name: a one-line body" equals "$(wc -l <"$name.txt")" 1
done
check "a browser, with no page given: how to watch" equals "$(cat browser.status)" "200 text/html; charset=us-ascii "
check "a browser: told the curl command" grep -q "curl -N http://127.0.0.1:$port/" browser.txt
kill -TERM "$server_pid"
wait "$server_pid"
start_server page --page https://example.invalid/landscape/
answer browser_page -H 'Accept: text/html' "http://127.0.0.1:$port/"
check "a browser, a page given: sent there" equals "$(cat browser_page.status)" "302  https://example.invalid/landscape/"
kill -TERM "$server_pid"
wait "$server_pid"

# Several hundred shows at once, half over HTTP and half raw. They start a
# hundredth of a second apart, all within the first tenth of a show: 300
# processes started in the same instant could leave a curl that has
# connected waiting longer than the server's tenfold half second (50 ms)
# for its turn to send its request (seen once under ThreadSanitizer), and it
# would be taken for a raw client.
start_server crowd --max-per-address 1000
crowd=300
for i in $(seq 1 $crowd); do
    if [ $((i % 2)) = 0 ]; then
        curl -sSN "http://127.0.0.1:$port/" >crowd_$i.txt 2>&1 &
    else
        nc 127.0.0.1 "$port" </dev/null >crowd_$i.txt 2>&1 &
    fi
    sleep 0.01
done
wait_for_clients
golden=0
for i in $(seq 1 $crowd); do
    if same_as_show crowd_$i.txt; then
        golden=$((golden + 1))
    else
        echo "     crowd_$i: $(wc -c <crowd_$i.txt) bytes, beginning $(head -c 60 crowd_$i.txt | od -An -c | head -n 2)"
    fi
done
check "$crowd shows at once: each whole" equals "$golden" $crowd
check "a line in the log for each show" equals "$(grep -c '^show for ' crowd.log)" $crowd
kill -TERM "$server_pid"
wait "$server_pid"

# The hostile clients, one after another, while a good client from its own
# address watches a show beside the floor: its show stays whole and on the
# floor's beat. Each loopback address is a client address of its own.
start_server hostile --max-shows 12 --max-per-address 4
start_beat_floor
timed floor tenfold "$floor" &
stamped good curl -sSN --interface 127.0.0.2 "http://127.0.0.1:$port/" &
# status_from ADDRESS: the status a HEAD request from ADDRESS gets.
status_from() { curl -sI -o /dev/null -w '%{http_code}' --interface "$1" "http://127.0.0.1:$port/"; }
# hold ADDRESS COUNT: COUNT raw shows from ADDRESS, left open.
holders=()
hold() {
    local i
    for i in $(seq 1 "$2"); do
        nc -s "$1" 127.0.0.1 "$port" </dev/null >/dev/null &
        holders+=($!)
    done
}
# shows_number PATTERN COUNT: the log has COUNT shows for addresses PATTERN.
shows_number() { [ "$(grep -c "^show for $1 " hostile.log)" = "$2" ]; }
admitted_from() { [ "$(status_from "$1")" = 200 ]; }

# One address past its bound: 429 over HTTP, closed at once when raw.
hold 127.0.0.3 4
wait_until 60 shows_number 127.0.0.3 4
check "past --max-per-address over HTTP: 429" equals "$(status_from 127.0.0.3)" 429
timed refused_raw nc -s 127.0.0.3 127.0.0.1 "$port" </dev/null
check "past --max-per-address, raw: closed with nothing sent" is_empty refused_raw.txt
check "past --max-per-address, raw: closed at once" below "$(cat refused_raw.seconds)" 5
# Every show at once: 503.
hold 127.0.0.4 4
hold 127.0.0.5 3
wait_until 60 shows_number "127[.]0[.]0[.][2-5]" 12
check "past --max-shows over HTTP: 503" equals "$(status_from 127.0.0.6)" 503
check "a line in the log for each refusal" equals "$(grep -c '^refused .*: too many shows' hostile.log)" 3
# Clients gone (their connections closed mid-show) free their places.
kill "${holders[@]}"
wait "${holders[@]}" 2>/dev/null
check "the shows of clients gone end, and free their places" wait_until 60 admitted_from 127.0.0.3

# A request that comes too slowly: 408, and dropped.
{ printf 'GET / HTTP/1.1\r\nHost: x'; sleep 3; } | nc -s 127.0.0.7 127.0.0.1 "$port" >slow.txt
check "a request too slow: 408" grep -q '^HTTP/1.1 408 ' slow.txt
# A request line that goes on past the bound: 431.
{ printf 'GET /'; head -c 8000 /dev/zero | tr '\0' a; } | nc -s 127.0.0.7 127.0.0.1 "$port" >endless.txt
check "a request line past the bound: 431" grep -q '^HTTP/1.1 431 ' endless.txt
# A flood of input from a raw client is read and thrown away: its show is whole.
head -c 20000000 /dev/zero | nc -s 127.0.0.8 127.0.0.1 "$port" >flood.txt
check "a raw client sending 20 MB: its show whole all the same" same_as_show flood.txt
# A client that stops reading, its receive buffer small: dropped.
python3 -c '
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
s.bind(("127.0.0.9", 0))
s.connect(("127.0.0.1", int(sys.argv[1])))
time.sleep(60)' "$port" &
stalled=$!
check "a client that stops reading is dropped" wait_until 60 grep -q '^dropped 127.0.0.9 port [0-9]*: it stopped reading$' hostile.log
kill $stalled
# A connection reset (RST) as soon as it is made.
python3 -c '
import socket, struct, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
s.connect(("127.0.0.1", int(sys.argv[1])))
s.close()' "$port"
# Bytes a log must not carry as they are: quote, backslash, escape.
printf 'GET /"\\ HTTP/1.1\r\nX: \033[2J\r\n\r\n' | nc -s 127.0.0.10 127.0.0.1 "$port" >/dev/null
check "the log escapes what a client sent" grep -q '^answered 127.0.0.10 port [0-9]*: 404 for GET "/\\x22\\x5c"$' hostile.log
check "the log is printable ASCII alone" bash -c "! LC_ALL=C grep -q '[^[:print:]]' hostile.log"
kill -HUP "$server_pid"
check "SIGHUP is logged" wait_until 60 grep -q '^SIGHUP' hostile.log
wait_for_clients
stop_beat_floor
shows_were_clean good
on_the_beat good
check "SIGHUP: the server goes on" admitted_from 127.0.0.2

# SIGTERM ends it within a second, shows open or not.
curl -sSN "http://127.0.0.1:$port/" >/dev/null 2>&1 &
nc 127.0.0.1 "$port" </dev/null >/dev/null &
wait_until 60 shows_number 127.0.0.1 2
start=$(date +%s.%N)
kill -TERM "$server_pid"
wait "$server_pid"
status=$?
stopped=$(echo "$(date +%s.%N) - $start" | bc)
check "SIGTERM: exit status 0" equals "$status" 0
check "SIGTERM: stopped within a second ($stopped s)" below "$stopped" 1
wait_for_clients

# At real time: a raw client's first piece within a second of connecting
# (half a second of silence is what tells it from an HTTP client).
"$server" --listen 127.0.0.1:0 2>real_time.log &
server_pid=$!
cleanups+=("kill $server_pid 2>/dev/null")
wait_until 60 grep -q '^serving' real_time.log
port=$(sed -n 's/^listening on 127[.]0[.]0[.]1:\([0-9]*\)$/\1/p' real_time.log)
start=$(date +%s.%N)
nc 127.0.0.1 "$port" </dev/null | { head -c 3 >first_piece.txt && date +%s.%N >first_piece.at; }
first=$(echo "$(cat first_piece.at) - $start" | bc)
check "at real time, a raw client's first piece ($first s after connecting)" below "$first" 1
check "at real time, the show's first piece" equals "$(cat first_piece.txt)" ___
kill -TERM "$server_pid"
wait "$server_pid"

# Socket activation, as systemd starts it (systemd-socket-activate hands
# over a socket as LISTEN_FDS): it serves that one, and --listen, for the
# same port, would fail were it used.
activated_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
systemd-socket-activate -l "127.0.0.1:$activated_port" "$server" --listen "127.0.0.1:$activated_port" \
    2>activated.log &
activated=$!
cleanups+=("kill $activated 2>/dev/null")
# It binds the socket, says so, then starts the server on the first connection.
wait_until 60 grep -q "^Listening on 127.0.0.1:$activated_port" activated.log
check "socket activation: the socket it was handed serves" \
    equals "$(curl -sI -o /dev/null -w '%{http_code}' "http://127.0.0.1:$activated_port/")" 200
check "socket activation: its log names that socket" grep -qx "listening on 127.0.0.1:$activated_port" activated.log
kill -TERM $activated
wait $activated

finish
