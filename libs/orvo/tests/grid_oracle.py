#!/usr/bin/python3
"""The four grid images of a scan, built independently with numpy.

    /usr/bin/python3 grid_oracle.py <scan.bin> <images.out>

scan.bin: u32 width, u32 height, u32 count, then per point u32 x, u32 y,
3 x f32 normal, f32 intensity, 3 x f32 colour (little-endian). images.out
receives the validity, normals, intensities and colours images, each width x
height RGBA bytes, rows in y order. Cells without a point stay zero; floats
become bytes as value * 255 truncated, in float32; the intensity range is
[min(1, smallest), max(0, largest)].
"""
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    w, h, n = np.frombuffer(data[:12], dtype="<u4")
    rec = np.dtype([("x", "<u4"), ("y", "<u4"), ("n", "<f4", 3), ("i", "<f4"), ("c", "<f4", 3)])
    pts = np.frombuffer(data[12:], dtype=rec, count=int(n))
    images = np.zeros((4, int(h), int(w), 4), dtype=np.uint8)
    ys, xs = pts["y"].astype(int), pts["x"].astype(int)

    def to_bytes(v):
        return (v.astype(np.float32) * np.float32(255)).astype(np.uint8)

    images[0, ys, xs, :3] = 255
    images[1, ys, xs, :3] = to_bytes(pts["n"] * np.float32(0.5) + np.float32(0.5))
    small = np.float32(min(1.0, float(pts["i"].min())))
    large = np.float32(max(0.0, float(pts["i"].max())))
    g = (pts["i"] - small) / (large - small) if large > small else pts["i"]
    images[2, ys, xs, :3] = to_bytes(np.repeat(g[:, None], 3, axis=1))
    images[3, ys, xs, :3] = to_bytes(pts["c"])
    images[:, ys, xs, 3] = 255
    images.tofile(sys.argv[2])


if __name__ == "__main__":
    main()
