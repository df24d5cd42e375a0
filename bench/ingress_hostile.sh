#!/usr/bin/env bash
# Clients that misbehave, against karvelon-ingress on 127.0.0.1 only; every
# run is bounded in connections and seconds. Not a test: it prints figures.
#
#   1. wrk, 16 connections, 10 s: the requests/s of well-behaved clients.
#   2. 2000 connections that send a request line and nothing more, reopened
#      as soon as the server closes them, for 25 s; once they are open wrk
#      measures 16 well-behaved connections for 7 s (within the 10 s head
#      time of the first ones).
#   3. 256 connections announcing 4194304 bytes and sending all but one;
#      the server's peak memory and the answers within 40 s.
#   4. A soft descriptor limit of 1024 (hard limit unchanged, then hard limit
#      1024 too): 800 slow clients, and wrk with 16 connections for 7 s.
#   5. The server as an unprivileged user allowed 40 processes and threads:
#      100 connections whose body stalls (request time 3 s); answers and
#      resets.
#   6. curl posting a 2000000-byte body (curl sends "Expect: 100-continue"):
#      time per request, median of 7.
# Each run starts a fresh server and reports its peak memory (VmHWM).
#
# Usage: bench/ingress_hostile.sh [program]   (default: build/bin/karvelon-ingress)
# Environment: PORT (default 18577), ONLY (the runs to make, e.g. "2 4b";
# default all).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="$(realpath "${1:-$here/../build/bin/karvelon-ingress}")"
port="${PORT:-18577}"
url="http://127.0.0.1:$port/"
abuse="$here/ingress_abuse_clients.py"

command -v wrk >/dev/null || { echo "wrk is missing (scripts/bootstrap installs it)" >&2; exit 1; }
[ -x "$bin" ] || { echo "no $bin: build karvelon-ingress first" >&2; exit 1; }
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
echo "program: $bin; descriptor limit of this shell: $(ulimit -n)"

server_pid=""
log="$(mktemp)"
work="$(mktemp -d)"
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
trap 'stop_server; rm -rf "$log" "$work"' EXIT

# start_server [command prefix...]: the program with the environment given by
# the caller (exported KARVELON_INGRESS_* variables).
start_server() {
  : >"$log"
  KARVELON_INGRESS_ASCOLTO="127.0.0.1:$port" "$@" "$bin" 2>"$log" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q "in ascolto su" "$log" && break
    if ! kill -0 "$server_pid" 2>/dev/null; then cat "$log" >&2; exit 1; fi
    sleep 0.05
  done
  grep -q "in ascolto su" "$log" || { cat "$log" >&2; exit 1; }
  sleep 0.2
  grep -v "in ascolto su\|nessuna destinazione" "$log" | sed 's/^/server says: /' || true
}

memory() {
  echo "server: $(grep -E '^(VmHWM|VmRSS|Threads):' "/proc/$server_pid/status" | tr -s ' \t' ' ' | tr '\n' ' ')"
}

want() { [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]]; }

wrk16() {
  wrk -t1 -c16 -d"$1" --latency -s "$here/ingress_post.lua" "$url" | grep -E "status|completed|answered|latency p50"
}

if want 1; then
echo
echo "== 1. wrk, 16 connections, 10 s"
start_server
wrk16 10s
memory
stop_server
fi

if want 2; then
echo
echo "== 2. 2000 idle heads reopened for 25 s; wrk 16 connections for 7 s meanwhile"
start_server
python3 "$abuse" idle --port "$port" --connections 2000 --hold 25 >"$work/idle" &
idle_pid=$!
until grep -q "connections open" "$work/idle"; do sleep 0.1; done
cat "$work/idle"
sleep 1
memory
wrk16 7s
wait "$idle_pid"
tail -n +2 "$work/idle"
memory
stop_server
fi

if want 3; then
echo
echo "== 3. 256 connections each sending 4194303 of 4194304 announced bytes, 40 s"
start_server
python3 "$abuse" almost --port "$port" --connections 256 --hold 40 >"$work/almost" &
almost_pid=$!
sleep 15
echo "after 15 s: $(memory)"
wait "$almost_pid"
cat "$work/almost"
memory
stop_server
fi

if want 4a; then
echo
echo "== 4a. soft descriptor limit 1024 (hard $(ulimit -Hn)): 800 slow clients, wrk 16 connections for 7 s"
start_server prlimit --nofile=1024:"$(ulimit -Hn)"
python3 "$abuse" slow --port "$port" --connections 800 --interval 5 --limit 30 >"$work/slow" 2>&1 &
slow_pid=$!
sleep 3
wrk16 7s
wait "$slow_pid" || true
cat "$work/slow"
memory
stop_server
fi

if want 4b; then
echo
echo "== 4b. descriptor limit 1024, soft and hard: 800 slow clients, wrk 16 connections for 7 s"
start_server prlimit --nofile=1024:1024
python3 "$abuse" slow --port "$port" --connections 800 --interval 5 --limit 30 >"$work/slow" 2>&1 &
slow_pid=$!
sleep 3
wrk16 7s
wait "$slow_pid" || true
cat "$work/slow"
memory
stop_server
fi

if want 5; then
echo
echo "== 5. 40 processes and threads for the server's user: 100 connections with a stalled body"
if [ "$(id -u)" -eq 0 ]; then
  KARVELON_INGRESS_TEMPO_RICHIESTA_MS=3000 start_server prlimit --nproc=40:40 setpriv --reuid=65534 --regid=65534 --clear-groups
  python3 "$abuse" stalled-body --port "$port" --connections 100 --hold 10
  memory
  stop_server
else
  echo "skipped: needs root to run the server as another user"
fi
fi

if want 6; then
echo
echo "== 6. curl, 2000000-byte body, 7 requests"
start_server
python3 -c "import sys; sys.stdout.write('{\"testo\":\"' + 'a' * (2000000 - 12) + '\"}')" >"$work/body.json"
for _ in $(seq 7); do
  curl -s -o /dev/null -w '%{http_code} %{time_total}\n' --data-binary @"$work/body.json" "$url"
done | sort -k2 -n | tee "$work/curl" | tr '\n' ' '
echo
echo "median time_total: $(sed -n 4p "$work/curl" | cut -d' ' -f2) s"
stop_server
fi
