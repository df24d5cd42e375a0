#!/usr/bin/python3
"""What the Python module costs on top of the detector, and how it scales
with threads.

The corpus (bench/data/corpus-16M.txt, from bench/prepare_data.sh) is cut
into documents of about 4 KB on character boundaries, as detection_bench's
documents_4K case cuts it. Each figure is the median of --repetitions runs:

  - karvelon.scan per call on those documents, and on an empty str (the
    fixed cost of a call); karvelon.summary per call (no findings built);
  - MB/s of karvelon.scan over all documents with 1 and 2 Python threads
    (each thread takes every other document), and the share of time in which
    both threads were inside a scan at once.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_scan_bench.py
"""

import argparse
import os
import pathlib
import statistics
import threading
import time

import karvelon


def documents(data, size):
    out = []
    start = 0
    while start < len(data):
        end = min(len(data), start + size)
        while end < len(data) and end > start and (data[end] & 0xC0) == 0x80:
            end -= 1
        out.append(data[start:end].decode())
        start = end
    return out


def fresh(texts):
    """New str objects: Python keeps the UTF-8 form of a str once asked for
    it, and a document is scanned once, so every run pays for making it."""
    return [t.encode().decode() for t in texts]


def per_call(texts, repetitions, function=karvelon.scan):
    """Median seconds per call, (wall, CPU of this thread)."""
    wall, cpu = [], []
    for _ in range(repetitions):
        texts = fresh(texts)
        started, started_cpu = time.perf_counter(), time.thread_time()
        for t in texts:
            function(t)
        cpu.append((time.thread_time() - started_cpu) / len(texts))
        wall.append((time.perf_counter() - started) / len(texts))
    return statistics.median(wall), statistics.median(cpu)


def threaded(texts, threads, repetitions):
    def work(part):
        for t in part:
            karvelon.scan(t)

    """Median seconds, (wall, CPU of the process)."""
    wall, cpu = [], []
    for _ in range(repetitions):
        texts = fresh(texts)
        pool = [threading.Thread(target=work, args=(texts[n::threads],)) for n in range(threads)]
        started, started_cpu = time.perf_counter(), time.process_time()
        for p in pool:
            p.start()
        for p in pool:
            p.join()
        cpu.append(time.process_time() - started_cpu)
        wall.append(time.perf_counter() - started)
    return statistics.median(wall), statistics.median(cpu)


def overlap(texts):
    """Share of the wall time in which both of two threads were inside
    karvelon.scan: about 0 if the scan held the interpreter lock."""
    spans = [[], []]

    def work(n):
        for t in texts[n::2]:
            started = time.perf_counter()
            karvelon.scan(t)
            spans[n].append((started, time.perf_counter()))

    pool = [threading.Thread(target=work, args=(n,)) for n in range(2)]
    started = time.perf_counter()
    for p in pool:
        p.start()
    for p in pool:
        p.join()
    wall = time.perf_counter() - started
    both, j = 0.0, 0
    for a0, a1 in spans[0]:
        while j < len(spans[1]) and spans[1][j][1] <= a0:
            j += 1
        k = j
        while k < len(spans[1]) and spans[1][k][0] < a1:
            both += max(0.0, min(a1, spans[1][k][1]) - max(a0, spans[1][k][0]))
            k += 1
    return both / wall


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    data_dir = os.environ.get("KARVELON_BENCH_DATA") or here / "data"
    parser.add_argument("--corpus", default=pathlib.Path(data_dir, "corpus-16M.txt"))
    parser.add_argument("--repetitions", type=int, default=5)
    options = parser.parse_args()

    data = pathlib.Path(options.corpus).read_bytes()
    texts = documents(data, 4096)
    findings = sum(len(karvelon.scan(t)) for t in texts)
    print(f"{len(texts)} documents, {len(data)} bytes, {findings} findings")

    wall, cpu = per_call([""] * 100000, options.repetitions)
    print(f"scan(''): {wall * 1e6:.2f} us per call, {cpu * 1e6:.2f} us CPU")
    wall, cpu = per_call(texts, options.repetitions)
    print(f"scan(4 KB document): {wall * 1e6:.1f} us per call, {cpu * 1e6:.1f} us CPU "
          f"({len(data) / (cpu * len(texts)) / 1e6:.1f} MB per CPU second)")
    wall, cpu = per_call(texts, options.repetitions, karvelon.summary)
    print(f"summary(4 KB document): {wall * 1e6:.1f} us per call, {cpu * 1e6:.1f} us CPU")
    for threads in (1, 2):
        wall, cpu = threaded(texts, threads, options.repetitions)
        print(f"{threads} thread(s): {len(data) / wall / 1e6:.1f} MB/s "
              f"({wall:.3f} s wall, {cpu:.3f} s CPU)")
    print(f"2 threads both inside scan: {overlap(fresh(texts)) * 100:.0f}% of the time")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
