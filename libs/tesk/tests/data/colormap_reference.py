#!/usr/bin/python3
"""Writes colormap_reference.csv: the expected colour of sample values in each
of the eight colour maps, computed independently of the library.

The tabulated maps (viridis, inferno) come from matplotlib's own colour
tables, cubehelix from matplotlib's cubehelix functions (start 0.5, rotations
-1.5, hue 1, gamma 1) sampled at i/255, clipped and rounded to six decimals,
and the five small maps from their key colours. Every map is evaluated as
numpy's piecewise-linear interpolation over its keys in double precision,
after clamping the value to [0, 1] with NaN counted as 0.

Run with Debian's interpreter: /usr/bin/python3 colormap_reference.py
"""
import math
import os

import numpy as np
import matplotlib
from matplotlib import _cm

SMALL = {
    0: [(0.0, (0, 0, 1)), (0.2, (0, 1, 1)), (0.4, (0, 1, 0)), (0.6, (1, 1, 0)), (0.8, (1, 0, 0)), (1.0, (1, 0, 1))],
    1: [(0.0, (0, 0, 0.5)), (0.1, (0, 0, 1)), (0.3, (0, 1, 1)), (0.5, (0, 1, 0)), (0.7, (1, 1, 0)),
        (0.9, (1, 0, 0)), (1.0, (0.5, 0, 0))],
    2: [(0.0, (0, 0, 1)), (0.5, (1, 0, 1)), (1.0, (1, 0, 0))],
    3: [(0.0, (1, 0, 0)), (0.5, (1, 1, 0)), (1.0, (0, 1, 0))],
    4: [(0.0, (0, 0, 0)), (1.0, (1, 1, 1))],
}


def table_keys(colors):
    # Entry i sits at i times the float nearest 1/255, rounded to float.
    step = np.float32(1.0) / np.float32(255.0)
    positions = [float(np.float32(np.float32(i) * step)) for i in range(256)]
    return list(zip(positions, [tuple(float(c) for c in rgb[:3]) for rgb in colors]))


def cubehelix_colors():
    functions = _cm.cubehelix(gamma=1.0, s=0.5, r=-1.5, h=1.0)
    x = np.arange(256) / 255.0
    channels = [np.round(np.clip(functions[name](x), 0.0, 1.0), 6) for name in ("red", "green", "blue")]
    return list(zip(*channels))


def keys_of(index):
    if index in SMALL:
        # Key positions are single-precision values in the library.
        return [(float(np.float32(t)), c) for t, c in SMALL[index]]
    if index == 5:
        return table_keys(matplotlib.colormaps["viridis"].colors)
    if index == 6:
        return table_keys(matplotlib.colormaps["inferno"].colors)
    return table_keys(cubehelix_colors())


def colour(keys, value):
    v = 0.0 if math.isnan(value) else min(max(value, 0.0), 1.0)
    times = [t for t, _ in keys]
    return tuple(float(np.interp(v, times, [c[k] for _, c in keys])) for k in range(3))


def samples(keys, rng):
    values = [float("nan"), float("-inf"), float("inf"), -1.0, -1e-7, 0.0, 1.0, 1.5]
    times = [t for t, _ in keys]
    values += times
    values += [(a + b) / 2 for a, b in zip(times, times[1:])]
    values += [a + (b - a) * 0.3 for a, b in zip(times, times[1:])]
    values += list(rng.uniform(0.0, 1.0, 100))
    # The library takes floats.
    return [float(np.float32(v)) for v in values]


def main():
    rng = np.random.default_rng(20240611)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "colormap_reference.csv")
    with open(out, "w") as f:
        f.write("map,value,r,g,b\n")
        for index in range(8):
            keys = keys_of(index)
            for value in samples(keys, rng):
                r, g, b = colour(keys, value)
                f.write(f"{index},{value!r},{r!r},{g!r},{b!r}\n")


if __name__ == "__main__":
    main()
