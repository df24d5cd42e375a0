#!/usr/bin/env bash
# Peak memory of karvelon-bridge --full after COUNT (100000) protect requests,
# each storing one mapping, against the same bridge answering one request:
# /usr/bin/time -v's maximum resident set size for both. The documents are
# 1 KiB pieces of the shared corpus. Not a test.
#
# Usage: bench/mappature_memoria.sh [build directory]   (default: build)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
bin="$build/bin/karvelon-bridge"
generators="${KARVELON_SHARED_DIR:-$here/../../shared}/bench"
count="${COUNT:-100000}"

[ -x "$bin" ] || { echo "no $bin: build karvelon-bridge first" >&2; exit 1; }
requests="$(mktemp)"
trap 'rm -f "$requests" "$requests.one"' EXIT

PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$generators/gen_corpus.py" --seed 9 --size "$((count * 1400))" \
  --jsonl --doc-size 1K \
  | head -n "$count" | sed 's/"operazione":"scanText"/"operazione":"protectText"/' >"$requests"
head -n 1 "$requests" >"$requests.one"
echo "requests: $(wc -l <"$requests") protectText lines, $(wc -c <"$requests") bytes"

for input in "$requests.one" "$requests"; do
  /usr/bin/time -v "$bin" --full <"$input" 2>"$requests.time" >"$requests.out" || true
  echo "$(wc -l <"$input") requests: $(grep -c '"success":true' "$requests.out") protected," \
       "$(grep 'Maximum resident' "$requests.time" | sed 's/.*: //') KiB peak," \
       "$(grep 'Elapsed' "$requests.time" | sed 's/.*: //') elapsed"
done
rm -f "$requests.time" "$requests.out"
