#!/usr/bin/env python3
"""Writes and reads the simulated service's stand-in for recorded frames
(tools/qurencontrol_sim/FileCameraFormat.md) with Python's struct, apart from
the simulator's own reader.

  write PATH SEED WIDTH HEIGHT COUNT   a frame of COUNT valid points
  expect PATH                          "width height count", then one line per
                                       point: "column row x y z texture"
"""
import random
import struct
import sys

MAGIC = b"QSIMRAW1"


def write(path, seed, width, height, count):
    rng = random.Random(seed)
    camera = [1000.0 + seed, 0.0, width / 2.0, 0.0, 1001.0 + seed, height / 2.0, 0.0, 0.0, 1.0]
    distortion = [0.01 * seed, -0.02, 0.001, 0.0, 0.003, 0.0004]
    rotation = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]
    translation = [1.5 * seed, -2.0, 300.0 + seed]
    pixels = rng.sample(range(width * height), count)
    out = bytearray(MAGIC)
    out += struct.pack("<II", width, height)
    out += struct.pack("<9d", *camera)
    out += struct.pack("<I", len(distortion)) + struct.pack("<%dd" % len(distortion), *distortion)
    out += struct.pack("<9d", *rotation) + struct.pack("<3d", *translation)
    out += struct.pack("<I", 1)  # MarkerSpace
    out += struct.pack("<I", count)
    for pixel in pixels:
        row, column = divmod(pixel, width)
        x, y, z = column * 0.25 + seed, row * 0.25, 400.0 + rng.random() * 50
        out += struct.pack("<IIffff", column, row, x, y, z, float(rng.randrange(256)))
    with open(path, "wb") as f:
        f.write(out)


def expect(path):
    data = open(path, "rb").read()
    assert data[:8] == MAGIC
    width, height = struct.unpack_from("<II", data, 8)
    at = 16 + 72
    (n,) = struct.unpack_from("<I", data, at)
    at += 4 + 8 * n + 72 + 24 + 4
    (count,) = struct.unpack_from("<I", data, at)
    at += 4
    print(width, height, count)
    for i in range(count):
        column, row, x, y, z, t = struct.unpack_from("<IIffff", data, at + 24 * i)
        print(column, row, repr(x), repr(y), repr(z), repr(t))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    else:
        expect(sys.argv[2])
