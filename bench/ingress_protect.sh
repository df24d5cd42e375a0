#!/usr/bin/env bash
# Protect throughput of karvelon-ingress with the full profile switched on,
# on 127.0.0.1: wrk posts one 4 KiB document of the shared corpus (every
# answer a 200 with its protected text and a new stored mapping) RUNS times;
# the server's peak memory (VmHWM) is printed after each run. Not a test.
#
# Usage: bench/ingress_protect.sh [build directory]   (default: build)
# Environment: PORT (18478), RUNS (3), DURATION (20s), CONNECTIONS (16), THREADS (2).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/bin/karvelon-ingress"
generators="${KARVELON_SHARED_DIR:-$here/../../shared}/bench"
port="${PORT:-18478}"
runs="${RUNS:-3}"
duration="${DURATION:-20s}"
connections="${CONNECTIONS:-16}"
threads="${THREADS:-2}"

command -v wrk >/dev/null || { echo "wrk is missing (scripts/bootstrap installs it)" >&2; exit 1; }
[ -x "$bin" ] || { echo "no $bin: build karvelon-ingress first" >&2; exit 1; }

body="$(mktemp)"
log="$(mktemp)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
trap 'stop_server; rm -f "$body" "$log"' EXIT

# The first 4 KiB document of the corpus as the body {"testo":"…"}.
PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$generators/gen_corpus.py" --seed 5 --size 64K --jsonl --doc-size 4K \
  | head -n 1 \
  | /usr/bin/python3 -c 'import json,sys; print(json.dumps({"testo": json.loads(sys.stdin.readline())["testo"]}, ensure_ascii=False), end="")' \
  >"$body"
echo "document: $(wc -c <"$body") bytes of body"

for run in $(seq "$runs"); do
  : >"$log"
  KARVELON_INGRESS_ASCOLTO="127.0.0.1:$port" KARVELON_INGRESS_PROFILO_COMPLETO=1 "$bin" 2>"$log" &
  server_pid=$!
  for _ in $(seq 200); do
    grep -q "in ascolto su" "$log" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.05
  done
  echo "== run $run: wrk -t$threads -c$connections -d$duration"
  KARVELON_WRK_BODY="$body" wrk -t"$threads" -c"$connections" -d"$duration" -s "$here/ingress_protect.lua" \
    "http://127.0.0.1:$port/"
  echo "server peak memory: $(awk '/^VmHWM:/ {print $2, $3}' "/proc/$server_pid/status")"
  stop_server
done
