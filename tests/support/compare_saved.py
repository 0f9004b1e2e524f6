#!/usr/bin/env python3
"""Compares a bookmark file as read with the same collection as the application saved it,
with readers written apart from the application's (html.parser, plistlib, sqlite3 and the
small Opera reader beside this file): every bookmark and folder with every attribute and
value it holds must be there again. The only differences allowed are the edits the test made
and what a save changes on purpose, each named below.

    compare_saved.py FORMAT ORIGINAL SAVED [FORMAT ORIGINAL SAVED ...]

FORMAT: html, safari, camino, opera or shiira. The test renamed the first bookmark or folder
of every folder (not of the top level) by appending RENAMED to its name, then sorted and
saved; the order of items within a folder is therefore not compared. Differences are printed,
one a line; the exit status is 1 when there are any."""
import collections
import html.parser
import os
import plistlib
import re
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import opera_hotlist  # noqa: E402

RENAMED = " (renamed)"

# What a save changes on purpose: an attribute the original lacks and the save adds, by format.
ADDED_ON_SAVE = {
    # Items get persistent identifiers where they have none (OmniWeb's are bookmarkid).
    "html": {"id", "bookmarkid"},
    "safari": {"WebBookmarkUUID"},
    "camino": {"UUID"},
    "opera": {"QUENDLE_UUID", "ID"},
    "shiira": set(),
}
# Attributes whose value a save sets whatever it was: the file's heading date (the time of the
# save); the sibling position and the change counter of a database row (the order is sorted).
STAMPED = {
    "html": {("heading", "last_modified")},
    "shiira": {("row", "ZINDEX"), ("row", "Z_OPT")},
}


class Item:
    """One bookmark, folder, separator or other entry: its kind, the folders it stands in
    (outermost first), its name and its attributes."""

    def __init__(self, kind, parents, name, attrs):
        self.kind, self.parents, self.name, self.attrs = kind, tuple(parents), name, dict(attrs)

    @property
    def path(self):
        return tuple(p.name for p in self.parents)


# --- Netscape bookmark HTML --------------------------------------------------------------------

CHARSETS = {"x-mac-roman": "mac_roman", "x-mac-system": "mac_roman", "macintosh": "mac_roman",
            "shift_jis": "cp932", "x-sjis": "cp932"}


def decode_html(data):
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    m = re.search(rb"charset\s*=\s*[\"']?([A-Za-z0-9_.:-]+)", data[:4096], re.I)
    name = m.group(1).decode("ascii").lower() if m else "utf-8"
    for codec in (CHARSETS.get(name, name), "utf-8"):
        try:
            return data.decode(codec)
        except (LookupError, UnicodeDecodeError):
            pass
    return data.decode("latin-1")


class NetscapeParser(html.parser.HTMLParser):
    """omniWeb: the dialect of OmniWeb's files, where a folder's name stands in an anchor (inside
    "<h3>" or not) and a list follows the line of the folder that holds it."""

    def __init__(self, omniWeb=False):
        super().__init__(convert_charrefs=True)
        self.omniWeb = omniWeb
        self.items = []
        self.path = []  # the folders whose lists are open (None: a list of no folder)
        self.text_of = None  # the item whose name or description is being read, and which
        self.text_kind = None
        self.last = None

    def _path(self):
        return [p for p in self.path if p is not None]

    def _end_text(self):
        if self.text_of is not None and self.text_kind == "dd":
            text = self.text_of.attrs["<dd>"]
            self.text_of.attrs["<dd>"] = text.replace("\r\n", "\n").replace("\r", "\n").rstrip()
        self.text_of = self.text_kind = None

    def handle_starttag(self, tag, attrs):
        self._end_text()
        a = {k: v for k, v in attrs}
        if self.omniWeb and tag == "a" and self.last is not None and self.last.kind == "folder" \
                and not self.last.opened and not self.last.name:
            self.last.attrs.update(a)  # the anchor of a folder's heading
            self.text_of, self.text_kind = self.last, "name"
            return
        if tag in ("a", "h3", "hr"):
            kind = {"a": "bookmark", "h3": "folder", "hr": "separator"}[tag]
            item = Item(kind, self._path(), "", a)
            item.opened = False
            self.items.append(item)
            self.last = item
            if tag != "hr":
                self.text_of, self.text_kind = item, "name"
        elif tag == "h1":
            item = Item("heading", [], "", a)
            self.items.append(item)
            self.text_of, self.text_kind = item, "name"
        elif tag == "dd" and self.last is not None:
            self.last.attrs["<dd>"] = ""
            self.text_of, self.text_kind = self.last, "dd"
        elif tag == "dl":
            if self.omniWeb and self.last is not None and not self.last.opened:
                self.last.kind = "folder"  # whatever its tag: a list follows it
                self.last.attrs.update({"dl:" + k: v for k, v in a.items()})
            if self.last is not None and self.last.kind == "folder" and not self.last.opened:
                self.last.opened = True
                self.path.append(self.last)
            else:
                self.path.append(None)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        self._end_text()
        if tag == "dl" and self.path:
            self.path.pop()

    def handle_data(self, data):
        if self.text_of is None:
            return
        if self.text_kind == "name":
            self.text_of.name += data
        else:
            self.text_of.attrs["<dd>"] += data


