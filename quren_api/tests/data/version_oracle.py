"""Reads version texts the way the library's parser must, with Python's re.

re is a backtracking engine with the same greedy first-match rule as the C++
ECMAScript engine, so the groups it finds are the reference. Input: one text a
line, hex-encoded (texts may hold any byte). Output, one line each: "0" for a
refused text, else "1 major minor patch build pre commit" with pre and commit
hex-encoded ("-" when empty).
"""
import re
import sys

PATTERN = re.compile(
    r"^\s*([\d]+)\.([\d]+)(?:\.([\d]+))?(?:-([A-Za-z0-9-_.]+))?(?:\+([\d]+))?"
    r"(?:(?:(?:[\.+](?:sha|git)[\.+])| - Commit ID: #| - #)+([0-9a-fA-F]+))?\s*$",
    re.ASCII,
)


def read(text):
    m = PATTERN.fullmatch(text)
    if m is None:
        return "0"
    numbers = [int(m.group(g)) if m.group(g) is not None else 0 for g in (1, 2, 3, 5)]
    if any(n > 0xFFFFFFFF for n in numbers) or any(n > 9999 for n in numbers[:3]):
        return "0"
    texts = [(m.group(g) or "").encode("latin-1").hex() or "-" for g in (4, 6)]
    return " ".join(["1"] + [str(n) for n in numbers] + texts)


with open(sys.argv[1]) as lines:
    for line in lines:
        print(read(bytes.fromhex(line.strip()).decode("latin-1")))
