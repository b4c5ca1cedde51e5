#!/usr/bin/env python3
"""Reads the simulated service's request log with Python's json and base64.

  handshake LOG NAME   the first connect packet of client NAME: its raw bytes
                       and its handshake text
"""
import base64
import datetime
import json
import sys


def handshake(log, name):
    events = [json.loads(line) for line in open(log, encoding="utf-8")]
    connect = next(e for e in events if e["event"] == "control" and e["client"] == name and e["action"] == 0)
    raw = base64.b64decode(connect["packet_base64"])
    field = raw[4:132]
    end = field.index(b"\0")
    print("name=%s terminated=%s" % (field[:end].decode(), end < 128))
    print("action=%d" % int.from_bytes(raw[132:136], "little", signed=True))
    print("reserved_zero=%s" % (raw[136:1024] == bytes(888) and all(b == 0 for b in field[end:])))
    text = raw[1024:].decode("utf-8")
    assert text == connect["handshake"]
    members = json.loads(text)
    print("members=" + ",".join(sorted(members)))
    print("all_strings=%s" % all(isinstance(v, str) for v in members.values()))
    print("api_version=" + members["api_version"])
    print("api_version_sem=" + members["api_version_sem"])
    stamp = datetime.datetime.strptime(members["connection_time_request"], "%Y-%m-%dT%H:%M:%SZ")
    now = datetime.datetime.utcnow()
    print("time_close=%s" % (abs((now - stamp).total_seconds()) < 30))
    lines = text.split("\n")
    body = lines[1:-2]
    print("one_member_per_line=%s" % (lines[0] == "{" and lines[-2] == "}" and len(body) == len(members)))
    print("tab_indented=%s" % all(l.startswith("\t") and not l.startswith("\t\t") for l in body))
    print("final_line_feed=%s" % text.endswith("}\n"))


if __name__ == "__main__":
    {"handshake": handshake}[sys.argv[1]](*sys.argv[2:])
