#!/usr/bin/env python3
"""Raw-scan stand-ins for the simulated service's file camera (the layout in
tools/qurencontrol_sim/README.md), and what the scanner tools should make of
them, computed here with Python's struct and math alone.

  write PATH WIDTH HEIGHT POSE SEED   POSE: see pose()
  expect PATH      "width height", "fx fy cx cy" (intrinsics at the frame's
                   resolution), then one line per point the import keeps:
                   "column row x y z" (nan for NaN)
  lookat PATH SPACE  the 16 elements (column by column) of the camera
                   transform of the file's pose, SPACE: lookat, quren_camera,
                   tesk_camera
"""
import math
import struct
import sys

MAGIC = b"QSIMRAW1"
EPS = 2.0 ** -23
CAMERA = [1500.0, 0.0, 840.0, 0.0, 1600.0, 600.0, 0.0, 0.0, 1.0]
DISTORTION = [0.1, -0.2, 0.003, 0.004, 0.05]
# The output resolutions whose intrinsics belong to a larger full resolution.
REDUCED = {(1120, 800): (1680, 1200), (560, 800): (1680, 1200), (1032, 772): (2064, 1544)}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# Axes x, -y, -z: with position 0 the camera transform is the identity.
VIEW_AXES = [1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0]


def pose(kind):
    """identity, tilted, view (the identity transform), offset:T (view moved by
    T mm along x), zero (no axes at all)."""
    if kind == "identity":
        return [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0], [0.0, 0.0, 0.0]
    if kind == "view":
        return VIEW_AXES, [0.0, 0.0, 0.0]
    if kind.startswith("offset:"):
        return VIEW_AXES, [float(kind[7:]), 0.0, 0.0]
    if kind == "zero":
        return [0.0] * 9, [0.0, 0.0, 0.0]
    a = math.radians(30.0)
    c, s = math.cos(a), math.sin(a)
    return [1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c], [10.0, -20.0, 300.0]


def points(width, height, seed):
    """(column, row, x, y, z) of every recorded point."""
    out = {}
    special = [
        (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), (0.0, 0.0, 0.0),      # exact zeros: no point
        (1e-8, 0.0, 0.0), (0.0, -1e-7, 0.0), (1.1e-7, 1.1e-7, -1.1e-7),  # within EPS: filtered
        (1.2e-7, 0.0, 0.0),                                      # just outside: kept
        (float("nan"), 1.0, 2.0),                                # NaN: kept
    ]
    for i, xyz in enumerate(special):
        out[(1 + i, 0)] = xyz
    for r in range(1, height):
        for c in range(width):
            if (r * width + c + seed) % 53 == 0:
                out[(c, r)] = ((c - width / 2) * 0.5 + seed, (r - height / 2) * 0.5, 700 + 0.03 * c + 0.05 * r)
    return out


def write(path, width, height, kind, seed):
    rotation, translation = pose(kind)
    pts = points(width, height, seed)
    out = bytearray(MAGIC)
    out += struct.pack("<II", width, height)
    out += struct.pack("<9d", *CAMERA)
    out += struct.pack("<I", len(DISTORTION)) + struct.pack("<%dd" % len(DISTORTION), *DISTORTION)
    out += struct.pack("<9d", *rotation) + struct.pack("<3d", *translation)
    out += struct.pack("<I", 0)  # camera space
    out += struct.pack("<I", len(pts))
    for (c, r), (x, y, z) in sorted(pts.items(), key=lambda item: (item[0][1], item[0][0])):
        out += struct.pack("<IIffff", c, r, x, y, z, float((c + r) % 256))
    with open(path, "wb") as f:
        f.write(out)


def read(path):
    data = open(path, "rb").read()
    assert data[:8] == MAGIC
    width, height = struct.unpack_from("<II", data, 8)
    camera = struct.unpack_from("<9d", data, 16)
    (n,) = struct.unpack_from("<I", data, 88)
    at = 92 + 8 * n
    rotation = struct.unpack_from("<9d", data, at)
    translation = struct.unpack_from("<3d", data, at + 72)
    (count,) = struct.unpack_from("<I", data, at + 100)
    pts = [struct.unpack_from("<IIffff", data, at + 104 + 24 * i) for i in range(count)]
    return width, height, camera, rotation, translation, pts


