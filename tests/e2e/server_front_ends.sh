#!/usr/bin/env bash
# The front ends of docs/server.md, their configurations taken from it as
# written (on 127.0.0.1, the test's own ports and folders), before
# landscape-server at ten times its speed:
# - nginx serves the release folder and passes curl's requests to the
#   server unbuffered: curl gets the whole show, a browser the page;
# - HAProxy spreads raw connections over two servers; one killed mid-run,
#   the other's shows go on whole, and new connections go to it.
#   usage: server_front_ends.sh LANDSCAPE WAVETOOL SERVER
source "$(dirname "$0")/lib.sh"
server=${files[0]}
docs="$here/../../docs/server.md"

# configuration LANGUAGE: the docs' block of that language.
configuration() { awk -v start='```'"$1" '$0 == start { on = 1; next } on && /^```/ { exit } on' "$docs"; }
# A free port on 127.0.0.1, as the kernel picks one.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_server NAME: a server on a free port ($port), its log NAME.log,
# its process $server_pid.
start_server() {
    LD_PRELOAD="$libfaketime" FAKETIME='+0 x10' "$server" --listen 127.0.0.1:0 --max-per-address 100 \
        2>"$1.log" &
    server_pid=$!
    cleanups+=("kill $server_pid 2>/dev/null")
    wait_until 60 grep -q '^serving' "$1.log"
    port=$(sed -n 's/^listening on 127[.]0[.]0[.]1:\([0-9]*\)$/\1/p' "$1.log")
}

# nginx, as the docs configure it, in an http block of the test's own.
start_server behind_nginx
mkdir site
echo '<!DOCTYPE html><title>the page</title>' >site/index.html
nginx_port=$(free_port)
{
    echo "user root; daemon off; pid $work/nginx.pid; error_log $work/nginx.err;"
    echo "events {}"
    echo "http { access_log off; client_body_temp_path $work; proxy_temp_path $work;"
    configuration nginx | sed -e "s/listen 80;/listen 127.0.0.1:$nginx_port;/" \
        -e "s|root /srv/landscape;|root $PWD/site;|" -e "s/127.0.0.1:8023/127.0.0.1:$port/"
    echo "}"
} >nginx.conf
nginx -p "$work" -c "$PWD/nginx.conf" &
nginx=$!
cleanups+=("kill $nginx 2>/dev/null")
on_failure="cat $work/nginx.err" check "nginx starts with the docs' configuration" \
    wait_until 60 curl -fso /dev/null "http://127.0.0.1:$nginx_port/index.html"
timed through_nginx curl -sSN "http://127.0.0.1:$nginx_port/"
check "nginx: curl gets the whole show" same_as_show through_nginx.txt
check "nginx: in its time, unbuffered" at_least "$(cat through_nginx.seconds)" 29
curl -s -A 'Mozilla/5.0' -H 'Accept: text/html' "http://127.0.0.1:$nginx_port/" >browser.txt
check "nginx: a browser gets the page" grep -q 'the page' browser.txt
kill $nginx
wait $nginx
kill -TERM $server_pid
wait $server_pid

# HAProxy, as the docs configure it, over two servers.
start_server one
one=$server_pid one_port=$port
start_server two
two=$server_pid two_port=$port
haproxy_port=$(free_port)
configuration haproxy | sed -e "s/bind :23/bind 127.0.0.1:$haproxy_port/" \
    -e "s/127.0.0.1:8024/127.0.0.1:$one_port/" -e "s/127.0.0.1:8025/127.0.0.1:$two_port/" >haproxy.cfg
haproxy -db -f haproxy.cfg >haproxy.log 2>&1 &
haproxy=$!
cleanups+=("kill $haproxy 2>/dev/null")
on_failure="cat haproxy.log" check "HAProxy starts with the docs' configuration" \
    wait_until 60 nc -z 127.0.0.1 "$haproxy_port"
# The connections HAProxy holds open to a server: its health checks connect
# and close at once (the server logs each as a raw show), the shows stay.
held() { ss -Htn state established "( dport = :$1 )" | wc -l; }
# Each count seen while waiting is kept, for a failure to show how the
# shows went.
spread_evenly() {
    local counts="$(held "$one_port") $(held "$two_port")"
    [ "$counts" = "$(tail -n 1 spread.txt 2>/dev/null)" ] || echo "$counts" >>spread.txt
    [ "$counts" = "2 2" ]
}
spread_diagnosis() {
    echo "held by one and two, as they changed: $(paste -sd, spread.txt)"
    echo "shows each server logged: $(grep -c '^show for' one.log) and $(grep -c '^show for' two.log)"
    tail haproxy.log
}
# The clients come to two idle servers: the connection that found HAProxy
# listening is over, so leastconn weighs their four shows alone.
no_show_held() { [ "$(held "$one_port") $(held "$two_port")" = "0 0" ]; }
check "HAProxy: the connection that found it listening is over" wait_until 60 no_show_held
clients=()
for i in 1 2 3 4; do
    nc 127.0.0.1 "$haproxy_port" </dev/null >before_$i.txt &
    clients+=($!)
done
on_failure=spread_diagnosis \
    check "HAProxy: the shows spread over both servers, two each" wait_until 60 spread_evenly
kill -KILL $one
check "HAProxy: the killed server is taken out" wait_until 60 grep -q 'landscape/one is DOWN' haproxy.log
for i in 1 2; do
    nc 127.0.0.1 "$haproxy_port" </dev/null >after_$i.txt &
    clients+=($!)
done
wait "${clients[@]}"
golden=0
for i in 1 2 3 4; do same_as_show before_$i.txt && golden=$((golden + 1)); done
check "HAProxy: the other server's shows go on whole (two of four)" equals "$golden" 2
for i in 1 2; do
    check "HAProxy: a new connection after the kill gets the whole show ($i)" same_as_show after_$i.txt
done
kill $haproxy
kill -TERM $two
wait $two

finish
