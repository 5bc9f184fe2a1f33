#!/usr/bin/env python3
"""Draws the MOXI Installer's application icon and writes it as a Windows
.ico with 16, 24, 32, 48 and 256 pixel images (32-bit BMP with alpha).

The icon: a green plumbob (a long diamond, lit from the left) above a short
bar, on a rounded dark-blue tile. Usage: make_icon.py OUTPUT.ico
"""

import struct
import sys

SIZES = (16, 24, 32, 48, 256)
SUPERSAMPLING = 4

TILE = (0x1F, 0x3A, 0x5F)
LIGHT = (0x7C, 0xE0, 0x5A)
DARK = (0x2E, 0x9C, 0x3A)
BAR = (0xF2, 0xF2, 0xF2)


def inside_polygon(x, y, points):
    """Even-odd rule."""
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def inside_rounded_square(x, y, margin, radius):
    low, high = margin, 1.0 - margin
    if not (low <= x <= high and low <= y <= high):
        return False
    cx = min(max(x, low + radius), high - radius)
    cy = min(max(y, low + radius), high - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


# Shapes in unit coordinates, y down.
TOP, MIDDLE, BOTTOM, LEFT, RIGHT, CENTRE = 0.12, 0.42, 0.74, 0.30, 0.70, 0.50
LEFT_FACET = [(CENTRE, TOP), (LEFT, MIDDLE), (CENTRE, BOTTOM)]
RIGHT_FACET = [(CENTRE, TOP), (RIGHT, MIDDLE), (CENTRE, BOTTOM)]
BAR_SHAPE = [(0.30, 0.80), (0.70, 0.80), (0.70, 0.86), (0.30, 0.86)]


def colour_at(x, y):
    """The colour (r, g, b, a) of one sample point."""
    if inside_polygon(x, y, LEFT_FACET):
        return LIGHT + (255,)
    if inside_polygon(x, y, RIGHT_FACET):
        return DARK + (255,)
    if inside_polygon(x, y, BAR_SHAPE):
        return BAR + (255,)
    if inside_rounded_square(x, y, 0.03, 0.18):
        return TILE + (255,)
    return (0, 0, 0, 0)


def render(size):
    """Rows of (r, g, b, a), top row first, each pixel the average of its
    samples (colours weighted by alpha)."""
    rows = []
    n = SUPERSAMPLING
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    cr, cg, cb, ca = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), round(a / (n * n))))
        rows.append(row)
    return rows


def bmp_image(size):
    """An icon image: BITMAPINFOHEADER (double height: colour and mask),
    BGRA rows bottom-up, then an all-clear AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(pixels) + bytes(mask_row * size)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    images = [bmp_image(size) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = bytearray()
    for size, image in zip(SIZES, images):
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + bytes(entries) + b"".join(images))


if __name__ == "__main__":
    main()
