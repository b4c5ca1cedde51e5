#!/usr/bin/python3
"""Reads and evaluates camera key-frame tracks independently of the C++ code.

    /usr/bin/python3 keyframe_track.py show <file>
        Loads a key-frame file with Python's json and prints one line per key:
        "time|position|target|up|member names", the texts as stored.
    /usr/bin/python3 keyframe_track.py cubic <file>
        The file holds "keys n", n lines "time tx ty tz px py pz ux uy uz", then
        "samples m" and m lines "t tx ty tz px py pz ux uy uz" (the C++ result).
        Evaluates the uniform Catmull-Rom track with numpy at each t and prints
        the largest absolute difference to the C++ result.
"""
import json
import sys

import numpy as np


def show(path):
    with open(path, encoding="utf-8") as f:
        root = json.load(f)
    for element in root:
        time, members = element
        print("|".join([time, members["position"], members["target"], members["up"], ",".join(members.keys())]))


def catmull_rom(p0, p1, p2, p3, t):
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t ** 2
                  + (3 * p1 - p0 - 3 * p2 + p3) * t ** 3)


def evaluate(times, values, t):
    if t <= times[0]:
        return values[0]
    if t >= times[-1]:
        return values[-1]
    i = int(np.searchsorted(times, t, side="left")) - 1  # times[i] < t <= times[i + 1]
    f = (t - times[i]) / (times[i + 1] - times[i])
    last = len(times) - 1
    return catmull_rom(values[max(i - 1, 0)], values[i], values[i + 1], values[min(i + 2, last)], f)


def cubic(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    n = int(lines[0].split()[1])
    keys = np.array([[float(x) for x in line.split()] for line in lines[1:1 + n]], dtype=np.float64)
    m = int(lines[1 + n].split()[1])
    samples = np.array([[float(x) for x in line.split()] for line in lines[2 + n:2 + n + m]], dtype=np.float64)
    times, values = keys[:, 0], keys[:, 1:]
    worst = 0.0
    for row in samples:
        expected = evaluate(times, values, row[0])
        worst = max(worst, float(np.max(np.abs(expected - row[1:]))))
    print(f"{m} {worst:.9g}")


if __name__ == "__main__":
    {"show": show, "cubic": cubic}[sys.argv[1]](sys.argv[2])
