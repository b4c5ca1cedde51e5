#!/usr/bin/python3
"""Draws the material-capture images offered by the geometry gadget.

    /usr/bin/python3 scripts/make_matcaps.py [output folder]

Writes one 256 x 256 RGB PNG per material into assets/matcaps/ by default.
The output is committed; run this again only after changing a material.
Needs python3-numpy and python3-pil.

A matcap is a lit sphere seen from the front: the faces shader looks up the
pixel under the view-space normal, so every pixel here is the shade of the
normal (x, y, sqrt(1 - x^2 - y^2)). Pixels outside the sphere take the shade
of the nearest rim normal, so filtering at the edge never pulls in black.
"""
import os
import sys

import numpy as np
from PIL import Image

SIZE = 256
SS = 4  # drawn this many times larger, then reduced: cheap anti-aliasing

# name: base colour, specular colour, shininess, ambient, rim colour, rim power
MATERIALS = {
    "chrome": ((0.55, 0.57, 0.60), (1.00, 1.00, 1.00), 90.0, 0.25, (0.85, 0.88, 0.95), 2.0),
    "clay": ((0.72, 0.52, 0.40), (0.15, 0.13, 0.12), 8.0, 0.20, (0.20, 0.14, 0.10), 3.0),
    "copper": ((0.72, 0.38, 0.20), (1.00, 0.78, 0.60), 40.0, 0.12, (0.45, 0.20, 0.10), 3.0),
    "gold": ((0.80, 0.60, 0.18), (1.00, 0.92, 0.60), 50.0, 0.15, (0.50, 0.35, 0.05), 3.0),
    "jade": ((0.25, 0.62, 0.42), (0.70, 0.90, 0.80), 25.0, 0.22, (0.55, 0.85, 0.70), 2.5),
    "obsidian": ((0.08, 0.08, 0.10), (0.90, 0.90, 1.00), 120.0, 0.05, (0.30, 0.32, 0.40), 4.0),
    "pearl": ((0.62, 0.60, 0.57), (0.80, 0.80, 0.85), 30.0, 0.15, (0.35, 0.30, 0.45), 2.0),
    "plastic_red": ((0.75, 0.10, 0.10), (1.00, 1.00, 1.00), 60.0, 0.15, (0.30, 0.02, 0.02), 3.0),
}

KEY_LIGHT = np.array([-0.45, 0.55, 0.70])
FILL_LIGHT = np.array([0.60, -0.30, 0.40])


def unit(v):
    return v / np.linalg.norm(v)


def normals(size):
    """View-space normals of the sphere per pixel (y up), clamped to the rim."""
    coords = (np.arange(size) + 0.5) / size * 2.0 - 1.0
    x, y = np.meshgrid(coords, -coords)
    r = np.sqrt(x * x + y * y)
    scale = np.where(r > 0.999, 0.999 / np.maximum(r, 1e-9), 1.0)
    x, y = x * scale, y * scale
    z = np.sqrt(np.maximum(0.0, 1.0 - x * x - y * y))
    return np.stack([x, y, z], axis=-1)


def shade(n, base, specular, shininess, ambient, rim, rim_power):
    base, specular, rim = np.array(base), np.array(specular), np.array(rim)
    view = np.array([0.0, 0.0, 1.0])
    colour = np.zeros(n.shape)
    for light, strength in ((unit(KEY_LIGHT), 1.0), (unit(FILL_LIGHT), 0.35)):
        diffuse = np.clip(n @ light, 0.0, 1.0)[..., None]
        half = unit(light + view)
        highlight = (np.clip(n @ half, 0.0, 1.0) ** shininess)[..., None]
        colour += strength * (diffuse * base + highlight * specular)
    fresnel = ((1.0 - np.clip(n[..., 2], 0.0, 1.0)) ** rim_power)[..., None]
    colour += ambient * base + fresnel * rim
    return np.clip(colour, 0.0, 1.0)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "matcaps")
    os.makedirs(out, exist_ok=True)
    n = normals(SIZE * SS)
    for name, material in MATERIALS.items():
        pixels = (shade(n, *material) * 255.0 + 0.5).astype(np.uint8)
        image = Image.fromarray(pixels, "RGB").resize((SIZE, SIZE), Image.LANCZOS)
        image.save(os.path.join(out, name + ".png"), optimize=True)
        print(os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
