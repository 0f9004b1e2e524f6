#!/usr/bin/env python3
"""Python's plistlib doing what `quendle-bench plist FILE` does: load a property list,
dump it again in its own format, and print one JSON line with the same fields."""
import json
import plistlib
import resource
import sys
import time


def main():
    if len(sys.argv) != 2:
        print("usage: plistlib_bench.py FILE", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    binary = data.startswith(b"bplist00")
    start = time.perf_counter()
    value = plistlib.loads(data)
    parse_ms = (time.perf_counter() - start) * 1000
    start = time.perf_counter()
    out = plistlib.dumps(value, fmt=plistlib.FMT_BINARY if binary else plistlib.FMT_XML, sort_keys=True)
    write_ms = (time.perf_counter() - start) * 1000
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(json.dumps({"format": "binary" if binary else "xml", "bytes": len(data),
                      "parse_ms": round(parse_ms, 1), "write_ms": round(write_ms, 1),
                      "identical": out == data, "peak_rss_mb": round(peak, 1)}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
