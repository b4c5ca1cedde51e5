#!/usr/bin/python3
"""Builds the image a list of printed texts should give, with FreeType itself
(python3-freetype), from the text renderer's documented rules only:

- glyphs of codes 0 to 127 rendered by FT_Load_Char(FT_LOAD_RENDER) at the
  pixel size (truncated), width 0; codes 128 to 255 have no glyph and count
  as nothing;
- W = sum of advance.x // 64, H = tallest bitmap rows; pen start by alignment
  (value mod 3: left, centre -W/2, right -W; value div 3: top +H, middle
  +H/2, baseline +0; halves truncated toward zero; above 8 behaves as 4);
- each bitmap's top-left pixel at (pen.x + bitmap_left, pen.y - bitmap_top),
  pen.x += advance.x // 64;
- colour blended over the target as src * a + dst * (1 - a), a = coverage.

Usage: freetype_text.py layout.json out.rgb
layout: {"width": w, "height": h, "background": [r, g, b],
       "prints": [{"font": path, "size": px, "x": x, "y": y, "alignment": a,
                   "text": [codes...], "colour": [r, g, b], "origin": [ox, oy]}]}
Writes width * height * 3 bytes, top row first.
"""
import json
import sys

import freetype


def trunc_half(v):
    return int(v / 2)  # toward zero


def glyphs_of(face, codes):
    result = []
    for code in codes:
        if code > 127:
            result.append(None)
            continue
        try:
            face.load_char(code, freetype.FT_LOAD_RENDER)
        except freetype.FT_Exception:
            result.append(None)
            continue
        g = face.glyph
        bm = g.bitmap
        rows = []
        for r in range(bm.rows):
            rows.append(bytes(bm.buffer[r * bm.pitch:r * bm.pitch + bm.width]))
        result.append({"width": bm.width, "rows": bm.rows, "left": g.bitmap_left, "top": g.bitmap_top,
                       "advance": g.advance.x, "bitmap": rows})
    return result


def main():
    layout = json.load(open(sys.argv[1]))
    w, h = layout["width"], layout["height"]
    bg = layout.get("background", [0, 0, 0])
    image = [[list(bg) for _ in range(w)] for _ in range(h)]
    faces = {}
    for p in layout["prints"]:
        key = (p["font"], int(p["size"]))
        if key not in faces:
            face = freetype.Face(p["font"])
            face.set_pixel_sizes(0, int(p["size"]))
            faces[key] = face
        glyphs = glyphs_of(faces[key], p["text"])
        alignment = p["alignment"]
        if alignment > 8:
            alignment = 4
        x, y = p["x"], p["y"]
        width = sum(g["advance"] // 64 for g in glyphs if g)
        height = max([g["rows"] for g in glyphs if g] + [0])
        horizontal, vertical = alignment % 3, alignment // 3
        if horizontal == 1:
            x -= trunc_half(width)
        elif horizontal == 2:
            x -= width
        if vertical == 0:
            y += height
        elif vertical == 1:
            y += trunc_half(height)
        ox, oy = p.get("origin", [0, 0])
        colour = p.get("colour", [255, 255, 255])
        pen = x
        for g in glyphs:
            if not g:
                continue
            for j in range(g["rows"]):
                for i in range(g["width"]):
                    px = ox + pen + g["left"] + i
                    py = oy + y - g["top"] + j
                    if 0 <= px < w and 0 <= py < h:
                        a = g["bitmap"][j][i] / 255.0
                        d = image[py][px]
                        for c in range(3):
                            d[c] = int(round(colour[c] * a + d[c] * (1.0 - a)))
            pen += g["advance"] // 64
    with open(sys.argv[2], "wb") as out:
        for row in image:
            for px in row:
                out.write(bytes(px))


if __name__ == "__main__":
    main()
