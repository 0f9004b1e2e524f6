#!/usr/bin/env python3
"""Tokenises an HTML file with the standard library's html.parser and does nothing else:
the yardstick the bookmark file reader is measured against."""
import sys
from html.parser import HTMLParser

parser = HTMLParser(convert_charrefs=False)
with open(sys.argv[1], encoding="utf-8") as f:
    parser.feed(f.read())
parser.close()
