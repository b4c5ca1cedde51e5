#!/usr/bin/python3
"""Draws the GUI scheme's icon sheets and writes them with their imagesets.

    /usr/bin/python3 scripts/make_gui_images.py [output folder]

Writes Icons16px, Icons18px and DarkOrvoImg (.png and .imageset) into
assets/resources/ by default. The output is committed; run this again only
after changing a drawing. Needs python3-pil and fonts-dejavu-core (the letters
of the coloured message icons).

Icons are white on transparent so that a look can tint them (a glyph takes the
button's label colour, a status icon its "Color"); only the colored_* icons
carry their own colours. Every image sits in a cell with a transparent gutter
of at least one pixel, so linear filtering never pulls in a neighbour.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SS = 8  # drawing is done this many times larger, then reduced: cheap anti-aliasing
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

WHITE = (255, 255, 255, 255)
BLUE = (0, 152, 231, 255)     # the Blue theme's normal back colour
ORANGE = (240, 170, 30, 255)
RED = (242, 60, 80, 255)      # the Red theme, also the failure icon's tint
TEAL = (36, 175, 177, 255)    # the Teal theme


class Canvas:
    """One icon drawn in a size x size box, coordinates in icon pixels."""

    def __init__(self, size):
        self.size = size
        self.img = Image.new("RGBA", (size * SS, size * SS), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.img)

    def s(self, *v):
        return [x * SS for x in v]

    def line(self, points, width, fill=WHITE):
        pts = [(x * SS, y * SS) for x, y in points]
        self.draw.line(pts, fill=fill, width=round(width * SS), joint="curve")
        r = width * SS / 2  # round caps so strokes end cleanly
        for x, y in (pts[0], pts[-1]):
            self.draw.ellipse([x - r, y - r, x + r, y + r], fill=fill)

    def polygon(self, points, fill=WHITE):
        self.draw.polygon([(x * SS, y * SS) for x, y in points], fill=fill)

    def rect(self, x0, y0, x1, y1, fill=WHITE):
        self.draw.rectangle(self.s(x0, y0, x1, y1), fill=fill)

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        box = self.s(cx - r, cy - r, cx + r, cy + r)
        self.draw.ellipse(box, fill=fill, outline=outline,
                          width=round(width * SS) if outline else 0)

    def arc(self, cx, cy, r, start, end, width, fill=WHITE):
        box = self.s(cx - r, cy - r, cx + r, cy + r)
        self.draw.arc(box, start, end, fill=fill, width=round(width * SS))

    def letter(self, text, cx, cy, height, fill=WHITE):
        font = ImageFont.truetype(FONT, round(height * SS))
        left, top, right, bottom = self.draw.textbbox((0, 0), text, font=font)
        x = cx * SS - (left + right) / 2
        y = cy * SS - (top + bottom) / 2
        self.draw.text((x, y), text, font=font, fill=fill)

    def image(self):
        return self.img.resize((self.size, self.size), Image.LANCZOS)


# ---- 16 px icons: tool buttons of the view area, inspector and side panels

def chevron(c, pointing_left):
    a, b = (10.5, 5.5) if pointing_left else (5.5, 10.5)
    c.line([(a, 3.5), (b, 8), (a, 12.5)], 2)


def icon_left(c):
    chevron(c, True)


def icon_right(c):
    chevron(c, False)


def icon_home(c):
    c.polygon([(8, 1.5), (15, 8), (13, 8), (13, 14.5), (9.8, 14.5), (9.8, 10.5),
               (6.2, 10.5), (6.2, 14.5), (3, 14.5), (3, 8), (1, 8)])


def icon_back(c):
    # Arrow bent upwards: "one folder up" in the inspector.
    c.line([(13, 13.5), (13, 7.5), (4, 7.5)], 2)
    c.polygon([(1.5, 7.5), (6, 3), (6, 12)])


def icon_close16(c):
    c.line([(4, 4), (12, 12)], 2)
    c.line([(12, 4), (4, 12)], 2)


def icon_zoom(c):
    c.circle(6.5, 6.5, 4.5, outline=WHITE, width=1.8)
    c.line([(10, 10), (14, 14)], 2.4)


def icon_pin(c):
    c.polygon([(5, 1.5), (11, 1.5), (10, 3), (10, 7), (12.5, 9.5), (3.5, 9.5),
               (6, 7), (6, 3)])
    c.line([(8, 9.5), (8, 14.5)], 1.4)


# ---- 18 px icons: status icons, the log-verbosity button, message titles

def icon_check(c):
    c.line([(3.5, 9.5), (7.5, 13.5), (14.5, 4.5)], 2.6)


def icon_close18(c):
    c.line([(4.5, 4.5), (13.5, 13.5)], 2.6)
    c.line([(13.5, 4.5), (4.5, 13.5)], 2.6)


def list_rows(c, x0, x1):
    for y in (4.5, 9, 13.5):
        c.circle(x0, y, 1.3, fill=WHITE)
        c.line([(x0 + 3, y), (x1, y)], 1.6)


def icon_list(c):
    list_rows(c, 3, 15)


def icon_list_crossed(c):
    list_rows(c, 3, 15)
    c.line([(2, 16), (16, 2)], 1.6)


def icon_list_split(c):
    # Two columns: the detailed log with its source beside the message.
    for y in (4.5, 9, 13.5):
        c.line([(2.5, y), (7, y)], 1.6)
        c.line([(11, y), (15.5, y)], 1.6)
    c.line([(9, 2), (9, 16)], 1.2)


def coloured_disc(c, colour, mark, mark_colour=WHITE):
    c.circle(9, 9, 8, fill=colour)
    c.letter(mark, 9, 9.2, 11, fill=mark_colour)


def icon_colored_info(c):
    coloured_disc(c, BLUE, "i")


def icon_colored_warn(c):
    c.polygon([(9, 1), (17.2, 16), (0.8, 16)], fill=ORANGE)
    c.letter("!", 9, 11, 9.5, fill=(0, 0, 0, 255))


def icon_colored_error(c):
    c.circle(9, 9, 8, fill=RED)
    c.line([(6, 6), (12, 12)], 2.2)
    c.line([(12, 6), (6, 12)], 2.2)


def icon_colored_question(c):
    coloured_disc(c, TEAL, "?")


# ---- scheme images

def wait_circle(size):
    """A dim ring with one bright quarter: turning it changes the picture."""
    c = Canvas(size)
    centre = size / 2
    r = size / 2 - 3
    width = size / 9
    c.arc(centre, centre, r, 0, 360, width, fill=(255, 255, 255, 70))
    c.arc(centre, centre, r, -90, 0, width)
    return c.image()


def arrow(size, direction):
    c = Canvas(size)
    m, lo, hi = size / 2, size * 0.2, size * 0.8
    mid_lo, mid_hi = size * 0.3, size * 0.7
    shapes = {
        "up": [(lo, mid_hi), (m, mid_lo), (hi, mid_hi)],
        "down": [(lo, mid_lo), (m, mid_hi), (hi, mid_lo)],
        "left": [(mid_hi, lo), (mid_lo, m), (mid_hi, hi)],
        "right": [(mid_lo, lo), (mid_hi, m), (mid_lo, hi)],
    }
    c.polygon(shapes[direction])
    return c.image()


def sheet(name, cells, width, out):
    """Packs (image name, PIL image, inset) cells on shelves `width` px wide,
    each with a transparent gutter; the image is the cell less its inset."""
    placed, x, y, shelf = [], 1, 1, 0
    for image_name, img, inset in cells:
        w, h = img.size
        if x + w + 1 > width:
            x, y, shelf = 1, y + shelf + 2, 0
        placed.append((image_name, img, inset, x, y))
        x += w + 2
        shelf = max(shelf, h)
    png = Image.new("RGBA", (width, y + shelf + 1), (0, 0, 0, 0))
    lines = ['<?xml version="1.0" ?>',
             f'<Imageset version="2" name="{name}" imagefile="{name}.png" '
             'nativeHorzRes="1280" nativeVertRes="720" autoScaled="false">']
    for image_name, img, inset, x, y in placed:
        png.paste(img, (x, y))
        w, h = img.size
        lines.append(f'    <Image name="{image_name}" xPos="{x + inset}" yPos="{y + inset}" '
                     f'width="{w - 2 * inset}" height="{h - 2 * inset}" />')
    lines.append("</Imageset>")
    png.save(os.path.join(out, name + ".png"), optimize=True)
    with open(os.path.join(out, name + ".imageset"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def icons(size, table):
    cells = []
    for image_name, fn in table:
        c = Canvas(size)
        fn(c)
        cells.append((image_name, c.image(), 0))
    return cells


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "resources")
    os.makedirs(out, exist_ok=True)

    sheet("Icons16px", icons(16, [
        ("left", icon_left), ("right", icon_right), ("home", icon_home),
        ("back", icon_back), ("close", icon_close16), ("zoom", icon_zoom),
        ("pin", icon_pin)]), 128, out)

    sheet("Icons18px", icons(18, [
        ("check", icon_check), ("close", icon_close18), ("list", icon_list),
        ("list_crossed", icon_list_crossed), ("list_split", icon_list_split),
        ("colored_info", icon_colored_info), ("colored_warn", icon_colored_warn),
        ("colored_error", icon_colored_error),
        ("colored_question", icon_colored_question)]), 184, out)

    # "White" is the brush every flat look tints. Its image is the middle of
    # an 8 x 8 white block, so filtering at its border still reads white and
    # a fill comes out exactly in the colour the look asks for.
    white_block = Image.new("RGBA", (8, 8), WHITE)
    sheet("DarkOrvoImg", [
        ("WaitCircle", wait_circle(64), 0),
        ("White", white_block, 2),
        ("ArrowUp", arrow(10, "up"), 0),
        ("ArrowDown", arrow(10, "down"), 0),
        ("ArrowLeft", arrow(10, "left"), 0),
        ("ArrowRight", arrow(10, "right"), 0),
    ], 128, out)


if __name__ == "__main__":
    main()
