#!/usr/bin/python3
"""What the Python module costs on top of the detector, and how it scales
with threads.

The corpus (bench/data/corpus-16M.txt, from bench/prepare_data.sh) is cut
into documents of about 4 KB on character boundaries, as detection_bench's
documents_4K case cuts it. Each figure is the median of --repetitions runs:

  - karvelon.scan per call on those documents, and on an empty str (the
    fixed cost of a call); karvelon.summary per call (no findings built);
    the time to drop one call's list of findings, which Python does under
    the interpreter lock; scan per call and the drop on 1 MiB documents;
  - karvelon.scan over all documents, --passes times, with 1 and with 2
    Python threads (the runs alternate: 1, 2, 1, 2, ...; each run makes new
    str objects once and scans each of them --passes times, which is fair
    because scan keeps nothing in the str; the threads take the next
    document from one shared iterator, so neither runs out of work before
    the other). For each: MB/s of wall time, the CPU time of the
    process, MB per CPU second, the concurrency (CPU / wall: 2.0 when both
    threads ran all the time), how long the threads were runnable but waited
    for a core (the kernel's run-queue delay: other programs on the
    machine), and how often a thread slept (voluntary context switches per
    1000 calls: waits for the interpreter lock), and the ratio of the 2- to
    the 1-thread wall time, paired run by run;
  - the same with the corpus in 1 MiB documents, where the per-call cost is
    negligible: how well the detector itself scales inside one process;
  - the share of time in which both of two threads were inside a scan;
  - the thread ratio measured robustly (--pairs, default 40): many short
    runs (--pair-megabytes of each corpus, default 8, about 40 ms for one
    thread) by the same two worker threads, kept alive between runs, 1 and 2
    threads in pairs whose order alternates (1-2, 2-1, ...), so that the
    machine's drift over a pair is small and cancels over pairs; the median
    of the per-pair ratios (1-thread wall / 2-thread wall), its quartiles,
    and the same median over the pairs in which no thread waited for a
    core more than 5 % of the run (other programs took no core from us);
  - with a bench build of the module (-DKARVELON_PYTHON_LOCK_CLOCK=ON, which
    has `_karvelon._lock_clock()`): the share f of a one-thread loop's wall
    time during which the interpreter lock was held (the loop, the call,
    dropping the previous result, making the list: everything but the
    released part, which the module times), per call, and the ceiling
    2 / (1 + f) it sets on two threads (Amdahl's law); in the paired
    2-thread runs, the share each thread held the lock and the share it
    waited to take it back (the module times that too).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_scan_bench.py

--against OTHER runs this script alternately with the module on PYTHONPATH
and with the module in OTHER (a directory holding a `karvelon` package, e.g.
a copy of an older build/python), --rounds times, and prints the medians of
both side by side: the way to compare two builds on a shared machine.
"""

import argparse
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import threading
import time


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


def per_call(karvelon, texts, repetitions, function=None):
    """Median seconds per call, (wall, CPU of this thread)."""
    function = function or karvelon.scan
    wall, cpu = [], []
    for _ in range(repetitions):
        texts = fresh(texts)
        started, started_cpu = time.perf_counter(), time.thread_time()
        for t in texts:
            function(t)
        cpu.append((time.thread_time() - started_cpu) / len(texts))
        wall.append((time.perf_counter() - started) / len(texts))
    return statistics.median(wall), statistics.median(cpu)


def drop_cost(karvelon, texts, repetitions):
    """Median seconds to drop one call's list of findings (all under the
    interpreter lock), the loop's own cost taken off."""
    times = []
    for _ in range(repetitions):
        results = [karvelon.scan(t) for t in fresh(texts)]
        empty = [None] * len(results)
        started = time.perf_counter()
        for i in range(len(results)):
            results[i] = None
        dropped = time.perf_counter() - started
        started = time.perf_counter()
        for i in range(len(empty)):
            empty[i] = None
        loop = time.perf_counter() - started
        times.append((dropped - loop) / len(texts))
    return statistics.median(times)