def read_html(path):
    with open(path, "rb") as f:
        text = decode_html(f.read())
    parser = NetscapeParser(omniWeb="<bookmarkInfo" in text)
    parser.feed(text)
    parser.close()
    parser._end_text()
    items = parser.items
    if parser.omniWeb:
        items.append(Item("heading", [], "", {"omniweb": True}))
    return items


def first_children(items, kinds, top=False):
    """The items renamed by the test: the first of the given kinds in every folder (and at the
    top level when top is set)."""
    seen = set()
    chosen = []
    for item in items:
        place = id(item.parents[-1]) if item.parents else None
        if item.kind in kinds and (item.parents or top) and place not in seen:
            seen.add(place)
            chosen.append(item)
    return chosen


def first_children_html(items):
    # An OmniWeb file is one collection (its bar, menu or shared items): its top level is a folder.
    omniWeb = any(i.kind == "heading" and i.attrs.get("omniweb") for i in items)
    return first_children([i for i in items if i.name or i.kind == "folder"], ("bookmark", "folder"), omniWeb)


# --- Property lists ----------------------------------------------------------------------------

def read_plist(path, safari):
    with open(path, "rb") as f:
        root = plistlib.load(f)
    items = [Item("root", [], "", {k: v for k, v in root.items() if k != "Children"})]

    def name_of(entry):
        if safari and entry.get("WebBookmarkType") == "WebBookmarkTypeLeaf":
            return entry.get("URIDictionary", {}).get("title", "")
        return entry.get("Title", "")

    def walk(entries, path):
        for entry in entries:
            if not isinstance(entry, dict):
                items.append(Item("value", path, "", {"value": entry}))
                continue
            attrs = {k: v for k, v in entry.items() if k != "Children"}
            if safari and "URIDictionary" in attrs:
                attrs["URIDictionary"] = {k: v for k, v in attrs["URIDictionary"].items() if k != "title"}
            if not safari:
                attrs.pop("Title", None)
            elif entry.get("WebBookmarkType") != "WebBookmarkTypeLeaf":
                attrs.pop("Title", None)
            item = Item("list" if "Children" in entry else "entry", path, name_of(entry), attrs)
            items.append(item)
            if "Children" in entry:
                walk(entry["Children"], path + [item])

    walk(root.get("Children", []), [])
    return items


def first_children_plist(items):
    # Proxies are not shown as items; Camino's separators are not renamed.
    return first_children([i for i in items if i.attrs.get("WebBookmarkType") != "WebBookmarkTypeProxy"
                           and i.attrs.get("Status") != 9], ("list", "entry"))


# --- Opera hotlist -----------------------------------------------------------------------------

