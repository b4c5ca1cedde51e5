#!/usr/bin/python3
"""The framework's load-time colours in single precision, from the bytes alone
(struct rounds every step to float32): a byte times the float nearest 1/255,
a mix a + (b - a) * t, a scale clamped to [0, 1]. Prints "name r g b", each
channel as repr of the float32 value widened to double."""
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


STEP = f32(1.0 / 255.0)


def colour(r, g, b):
    return [f32(c * STEP) for c in (r, g, b)]


def mix(a, b, t):
    return [f32(x + f32(f32(y - x) * f32(t))) for x, y in zip(a, b)]


def scale(s, a):
    return [min(1.0, max(0.0, f32(f32(s) * x))) for x in a]


white = colour(255, 255, 255)
rows = {
    'border': colour(26, 26, 26),
    'white': white,
    'light0': mix(colour(252, 223, 78), white, 0.95),
    'light1': scale(0.4, mix(colour(5, 157, 255), white, 0.9)),
    'light2': colour(204, 204, 204),
}
for name, value in rows.items():
    print(name, ' '.join(repr(v) for v in value))
