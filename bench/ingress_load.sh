#!/usr/bin/env bash
# Load and abuse runs against karvelon-ingress, all on 127.0.0.1. Not a test:
# it prints figures to read.
#
#   1. wrk posting 1 KB documents over 64 connections for 30 s (repeated RUNS
#      times; requests/s, latency percentiles, errors, answers by status).
#   2. 500 slow clients sending one head byte every 5 s; while all of them are
#      open wrk measures 16 other clients for 7 s; the slow ones must be
#      closed by the head limit (10 s by default).
#   3. 1000 connections announcing a 4194304-byte body and sending nothing,
#      held for 20 s.
# Each run starts a fresh server and reports its peak memory (VmHWM) and the
# largest VmRSS sampled every 0.2 s.
#
# Usage: bench/ingress_load.sh [build directory]   (default: build)
# Environment: PORT (default 18477), RUNS (default 3), DURATION (default 30s).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/bin/karvelon-ingress"
port="${PORT:-18477}"
runs="${RUNS:-3}"
duration="${DURATION:-30s}"
url="http://127.0.0.1:$port/"

command -v wrk >/dev/null || { echo "wrk is missing (scripts/bootstrap installs it)" >&2; exit 1; }
[ -x "$bin" ] || { echo "no $bin: build karvelon-ingress first" >&2; exit 1; }

# Room for 1000+ connections on both sides.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
echo "descriptor limit: $(ulimit -n)"

server_pid=""
sampler_pid=""
log="$(mktemp)"
peak_file="$(mktemp)"

stop_server() {
  if [ -n "$sampler_pid" ]; then kill "$sampler_pid" 2>/dev/null || true; wait "$sampler_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  sampler_pid=""
  server_pid=""
}
trap 'stop_server; rm -f "$log" "$peak_file"' EXIT

start_server() {
  : >"$log"
  KARVELON_INGRESS_ASCOLTO="127.0.0.1:$port" "$bin" 2>"$log" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q "in ascolto su" "$log" && break
    if ! kill -0 "$server_pid" 2>/dev/null; then cat "$log" >&2; exit 1; fi
    sleep 0.05
  done
  grep -q "in ascolto su" "$log" || { cat "$log" >&2; exit 1; }
  echo 0 >"$peak_file"
  ( peak=0
    while kill -0 "$server_pid" 2>/dev/null; do
      rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status" 2>/dev/null || echo 0)
      if [ "${rss:-0}" -gt "$peak" ]; then peak=$rss; echo "$peak" >"$peak_file"; fi
      sleep 0.2
    done ) &
  sampler_pid=$!
}

report_memory() {
  local hwm threads
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$server_pid/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$server_pid/status")
  echo "server memory: VmHWM $((hwm / 1024)) MiB ($hwm kB), largest sampled VmRSS $(( $(cat "$peak_file") / 1024 )) MiB, threads now $threads"
}

echo
echo "== 1. wrk: 1 KB POSTs, 64 connections, $duration, $runs runs"
for i in $(seq "$runs"); do
  start_server
  echo "-- run $i"
  wrk -t2 -c64 -d"$duration" --latency -s "$here/ingress_post.lua" "$url" | tee "$log.wrk.$i"
  report_memory
  stop_server
done
echo "requests/s of the runs: $(grep -h '^answered requests/s' "$log".wrk.* | awk '{print $3}' | sort -n | tr '\n' ' ')"
rm -f "$log".wrk.*

echo
echo "== 2. 500 slow clients (one head byte every 5 s); meanwhile wrk measures 16 other clients for 7 s"
start_server
slow_log="$(mktemp)"
python3 "$here/ingress_abuse_clients.py" slow --port "$port" --connections 500 --interval 5 --limit 40 >"$slow_log" &
slow_pid=$!
until grep -q "connections open" "$slow_log"; do sleep 0.1; done
cat "$slow_log"
echo "server while the 500 are open: $(grep -E '^(VmRSS|Threads):' "/proc/$server_pid/status" | tr -s ' \t' ' ' | tr '\n' ' ')"
wrk -t1 -c16 -d7s --latency -s "$here/ingress_post.lua" "$url"
slow_status=0
wait "$slow_pid" || slow_status=$?
tail -n +2 "$slow_log"
rm -f "$slow_log"
echo "slow clients all closed by the server: $([ "$slow_status" -eq 0 ] && echo yes || echo no)"
report_memory
stop_server

echo "== 3. 1000 connections announcing 4194304 bytes and sending nothing, held 20 s"
start_server
python3 "$here/ingress_abuse_clients.py" silent --port "$port" --connections 1000 --hold 20 &
silent_pid=$!
sleep 10
echo "after 10 s: $(grep -E '^(VmRSS|Threads):' "/proc/$server_pid/status" | tr -s ' \t' ' ' | tr '\n' ' ')"
wait "$silent_pid"
report_memory
stop_server
