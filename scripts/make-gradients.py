#!/usr/bin/python3
"""Draws the built-in background gradients of the stub's resources:
gblue.bmp ("GBLUE", 8 x 768, 24 bits per pixel) and gblue256.bmp
("GBLUE256", the same gradient at 8 bits per pixel with its own 256-colour
table, for palette displays, its rows RLE8: each is one run). Vertical, from blue at the top to near black
at the bottom; the output depends on nothing but this script.

    make-gradients.py OUT_DIR"""

import os
import sys

import bitmap_files

WIDTH, HEIGHT = 8, 768
TOP, BOTTOM = (0, 40, 176), (0, 0, 24)  # red, green, blue


def colour(t):
    """The gradient's colour at t (0 top, 1 bottom) as (red, green, blue)."""
    return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))


def bitmap_file(bits, table, rows, run_lengths=False):
    """A bitmap file image: `rows` from the top (bytes each), stored bottom-up,
    RLE8 with `run_lengths`."""
    pixels = bitmap_files.encode(rows) if run_lengths else b"".join(reversed(rows))
    return bitmap_files.bitmap_file(WIDTH, HEIGHT, bits, table, pixels, run_lengths,
                                    image_size=len(pixels) if run_lengths else 0, colours_used=len(table) // 4)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rows24 = []
    for y in range(HEIGHT):
        r, g, b = colour(y / (HEIGHT - 1))
        rows24.append(bytes((b, g, r)) * WIDTH)  # 24 bytes: already a multiple of 4
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in (colour(i / 255) for i in range(256)))
    rows8 = [bytes((y * 256 // HEIGHT,)) * WIDTH for y in range(HEIGHT)]
    for name, data in (("gblue.bmp", bitmap_file(24, b"", rows24)),
                       ("gblue256.bmp", bitmap_file(8, table, rows8, run_lengths=True))):
        bitmap_files.write_if_changed(os.path.join(out, name), data)


if __name__ == "__main__":
    main()