def expect(path):
    width, height, camera, _, _, pts = read(path)
    fx, fy, cx, cy = f32(camera[0]), f32(camera[4]), f32(camera[2]), f32(camera[5])
    if (width, height) in REDUCED:
        full = REDUCED[(width, height)]
        sx, sy = f32(f32(width) / f32(full[0])), f32(f32(height) / f32(full[1]))
        fx, cx, fy, cy = f32(fx * sx), f32(cx * sx), f32(fy * sy), f32(cy * sy)
    print(width, height)
    print(repr(fx), repr(fy), repr(cx), repr(cy))
    for c, r, x, y, z, _ in pts:
        if x == 0.0 and y == 0.0 and z == 0.0:
            continue
        if all(abs(v) < EPS for v in (x, y, z)):
            continue
        print(c, r, repr(x), repr(y), repr(z))


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def normalize(a):
    n = math.sqrt(dot(a, a))
    return [v / n for v in a]


def matmul(a, b):
    """4 x 4 matrices as lists of rows."""
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


AXES = {"+x": [1, 0, 0], "+y": [0, 1, 0], "+z": [0, 0, 1], "-x": [-1, 0, 0], "-y": [0, -1, 0], "-z": [0, 0, -1]}
# up, forward, metres per unit
SPACES = {"lookat": ("+y", "-z", 0.001), "quren_camera": ("-y", "+z", 0.001), "tesk_camera": ("+y", "-z", 1.0)}


def basis(space):
    up, forward, _ = SPACES[space]
    u, f = AXES[up], AXES[forward]
    s = cross(u, f)
    return [[s[i], u[i], f[i]] for i in range(3)]  # columns side, up, forward


def conversion(source, target):
    """Coordinates of source into target: target basis times inverse(source basis), scaled."""
    bs, bt = basis(source), basis(target)
    inv = [[bs[j][i] for j in range(3)] for i in range(3)]  # orthonormal: transpose
    k = SPACES[source][2] / SPACES[target][2]
    m = [[k * sum(bt[i][l] * inv[l][j] for l in range(3)) for j in range(3)] for i in range(3)]
    return [m[0] + [0.0], m[1] + [0.0], m[2] + [0.0], [0.0, 0.0, 0.0, 1.0]]


def invert_conversion(c):
    # A scaled rotation: inverse = transpose / scale^2.
    k2 = sum(c[0][j] ** 2 for j in range(3))
    m = [[c[j][i] / k2 for j in range(3)] for i in range(3)]
    return [m[0] + [0.0], m[1] + [0.0], m[2] + [0.0], [0.0, 0.0, 0.0, 1.0]]


def lookat(path, space):
    _, _, _, rotation, translation, _ = read(path)
    p = [f32(v) for v in translation]
    y = [f32(rotation[3 * i + 1]) for i in range(3)]
    z = [f32(rotation[3 * i + 2]) for i in range(3)]
    centre = [f32(z[i] + p[i]) for i in range(3)]
    up = [-v for v in y]
    f = normalize(sub(centre, p))
    s = normalize(cross(f, up))
    u = cross(s, f)
    v = [[s[0], s[1], s[2], -dot(s, p)], [u[0], u[1], u[2], -dot(u, p)], [-f[0], -f[1], -f[2], dot(f, p)],
         [0.0, 0.0, 0.0, 1.0]]
    if space != "lookat":
        c = conversion(space, "lookat")
        v = matmul(matmul(invert_conversion(c), v), c)
    print(" ".join(repr(v[row][col]) for col in range(4) for row in range(4)))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6]))
    elif sys.argv[1] == "expect":
        expect(sys.argv[2])
    else:
        lookat(sys.argv[2], sys.argv[3])
