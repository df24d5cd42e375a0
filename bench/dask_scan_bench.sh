#!/usr/bin/env bash
# examples/dask_scan.py with two local worker processes against
# karvelon-scan --jobs 2 on the same files, three runs each.
#
#   bench/dask_scan_bench.sh build FOLDER
#
# Prints the wall time of each run, and for Dask also the seconds from
# submitting the work to the last result (its totals line), which leave out
# starting and stopping the cluster.
set -euo pipefail

build="$1"
folder="$2"
here="$(cd "$(dirname "$0")" && pwd)"
export PYTHONPATH="$build/python"
bytes=$(cat "$folder"/* | wc -c)
files=$(ls "$folder" | wc -l)
echo "$files files, $bytes bytes"
for run in 1 2 3; do
  start=$EPOCHREALTIME
  "$build/bin/karvelon-scan" --jobs 2 "$folder"/* > /dev/null
  end=$EPOCHREALTIME
  echo "karvelon-scan --jobs 2: $(awk "BEGIN{printf \"%.2f\", $end - $start}") s wall"
  start=$EPOCHREALTIME
  totals=$(/usr/bin/python3 "$here/../examples/dask_scan.py" --workers 2 --no-progress "$folder" 2>&1 >/dev/null | grep "^{\"files\"")
  end=$EPOCHREALTIME
  echo "dask_scan.py --workers 2: $(awk "BEGIN{printf \"%.2f\", $end - $start}") s wall, $(echo "$totals" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["seconds"])') s from submission"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
