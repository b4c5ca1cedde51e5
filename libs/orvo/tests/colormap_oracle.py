#!/usr/bin/python3
"""Colours of float data mapped through a colour map, computed independently.

    /usr/bin/python3 colormap_oracle.py <reference.csv> <values.f32> <map> <correction> [points|vertices]

values.f32 holds little-endian float32 values. The range runs from min(0, min)
to max(0, max); t = (v - smallest) / ((largest - smallest) / correction), in
float32, clamped to [0, 1] (the 0 / 0 of an all-zero range counts as 0 for
points and as 1 for vertices, the mesh rule), then looked up in the reference table of the map
(linear between its sampled values). Prints one line "r g b" per value, each
channel times 255.
"""
import csv
import sys

import numpy as np


def main():
    reference, values_path, cmap, correction = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    undefined = 1.0 if len(sys.argv) > 5 and sys.argv[5] == "vertices" else 0.0
    xs, rgb = [], []
    with open(reference) as f:
        for row in csv.DictReader(f):
            if int(row["map"]) != cmap:
                continue
            x = float(row["value"])
            if np.isfinite(x) and 0.0 <= x <= 1.0:
                xs.append(x)
                rgb.append((float(row["r"]), float(row["g"]), float(row["b"])))
    order = np.argsort(xs, kind="stable")
    xs = np.asarray(xs)[order]
    rgb = np.asarray(rgb)[order]
    xs, first = np.unique(xs, return_index=True)
    rgb = rgb[first]

    v = np.fromfile(values_path, dtype="<f4")
    smallest = np.float32(min(0.0, float(v.min())))
    largest = np.float32(max(0.0, float(v.max())))
    s = np.float32((largest - smallest) / np.float32(correction))
    with np.errstate(invalid="ignore", divide="ignore"):
        t = ((v - smallest) / s).astype(np.float32)
    t = np.clip(np.where(np.isnan(t), np.float32(undefined), t), 0.0, 1.0)
    out = np.stack([np.interp(t, xs, rgb[:, c]) for c in range(3)], axis=1) * 255.0
    for r, g, b in out:
        print("%.4f %.4f %.4f" % (r, g, b))


if __name__ == "__main__":
    main()
