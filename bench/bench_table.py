#!/usr/bin/env python3
"""The table of scripts/bench: each road run against its yardstick in pairs (A, B, A, B, ...),
each row the medians of both whole processes' CPU times (user + system, start-up included:
on a shared machine the wall clock measures the others' load) and the median of the pairs'
ratios (yardstick / ours: how many times faster we are), then what a bookmark costs.

usage: bench_table.py BUILD_DIR DATA_DIR RUNS XML BINARY PLISTLIB_XML PLISTLIB_BINARY HTML
Every run's JSON line goes to DATA_DIR/bench-runs.jsonl."""
import json
import os
import resource
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(command, log):
    """Runs one process; its JSON line (the last line it prints) with the whole process's wall
    and CPU milliseconds added."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate()
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    status = process.returncode
    if status != 0:
        sys.exit("bench: %s failed (%d): %s" % (" ".join(command), status, err.decode(errors="replace")))
    lines = out.decode().strip().splitlines()
    figures = json.loads(lines[-1]) if lines and lines[-1].startswith("{") else {}
    figures["process_wall_ms"] = wall * 1000
    figures["process_cpu_ms"] = (after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1000
    log.write(json.dumps({"command": command, "figures": figures}) + "\n")
    return figures


def paired(runs, ours, yardstick, our_ms, their_ms, log):
    """Medians of our times, their times and the ratios pair by pair, and our last figures."""
    pairs = []
    last = None
    for _ in range(runs):
        a = run(ours, log)
        b = run(yardstick, log)
        pairs.append((our_ms(a), their_ms(b)))
        last = a
    ours_ms = statistics.median(p[0] for p in pairs)
    theirs_ms = statistics.median(p[1] for p in pairs)
    ratios = [p[1] / p[0] for p in pairs]
    return ours_ms, theirs_ms, statistics.median(ratios), min(ratios), max(ratios), last


def cpu_ms(figures):
    return figures["process_cpu_ms"]


def main():
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    build, data, runs, xml, binary, pyxml, pybin, html = sys.argv[1:]
    runs = int(runs)
    bench = os.path.join(build, "bin", "quendle-bench")
    plistlib = [sys.executable, os.path.join(ROOT, "bench", "plistlib_bench.py")]
    tokenize = [sys.executable, os.path.join(ROOT, "bench", "netscape", "tokenize_html.py")]
    out = os.path.join(data, "main-road-out.plist")
    rows = []
    costs = []
    with open(os.path.join(data, "bench-runs.jsonl"), "a") as log:
        for label, path in (("XML", pyxml), ("binary", pybin)):
            o, t, r, lo, hi, _ = paired(runs, [bench, "plist", path], plistlib + [path], cpu_ms, cpu_ms, log)
            rows.append(("plist parse + write vs plistlib load + dump, %s" % label, o, t, r, lo, hi, ">= 10x"))
        for label, path in (("XML", pyxml), ("binary", pybin)):
            o, t, r, lo, hi, last = paired(runs, [bench, "main-road", "Safari", path, out], plistlib + [path],
                                           cpu_ms, cpu_ms, log)
            rows.append(("main road Safari vs plistlib load + dump, %s" % label, o, t, r, lo, hi, ">= 6x"))
            costs.append(("Safari open, plistlib's %s" % label, last))
        o, t, r, lo, hi, last = paired(runs, [bench, "open", "Firefox", html], tokenize + [html],
                                       cpu_ms, cpu_ms, log)
        rows.append(("Netscape HTML open vs html.parser tokenising", o, t, r, lo, hi, ">= 10x"))
        costs.append(("Netscape HTML open", last))
        peaks = []
        for _ in range(runs):
            peaks.append(run([bench, "open", "Firefox", html], log))
        dupes = [run([bench, "dupes", xml], log) for _ in range(runs)]

    print("| road (whole processes' CPU) | ours (ms) | yardstick (ms) | ratio (min-max) | goal |")
    print("|---|---|---|---|---|")
    for label, o, t, r, lo, hi, goal in rows:
        print("| %s | %.0f | %.0f | %.1fx (%.1f-%.1f) | %s |" % (label, o, t, r, lo, hi, goal))
    peak = statistics.median(f["peak_rss_mb"] for f in peaks)
    print("| peak memory, HTML open of %.0f MB (%d bookmarks) | %.1f MB | | | <= 50 MB |"
          % (os.path.getsize(html) / 1e6, peaks[-1]["bookmarks"], peak))
    print("| duplicate analysis of %d bookmarks, CPU (wall) | %.0f (%.0f) | | | < 100 ms |"
          % (dupes[-1]["bookmarks"], statistics.median(f["analyze_cpu_ms"] for f in dupes),
             statistics.median(f["analyze_ms"] for f in dupes)))
    print()
    print("| what a bookmark costs (last run) | bytes | allocations | open peak - empty process |")
    print("|---|---|---|---|")
    for label, f in costs:
        print("| %s | %.0f | %.1f | %.1f - %.1f MB |" % (label, f["open_bytes_per_bookmark"],
                                                      f["open_allocations_per_bookmark"],
                                                      f["open_peak_rss_mb"], f["empty_rss_mb"]))
    print("(%d paired runs each; the load average was %s at the end)" % (runs, open("/proc/loadavg").read().split()[0]))


if __name__ == "__main__":
    main()
