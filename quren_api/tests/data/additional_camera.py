#!/usr/bin/env python3
"""Python's view of the additional camera's two outside forms.

  additional_camera.py text VALUES
      VALUES: a JSON file {"matrix": [9], "coefficients": [...], "rotation": [9],
      "translation": [3], "resolution": [w, h]}. Prints the calibration file as
      C's "%g" writes it: lines 1-4 each number followed by one space, line 5
      "w h".

  additional_camera.py log LOG
      The "calibration" requests of the simulated service's request log, one
      JSON line each: "mode", "hwid", "params" (the other params), "top" (the
      root's member names beside "request", sorted), "kinds" (name -> "null",
      "array", "object", "number", "string"), "calibration" (as sent, its
      double matrices decoded), "map", "frames", "images" (float matrices
      decoded: {"w", "h", "values"}, "d" unpacked with struct '<Nf'; a
      matrix without "d" has "values" null), "focal_length", "pixel_size",
      "markers_positions".
"""
import base64
import json
import struct
import sys


def text(path):
    v = json.load(open(path, encoding="utf-8"))
    out = "".join("%g " % x for x in v["matrix"]) + "\n"
    out += "".join("%g " % x for x in v["coefficients"]) + "\n"
    out += "".join("%g " % x for x in v["rotation"]) + "\n"
    out += "".join("%g " % x for x in v["translation"]) + "\n"
    out += "%d %d\n" % tuple(v["resolution"])
    sys.stdout.write(out)


def unpack(matrix, kind, size):
    if matrix is None:
        return None
    w, h = matrix["w"], matrix["h"]
    d = matrix.get("d")
    values = None
    if d is not None:
        raw = base64.b64decode(d, validate=True)
        n = w * h
        if len(raw) != n * size:
            raise SystemExit("d holds %d bytes, not %d x %d" % (len(raw), n, size))
        values = list(struct.unpack("<%d%s" % (n, kind), raw))
    return {"w": w, "h": h, "values": values}


def kind_of(value):
    if value is None:
        return "null"
    for name, t in (("array", list), ("object", dict), ("string", str), ("bool", bool)):
        if isinstance(value, t):
            return name
    return "number"


def log(path):
    for line in open(path, encoding="utf-8"):
        event = json.loads(line)
        if event["event"] != "request" or event.get("command") != "calibration":
            continue
        root = json.loads(event["text"])
        request = root["request"]
        params = dict(request.get("params", {}))
        out = {
            "mode": request.get("mode"),
            "hwid": params.pop("HardwareIdentification", None),
            "params": params,
            "top": sorted(k for k in root if k != "request"),
            "kinds": {k: kind_of(v) for k, v in root.items() if k != "request"},
        }
        if "calibration" in root:
            c = json.loads(json.dumps(root["calibration"]))
            c["settings"]["matrix"] = unpack(c["settings"]["matrix"], "d", 8)
            c["transformation"]["r"] = unpack(c["transformation"]["r"], "d", 8)
            out["calibration"] = c
        if "map" in root:
            out["map"] = unpack(root["map"], "f", 4)
        for name in ("frames", "images"):
            if name in root:
                out[name] = None if root[name] is None else [unpack(m, "f", 4) for m in root[name]]
        for name in ("focal_length", "pixel_size", "markers_positions"):
            if name in root:
                out[name] = root[name]
        print(json.dumps(out))


if __name__ == "__main__":
    {"text": text, "log": log}[sys.argv[1]](sys.argv[2])