def run_queue_delay():
    """Seconds this thread has been runnable without a core."""
    try:
        return int(pathlib.Path("/proc/thread-self/schedstat").read_text().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0


def threaded_run(karvelon, work, threads):
    """One run of `threads` threads over the list `work`: a dict of figures."""
    items = iter(work)  # shared: under the interpreter lock next() hands each item out once
    stats = [None] * threads

    def scan_all(n):
        delay = run_queue_delay()
        usage = resource.getrusage(resource.RUSAGE_THREAD)
        for t in items:
            karvelon.scan(t)
        after = resource.getrusage(resource.RUSAGE_THREAD)
        stats[n] = (time.perf_counter(), run_queue_delay() - delay,
                    after.ru_nvcsw - usage.ru_nvcsw, after.ru_nivcsw - usage.ru_nivcsw)

    pool = [threading.Thread(target=scan_all, args=(n,)) for n in range(threads)]
    started, started_cpu = time.perf_counter(), time.process_time()
    for p in pool:
        p.start()
    for p in pool:
        p.join()
    cpu = time.process_time() - started_cpu
    wall = time.perf_counter() - started
    ends = [s[0] for s in stats]
    return {
        "wall": wall,
        "cpu": cpu,
        "waited_for_core": sum(s[1] for s in stats),
        "sleeps_per_1000_calls": 1000 * sum(s[2] for s in stats) / len(work),
        "preempted_per_1000_calls": 1000 * sum(s[3] for s in stats) / len(work),
        "end_skew": (max(ends) - min(ends)) / wall,
    }


def threaded(karvelon, texts, passes, repetitions):
    """Runs of 1 and 2 threads alternating: {threads: [figures per run]}."""
    runs = {1: [], 2: []}
    for _ in range(repetitions):
        for threads in (1, 2):
            work = fresh(texts) * passes
            runs[threads].append(threaded_run(karvelon, work, threads))
            del work
    return runs


def overlap(karvelon, texts):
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


def lock_shares(clock):
    """From a bench build's per-call times: (held, taking back, without the
    lock), medians over the calls, in seconds."""
    held, unlocked, relocking = clock()
    if not held:
        return None
    return (statistics.median(held) / 1e9, statistics.median(relocking) / 1e9,
            statistics.median(unlocked) / 1e9)


def lock_held(karvelon, texts, repetitions):
    """With a bench build: (share f of a one-thread call with the interpreter
    lock held, lock-held seconds per call), medians over the calls, then over
    `repetitions` loops. Taking the lock back counts as held: with one thread
    nobody else has it."""
    clock = getattr(karvelon._karvelon, "_lock_clock", None)
    if clock is None:
        return None
    shares, held = [], []
    for _ in range(repetitions):
        texts = fresh(texts)
        scan = karvelon.scan
        clock()
        for t in texts:
            scan(t)
        h, r, u = lock_shares(clock)
        shares.append((h + r) / (h + r + u))
        held.append(h + r)
    return statistics.median(shares), statistics.median(held)


class Workers:
    """Two threads kept alive for many short runs: no thread start-up in a run."""

    def __init__(self, karvelon):
        self.karvelon = karvelon
        self.start = threading.Barrier(3)
        self.end = threading.Barrier(3)
        self.active = 0
        self.items = iter(())
        self.waited = [0.0, 0.0]
        self.clock = getattr(karvelon._karvelon, "_lock_clock", None)
        self.locks = [None, None]
        self.stop = False
        self.pool = [threading.Thread(target=self.work, args=(n,), daemon=True) for n in range(2)]
        for p in self.pool:
            p.start()

    def work(self, n):
        scan = self.karvelon.scan
        while True:
            self.start.wait()
            if self.stop:
                return
            if n < self.active:
                delay = run_queue_delay()
                if self.clock:
                    self.clock()
                for t in self.items:
                    scan(t)
                self.waited[n] = run_queue_delay() - delay
                if self.clock:
                    h, r, u = lock_shares(self.clock)
                    self.locks[n] = (h / (h + r + u), r / (h + r + u))
            self.end.wait()

    def run(self, work, threads):
        """(wall seconds, CPU seconds, largest share of the run a thread waited for a core)."""
        self.items, self.active, self.waited, self.locks = iter(work), threads, [0.0, 0.0], [None, None]
        started, started_cpu = time.perf_counter(), time.process_time()
        self.start.wait()
        self.end.wait()
        wall = time.perf_counter() - started
        return wall, time.process_time() - started_cpu, max(self.waited) / wall

    def close(self):
        self.stop = True
        self.start.wait()
        for p in self.pool:
            p.join()


def pairs(karvelon, texts, count, megabytes):
    """Short 1- and 2-thread runs in pairs of alternating order over the
    first `megabytes` of `texts`: a dict of figures."""
    chosen, size = [], 0
    for t in texts:
        if size >= megabytes * 1e6:
            break
        chosen.append(t)
        size += len(t)
    workers = Workers(karvelon)
    try:
        workers.run(fresh(chosen), 2)  # warm-up
        ratios, clean, concurrency, held, relocking = [], [], [], [], []
        for n in range(count):
            walls, busiest = {}, 0.0
            for threads in ((1, 2) if n % 2 == 0 else (2, 1)):
                work = fresh(chosen)
                wall, cpu, waited = workers.run(work, threads)
                walls[threads] = wall
                busiest = max(busiest, waited)
                if threads == 2:
                    concurrency.append(cpu / wall)
                    if workers.clock:
                        held += [x[0] for x in workers.locks]
                        relocking += [x[1] for x in workers.locks]
                del work
            ratios.append(walls[1] / walls[2])
            if busiest < 0.05:
                clean.append(ratios[-1])
    finally:
        workers.close()
    q = statistics.quantiles(ratios, n=4)
    out = {"ratio": statistics.median(ratios), "q1": q[0], "q3": q[2], "pairs": count,
           "clean_ratio": statistics.median(clean) if clean else float("nan"),
           "clean_pairs": len(clean), "concurrency": statistics.median(concurrency)}
    if held:
        out["held_share_2"] = statistics.median(held)
        out["relocking_share_2"] = statistics.median(relocking)
    return out


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def measure(options):
    """Every figure, as a dict of numbers."""
    import karvelon

    data = pathlib.Path(options.corpus).read_bytes()
    texts = documents(data, 4096)
    out = {"load_before": os.getloadavg()[0], "documents": len(texts), "bytes": len(data),
           "findings": sum(len(karvelon.scan(t)) for t in texts)}
    out["empty_wall"], out["empty_cpu"] = per_call(karvelon, [""] * 100000, options.repetitions)
    out["scan_wall"], out["scan_cpu"] = per_call(karvelon, texts, options.repetitions)
    out["summary_wall"], out["summary_cpu"] = per_call(karvelon, texts, options.repetitions,
                                                       karvelon.summary)
    out["drop_4K"] = drop_cost(karvelon, texts, options.repetitions)
    large = documents(data, 1 << 20)
    out["documents_1M"] = len(large)
    out["findings_1M"] = sum(len(karvelon.scan(t)) for t in large)
    out["scan_1M_wall"], out["scan_1M_cpu"] = per_call(karvelon, large, options.repetitions)
    out["drop_1M"] = drop_cost(karvelon, large, options.repetitions)
    for name, docs in (("4K", texts), ("1M", large)):
        runs = threaded(karvelon, docs, options.passes, options.repetitions)
        megabytes = len(data) * options.passes / 1e6
        for threads in (1, 2):
            key = f"{name}_{threads}"
            r = runs[threads]
            out[key + "_mbps"] = megabytes / median(r, "wall")
            out[key + "_cpu"] = median(r, "cpu")
            out[key + "_mb_per_cpu_s"] = megabytes / median(r, "cpu")
            out[key + "_concurrency"] = statistics.median(x["cpu"] / x["wall"] for x in r)
            out[key + "_waited_for_core"] = median(r, "waited_for_core")
            out[key + "_sleeps"] = median(r, "sleeps_per_1000_calls")
            out[key + "_preempted"] = median(r, "preempted_per_1000_calls")
            out[key + "_end_skew"] = median(r, "end_skew")
            out[key + "_wall"] = median(r, "wall")
        out[name + "_ratio"] = statistics.median(a["wall"] / b["wall"] for a, b in zip(runs[1], runs[2]))
    out["overlap"] = overlap(karvelon, fresh(texts))
    for name, docs, megabytes in (("4K", texts, options.pair_megabytes), ("1M", large, 16)):
        for key, value in pairs(karvelon, docs, options.pairs, megabytes).items():
            out[f"pairs_{name}_{key}"] = value
    for name, docs in (("empty", [""] * 100000), ("4K", texts), ("1M", large)):
        held = lock_held(karvelon, docs, options.repetitions)
        if held is not None:
            out[f"held_{name}_share"], out[f"held_{name}_per_call"] = held
            out[f"held_{name}_ceiling"] = 2 / (1 + held[0])
    out["load_after"] = os.getloadavg()[0]
    return out


def report(f):
    print(f"{f['documents']} documents, {f['bytes']} bytes, {f['findings']} findings")
    print(f"scan(''): {f['empty_wall'] * 1e6:.2f} us per call, {f['empty_cpu'] * 1e6:.2f} us CPU")
    print(f"scan(4 KB document): {f['scan_wall'] * 1e6:.1f} us per call, {f['scan_cpu'] * 1e6:.1f} us CPU "
          f"({f['bytes'] / (f['scan_cpu'] * f['documents']) / 1e6:.1f} MB per CPU second)")
    print(f"summary(4 KB document): {f['summary_wall'] * 1e6:.1f} us per call, "
          f"{f['summary_cpu'] * 1e6:.1f} us CPU")
    print(f"dropping a 4 KB document's findings ({f['findings'] / f['documents']:.1f} on average): "
          f"{f['drop_4K'] * 1e6:.2f} us")
    print(f"scan(1 MiB document): {f['scan_1M_wall'] * 1e6:.0f} us per call, "
          f"{f['scan_1M_cpu'] * 1e6:.0f} us CPU; dropping its findings "
          f"({f['findings_1M'] / f['documents_1M']:.0f} on average): {f['drop_1M'] * 1e6:.1f} us")
    for name, label in (("4K", "4 KB documents"), ("1M", "1 MiB documents")):
        for threads in (1, 2):
            k = f"{name}_{threads}"
            print(f"{label}, {threads} thread(s): {f[k + '_mbps']:.1f} MB/s ({f[k + '_wall']:.3f} s wall, "
                  f"{f[k + '_cpu']:.3f} s CPU, {f[k + '_mb_per_cpu_s']:.1f} MB per CPU second, "
                  f"concurrency {f[k + '_concurrency']:.2f}, waited for a core {f[k + '_waited_for_core']:.3f} s, "
                  f"{f[k + '_sleeps']:.1f} sleeps and {f[k + '_preempted']:.1f} preemptions per 1000 calls, "
                  f"threads ended {f[k + '_end_skew'] * 100:.1f}% of the run apart)")
        print(f"{label}: 2 threads {f[name + '_ratio']:.2f}x as fast as 1 (median of paired runs)")
    print(f"2 threads both inside scan: {f['overlap'] * 100:.0f}% of the time")
    for name, label in (("4K", "4 KB documents"), ("1M", "1 MiB documents")):
        k = f"pairs_{name}_"
        print(f"{label}, {f[k + 'pairs']} short paired runs: 2 threads {f[k + 'ratio']:.2f}x as fast as 1 "
              f"(median; quartiles {f[k + 'q1']:.2f}-{f[k + 'q3']:.2f}; concurrency {f[k + 'concurrency']:.2f}); "
              f"{f[k + 'clean_ratio']:.2f}x over the {f[k + 'clean_pairs']} pairs that never waited for a core")
        if k + "held_share_2" in f:
            print(f"{label}, 2 threads: a call held the interpreter lock {f[k + 'held_share_2'] * 100:.2f}% "
                  f"of its time and took {f[k + 'relocking_share_2'] * 100:.2f}% to take it back (medians)")
    for name, label in (("empty", "scan('')"), ("4K", "scan(4 KB document)"), ("1M", "scan(1 MiB document)")):
        if f"held_{name}_share" in f:
            print(f"{label}: interpreter lock held {f[f'held_{name}_per_call'] * 1e6:.3f} us per call, "
                  f"{f[f'held_{name}_share'] * 100:.2f}% of a call (medians over calls); 2 threads at most "
                  f"{f[f'held_{name}_ceiling']:.3f}x as fast as 1")
    print(f"load average: {f['load_before']:.2f} before, {f['load_after']:.2f} after")


def against(options):
    """Alternates this build and `options.against`, one process each time."""
    here = os.environ.get("PYTHONPATH", "")
    builds = {"this": here, "other": str(options.against)}
    args = [sys.executable, __file__, "--json", "--corpus", str(options.corpus),
            "--repetitions", str(options.repetitions), "--passes", str(options.passes),
            "--pairs", str(options.pairs), "--pair-megabytes", str(options.pair_megabytes)]
    results = {name: [] for name in builds}
    for n in range(options.rounds):
        for name in (("this", "other") if n % 2 == 0 else ("other", "this")):
            env = dict(os.environ, PYTHONPATH=builds[name])
            done = subprocess.run(args, env=env, capture_output=True, check=True, text=True)
            results[name].append(json.loads(done.stdout))
            r = results[name][-1]
            print(f"round {n + 1} {name}: 4K 1/2 threads {r['4K_1_mbps']:.1f}/{r['4K_2_mbps']:.1f} MB/s "
                  f"(x{r['4K_ratio']:.2f}, concurrency {r['4K_2_concurrency']:.2f}), 1M x{r['1M_ratio']:.2f} "
                  f"(concurrency {r['1M_2_concurrency']:.2f}); pairs 4K x{r['pairs_4K_ratio']:.2f} "
                  f"(clean x{r['pairs_4K_clean_ratio']:.2f} of {r['pairs_4K_clean_pairs']}), 1M x{r['pairs_1M_ratio']:.2f} "
                  f"(clean x{r['pairs_1M_clean_ratio']:.2f} of {r['pairs_1M_clean_pairs']})"
                  + (f"; held 4K {r['held_4K_per_call'] * 1e6:.3f} us ({r['held_4K_share'] * 100:.2f}%)"
                     if "held_4K_share" in r else "")
                  + f", load {r['load_before']:.2f}-{r['load_after']:.2f}",
                  file=sys.stderr)
    print(f"medians of {options.rounds} rounds; this = PYTHONPATH {here!r}, other = {builds['other']!r}")
    keys = list(results["this"][0]) + [k for k in results["other"][0] if k not in results["this"][0]]
    for key in keys:
        a = [r[key] for r in results["this"] if key in r]
        b = [r[key] for r in results["other"] if key in r]
        a = f"{statistics.median(a):12.6g}" if a else f"{'-':>12}"
        b = f"{statistics.median(b):12.6g}" if b else f"{'-':>12}"
        print(f"{key:28} this {a}   other {b}")


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    data_dir = os.environ.get("KARVELON_BENCH_DATA") or here / "data"
    parser.add_argument("--corpus", default=pathlib.Path(data_dir, "corpus-16M.txt"))
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--passes", type=int, default=8,
                        help="times each threaded run scans the corpus (default 8: about 130 MB)")
    parser.add_argument("--pairs", type=int, default=40,
                        help="short paired 1-/2-thread runs for the robust thread ratio (default 40)")
    parser.add_argument("--pair-megabytes", type=float, default=8,
                        help="megabytes of 4 KB documents per short run (default 8)")
    parser.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    parser.add_argument("--against", type=pathlib.Path, help="another build's package directory")
    parser.add_argument("--rounds", type=int, default=6, help="with --against: processes per build")
    options = parser.parse_args()
    if options.against:
        against(options)
        return
    figures = measure(options)
    if options.json:
        print(json.dumps(figures))
    else:
        report(figures)


if __name__ == "__main__":
    main()
