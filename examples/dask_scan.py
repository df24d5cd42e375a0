#!/usr/bin/python3
"""Scans many text files on a Dask cluster and prints what karvelon-scan prints.

    examples/dask_scan.py documenti/                       # every file below the folder
    examples/dask_scan.py 'ocr/**/*.txt' --workers 8       # a glob (quoted)
    examples/dask_scan.py --scheduler tcp://10.0.0.5:8786 --summary archivio/

Each file is one item of a dask.bag, files are grouped into partitions of
--files-per-partition (64, or fewer so that each worker gets about four), and
each worker process scans its partitions with the karvelon module. Standard
output gets the same JSON lines as karvelon-scan (one per finding, or one
per file with --summary), in the order of the files;
standard error gets Dask's progress bar (on a terminal, or with --progress),
one "dask_scan.py: <file>: <reason>" line per file that could not be
scanned, and at the end the totals:
{"files":N,"bytes":N,"seconds":S,"workers":N,"findings":{"Category":count,...}}
(seconds from submitting the work to the last result; workers in the cluster).
Exit status: 0 fine, 1 a file could not be read or is not UTF-8, 2 usage.

Without --scheduler a distributed.LocalCluster of --workers processes (one
thread each) is started for the run. Every worker needs the karvelon module
importable (PYTHONPATH, or the package installed).
"""

import argparse
import contextlib
import glob
import json
import json.encoder
import logging
import math
import os
import sys
import time

import dask.bag
import distributed

import karvelon

PROGRAM = "dask_scan.py"


def json_line(value):
    """Compact JSON as karvelon-scan writes it (UTF-8 kept, same escapes)."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


# A JSON string with the escapes json_line uses (C-implemented).
quote = json.encoder.encode_basestring


def finding_line(quoted_path, finding):
    """One finding as karvelon-scan prints it; equals json_line of the same
    object with keys in this order, built directly because it runs once per
    finding."""
    placeholder = "" if finding.placeholder is None else \
        f',"placeholder":{quote(finding.placeholder)}'
    return (f'{{"file":{quoted_path},"id":{quote(finding.id)},'
            f'"category":{quote(finding.category)},"start":{finding.start},'
            f'"end":{finding.end},"text":{quote(finding.text)}{placeholder},'
            f'"validated":{"true" if finding.validated else "false"}}}')


def scan_file(path, full, summary):
    """(path, bytes, output lines, counts per category, failure reason)."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return path, 0, "", {}, f"impossibile leggere il file: {e.strerror}"
    try:
        findings = karvelon.scan_bytes(data, full)
    except ValueError as e:
        return path, len(data), "", {}, str(e)
    counts = {}
    for f in findings:
        counts[f.category] = counts.get(f.category, 0) + 1
    counts = dict(sorted(counts.items()))
    if summary:
        lines = json_line({"file": path, "bytes": len(data), "findings": counts}) + "\n"
    else:
        quoted_path = quote(path)
        lines = "".join(finding_line(quoted_path, f) + "\n" for f in findings)
    return path, len(data), lines, counts, ""


def scan_partition(paths, full, summary):
    return [scan_file(path, full, summary) for path in paths]


def expand(arguments):
    """Files named by the arguments: a folder gives every regular file below
    it in name order, a pattern its matches in name order, a file itself."""
    paths = []
    for argument in arguments:
        if os.path.isdir(argument):
            for folder, subfolders, names in os.walk(argument):
                subfolders.sort()
                paths.extend(os.path.join(folder, n) for n in sorted(names)
                              if os.path.isfile(os.path.join(folder, n)))
        elif glob.has_magic(argument):
            paths.extend(sorted(p for p in glob.glob(argument, recursive=True)
                                if os.path.isfile(p)))
        else:
            paths.append(argument)
    return paths


def partition_size(files, workers):
    """64 files a task, or fewer so that every worker gets about four tasks."""
    return max(1, min(64, math.ceil(files / (4 * max(1, workers)))))


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog=PROGRAM, description=__doc__.split("\n")[0])
    parser.add_argument("paths", nargs="+", metavar="PATH",
                        help="a file, a folder, or a glob such as 'ocr/**/*.txt'")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: cores)")
    parser.add_argument("--files-per-partition", type=int, metavar="N",
                        help="files scanned by one task (default: 64, fewer when that "
                             "would give under four tasks per worker)")
    parser.add_argument("--summary", action="store_true",
                        help="one count line per file, as karvelon-scan --summary")
    parser.add_argument("--full", action="store_true", help="the full detection profile")
    progress = parser.add_mutually_exclusive_group()
    progress.add_argument("--progress", dest="progress", action="store_true", default=None)
    progress.add_argument("--no-progress", dest="progress", action="store_false")
    options = parser.parse_args(argv)
    if options.workers < 1 or (options.files_per_partition or 1) < 1:
        parser.error("--workers and --files-per-partition must be at least 1")
    if options.progress is None:
        options.progress = sys.stderr.isatty()
    return options


def run(options, client, out):
    paths = expand(options.paths)
    started = time.monotonic()
    totals = {"files": 0, "bytes": 0, "seconds": 0.0,
              "workers": len(client.scheduler_info()["workers"]), "findings": {}}
    failed = False
    if paths:
        per_partition = options.files_per_partition or partition_size(
            len(paths), totals["workers"])
        bag = dask.bag.from_sequence(paths, partition_size=per_partition)
        partitions = bag.map_partitions(scan_partition, options.full, options.summary)
        futures = client.compute(partitions.to_delayed())
        if options.progress:
            # Dask draws its bar on standard output, which holds the results.
            with contextlib.redirect_stdout(sys.stderr):
                distributed.progress(futures)
        for future in futures:  # in file order, each as soon as it is done
            for path, size, lines, counts, failure in future.result():
                totals["files"] += 1
                totals["bytes"] += size
                if failure:
                    failed = True
                    out.flush()
                    print(f"{PROGRAM}: {path}: {failure}", file=sys.stderr)
                    continue
                out.write(lines)
                for category, count in counts.items():
                    totals["findings"][category] = totals["findings"].get(category, 0) + count
            future.release()
    totals["seconds"] = round(time.monotonic() - started, 3)
    totals["findings"] = dict(sorted(totals["findings"].items()))
    out.flush()
    print(json_line(totals), file=sys.stderr)
    return 1 if failed else 0


def main(argv):
    options = parse_arguments(argv)
    out = sys.stdout
    if options.scheduler:
        with distributed.Client(options.scheduler) as client:
            return run(options, client, out)
    with distributed.LocalCluster(n_workers=options.workers, threads_per_worker=1,
                                  processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        return run(options, client, out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