def read_opera(path):
    with open(path, "rb") as f:
        entries = opera_hotlist.read(f.read())
    items = []
    for e in entries:
        fields = dict(e["fields"])
        name = fields.pop("NAME", "")
        # The identifier a save adds also ends the description; an empty description and none
        # are the same to Opera.
        desc = fields.get("DESCRIPTION")
        if desc is not None:
            desc = re.sub("(\x02\x02)*QUENDLE_UUID=.*$", "", desc)
            if desc == "":
                del fields["DESCRIPTION"]
            else:
                fields["DESCRIPTION"] = desc
        items.append(Item(e["kind"], [items[i] for i in e["path"]], name, fields))
    return items


def first_children_opera(items):
    return first_children(items, ("URL", "FOLDER"))


# --- Shiira database ---------------------------------------------------------------------------

def read_shiira(path):
    db = sqlite3.connect(path)
    db.row_factory = sqlite3.Row
    rows = {row["Z_PK"]: dict(row) for row in db.execute("SELECT * FROM ZBOOKMARK")}
    db.close()

    # The bar (and the root) are written with the application's bar title, whatever they had.
    def title_of(row):
        return "<bar>" if row.get("ZTYPE") in ("BookmarksBar", "Root") else (row.get("ZTITLE") or "")

    items = {pk: Item("row", [], title_of(row), {k: v for k, v in row.items() if k not in ("ZTITLE", "ZPARENT")})
             for pk, row in rows.items()}
    for pk, item in items.items():
        parents = []
        seen = set()
        parent = rows[pk].get("ZPARENT")
        while parent in rows and parent not in seen:
            seen.add(parent)
            if rows[parent].get("ZTYPE") != "Root":
                parents.append(items[parent])
            parent = rows[parent].get("ZPARENT")
        item.parents = tuple(reversed(parents))
    return [items[pk] for pk in sorted(items)]


def first_children_shiira(items):
    ordered = sorted(items, key=lambda i: i.attrs.get("ZINDEX") if i.attrs.get("ZINDEX") is not None else -1)
    return first_children([i for i in ordered if i.attrs.get("ZTYPE") in ("Folder", "HTML", "JaavScript", "RSS")],
                          ("row",))


# --- Comparison --------------------------------------------------------------------------------

READERS = {
    "html": (read_html, first_children_html),
    "safari": (lambda p: read_plist(p, True), first_children_plist),
    "camino": (lambda p: read_plist(p, False), first_children_plist),
    "opera": (read_opera, first_children_opera),
    "shiira": (read_shiira, first_children_shiira),
}


def key(item, fmt, original):
    attrs = dict(item.attrs)
    for kind, name in STAMPED.get(fmt, ()):
        if kind == item.kind:
            attrs.pop(name, None)
            attrs.pop(name.upper(), None)
    return (item.kind, item.path, item.name, repr(sorted(attrs.items(), key=lambda kv: kv[0])))


def compare(fmt, original_path, saved_path):
    read, first_children = READERS[fmt]
    original = read(original_path)
    saved = read(saved_path)
    # The test's renames, applied to what was read (the paths under a folder follow its name).
    for item in first_children(original):
        item.name += RENAMED
    # Attributes a save adds where the original has none.
    added = ADDED_ON_SAVE.get(fmt, set())
    by_place = collections.defaultdict(list)
    for item in original:
        by_place[(item.kind, item.path, item.name)].append(item)
    for item in saved:
        for name in list(item.attrs):
            if name in added and not any(name in o.attrs for o in by_place.get((item.kind, item.path, item.name), [])):
                del item.attrs[name]
    before = collections.Counter(key(i, fmt, True) for i in original)
    after = collections.Counter(key(i, fmt, False) for i in saved)
    problems = []
    for k, n in (before - after).items():
        problems.append(f"lost ({n}x): {k}")
    for k, n in (after - before).items():
        problems.append(f"new ({n}x): {k}")
    return problems


def main(argv):
    args = argv[1:]
    if not args or len(args) % 3 or any(f not in READERS for f in args[::3]):
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for fmt, original, saved in zip(args[::3], args[1::3], args[2::3]):
        problems = compare(fmt, original, saved)
        if problems:
            failed = True
            print(f"== {original}")
            for p in sorted(problems):
                print(p)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
