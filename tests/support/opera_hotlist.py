"""A small reader of Opera's hotlist text (bookmarks.adr), written apart from the application's
own, for the tests that check what a save kept: every item with its kind, its folder and all
its key lines as they stand."""


def _decode(data):
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    return data.decode("utf-8", errors="replace")


def read(data):
    """The items of a hotlist, in file order: dictionaries with "kind" ("URL", "FOLDER",
    "SEPERATOR" or the header word as written), "path" (the places in this list of the
    folders around it, outermost first) and "fields" (key to value, every key line of the
    item; a key met twice keeps its first value, as Opera does)."""
    lines = _decode(data).replace("\r\n", "\n").replace("\r", "\n").split("\n")
    items = []
    path = []
    current = None
    # The header: up to the first empty line.
    i = 0
    while i < len(lines) and lines[i].strip() != "":
        i += 1
    for line in lines[i:]:
        stripped = line.strip()
        if stripped.startswith("#"):
            current = {"kind": stripped[1:], "path": tuple(path), "fields": {}}
            items.append(current)
            if stripped == "#FOLDER":
                path.append(len(items) - 1)
            continue
        if stripped == "-":
            if path:
                path.pop()
            current = None
            continue
        if current is None or "=" not in line:
            continue
        key, _, value = line.lstrip(" \t").partition("=")
        current["fields"].setdefault(key, value)
    return items
