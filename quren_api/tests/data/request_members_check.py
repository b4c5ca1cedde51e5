#!/usr/bin/env python3
"""Compares request texts with a table of member paths and JSON kinds.

Usage: request_members_check.py TABLE FOLDER
Each FOLDER/<Type>.<variant>.json is one request text; the members under
"request"."params" must be exactly the table's rows for <Type>. Prints one line
per difference and exits 1 when there is any.
"""
import json
import os
import sys


def kind(value):
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, int):
        return "int"
    if isinstance(value, float):
        return "real"
    if isinstance(value, str):
        return "text"
    if isinstance(value, list):
        return "array"
    if value is None:
        return "null"
    return "object"


def flatten(value, path, found, empty_arrays):
    if isinstance(value, dict) and value:
        for name, member in value.items():
            flatten(member, path + [name], found, empty_arrays)
        return
    found[".".join(path)] = kind(value)
    if isinstance(value, list):
        if not value:
            empty_arrays.add(".".join(path + ["[]"]))
        for element in value:
            flatten(element, path + ["[]"], found, empty_arrays)


def main():
    table = {}
    with open(sys.argv[1]) as rows:
        for row in rows:
            if row.startswith("#") or not row.strip():
                continue
            name, path, member_kind = row.rstrip("\n").split("\t")
            table.setdefault(name, {})
            if path != "-":
                table[name][path] = member_kind
    problems = []
    checked = 0
    for file_name in sorted(os.listdir(sys.argv[2])):
        type_name = file_name.split(".")[0]
        with open(os.path.join(sys.argv[2], file_name)) as text:
            root = json.load(text)
        checked += 1
        if list(root.keys()) != ["request"]:
            problems.append(f"{file_name}: root members {list(root.keys())}")
            continue
        expected = table.get(type_name)
        if expected is None:
            problems.append(f"{file_name}: no rows for {type_name}")
            continue
        request = root["request"]
        if not expected:
            if "params" in request:
                problems.append(f"{file_name}: params written: {request['params']}")
            continue
        found = {}
        empty_arrays = set()
        flatten(request.get("params", {}), [], found, empty_arrays)
        for path, member_kind in expected.items():
            if any(path == e or path.startswith(e + ".") for e in empty_arrays):
                continue
            if path not in found:
                problems.append(f"{file_name}: missing {path}")
            elif found[path] != member_kind:
                problems.append(f"{file_name}: {path} is {found[path]}, expected {member_kind}")
        for path in found:
            if path not in expected:
                problems.append(f"{file_name}: unexpected {path} ({found[path]})")
    for problem in problems:
        print(problem)
    print(f"checked {checked}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
