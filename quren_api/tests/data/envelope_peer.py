#!/usr/bin/env python3
"""Reads what the command layer writes, with Python's own json and base64.

  request FILE    prints the parsed request: its top-level keys, the key
                  order of every object as written, the indentation, and
                  repr() of every number
  base64 FILE...  prints the standard base64 of each file's bytes, a line each
"""
import base64
import json
import sys


def request(path):
    text = open(path, encoding="utf-8").read()
    orders = []

    def keep(pairs):
        orders.append([k for k, _ in pairs])
        return dict(pairs)

    root = json.loads(text, object_pairs_hook=keep)
    numbers = []

    def walk(v):
        if isinstance(v, dict):
            for x in v.values():
                walk(x)
        elif isinstance(v, list):
            for x in v:
                walk(x)
        elif isinstance(v, float) or (isinstance(v, int) and not isinstance(v, bool)):
            numbers.append(repr(v))

    walk(root)
    indents = sorted({line[: len(line) - len(line.lstrip())] for line in text.splitlines() if line[:1].isspace()})
    print("top=" + ",".join(root.keys()))
    print("sorted=" + str(all(o == sorted(o) for o in orders)))
    print("indent=" + ("tabs" if all(set(i) == {"\t"} for i in indents) and indents else "other"))
    print("numbers=" + ",".join(numbers))
    print("request=" + ",".join(root["request"].keys()))


def b64(*paths):
    for path in paths:
        print(base64.b64encode(open(path, "rb").read()).decode("ascii"))


if __name__ == "__main__":
    {"request": request, "base64": b64}[sys.argv[1]](*sys.argv[2:])
