#!/usr/bin/env bash
# Generates the detector's benchmark data: the 16 MiB corpus (seed 1) and the
# pathological inputs, into bench/data (or $KARVELON_BENCH_DATA). Files that
# are already there are kept.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
generators="${KARVELON_SHARED_DIR:-$here/../../shared}/bench"
data="${KARVELON_BENCH_DATA:-$here/data}"
python=/usr/bin/python3

mkdir -p "$data"
if [ ! -s "$data/corpus-16M.txt" ]; then
  echo "prepare_data: corpus-16M.txt"
  PYTHONDONTWRITEBYTECODE=1 "$python" "$generators/gen_corpus.py" --seed 1 --size 16M --out "$data/corpus-16M.txt"
fi
if [ ! -d "$data/adversarial" ] || [ -z "$(ls -A "$data/adversarial" 2>/dev/null)" ]; then
  echo "prepare_data: adversarial/"
  PYTHONDONTWRITEBYTECODE=1 "$python" "$generators/gen_adversarial.py" --out "$data/adversarial"
fi
echo "prepare_data: data in $data"
