#!/usr/bin/env python3
"""An independent reader and writer for the property-list tests: reads each file given with
Python's own plistlib, checks that all of them hold the same value, and writes that value
again beside the first one as FILE.plistlib.xml and FILE.plistlib.bin."""
import plistlib
import sys


def main(paths):
    values = []
    for path in paths:
        with open(path, "rb") as f:
            values.append(plistlib.load(f))
    for path, value in zip(paths[1:], values[1:]):
        if value != values[0]:
            print(f"{path} does not hold what {paths[0]} holds", file=sys.stderr)
            return 1
    for suffix, fmt in ((".plistlib.xml", plistlib.FMT_XML), (".plistlib.bin", plistlib.FMT_BINARY)):
        with open(paths[0] + suffix, "wb") as f:
            plistlib.dump(values[0], f, fmt=fmt, sort_keys=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
