#!/usr/bin/python3
"""Makes the stub's art and page-text templates into one folder.

The pictures are drawn here from simple shapes (anti-aliased by their
distance to each edge), so that the same script always gives the same
bytes: the program icon, the two Browse icons, the Wizard97 header
picture and the header banner. The page-text templates are kept as
plain text beside the resource script and written out as the program
carries them: lines joined by CR LF, ended by a NUL.

    make-resources.py TEMPLATE_FOLDER OUTPUT_FOLDER
"""

import math
import os
import struct
import sys
import zlib

import bitmap_files

# ---- Shapes: each is a signed distance (negative inside), in pixels.


def rounded_box(cx, cy, half_w, half_h, radius):
    def distance(x, y):
        qx = abs(x - cx) - half_w + radius
        qy = abs(y - cy) - half_h + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return distance


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def polygon(points):
    def distance(x, y):
        best = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return -best if inside else best
    return distance


def ring(shape, width):
    return lambda x, y: abs(shape(x, y)) - width / 2


def cut(shape, away):
    return lambda x, y: max(shape(x, y), -away(x, y))


# ---- Painting: layers of (shape, colour or colour function, opacity).


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    return colour


def render(width, height, layers, background=None):
    """RGBA rows, top row first; pixel centres at +0.5."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            x, y = px + 0.5, py + 0.5
            if background is None:
                r = g = b = a = 0.0
            else:
                r, g, b = background(x, y) if callable(background) else background
                a = 1.0
            for shape, colour, opacity in layers:
                cover = min(1.0, max(0.0, 0.5 - shape(x, y))) * opacity
                if cover <= 0.0:
                    continue
                cr, cg, cb = colour(x, y) if callable(colour) else colour
                out_a = cover + a * (1 - cover)
                r = (cr * cover + r * a * (1 - cover)) / out_a
                g = (cg * cover + g * a * (1 - cover)) / out_a
                b = (cb * cover + b * a * (1 - cover)) / out_a
                a = out_a
            row.append((round(r), round(g), round(b), round(a * 255)))
        rows.append(row)
    return rows


# ---- The pictures. Coordinates are in a 48-unit square, scaled to size.

BLUE_TOP = (66, 150, 230)
BLUE_BOTTOM = (24, 88, 176)
WHITE = (255, 255, 255)


def program_mark(size, ox=0.0, oy=0.0):
    """A blue tile with an arrow going down into a tray: setup."""
    s = size / 48.0

    def p(x, y):
        return (ox + x * s, oy + y * s)

    tile = rounded_box(ox + 24 * s, oy + 24 * s, 22 * s, 22 * s, 9 * s)
    shine = cut(rounded_box(ox + 24 * s, oy + 24 * s, 20.5 * s, 20.5 * s, 7.5 * s),
                circle(ox + 24 * s, oy + 64 * s, 44 * s))
    arrow = polygon([p(20, 9), p(28, 9), p(28, 22), p(34, 22), p(24, 32), p(14, 22), p(20, 22)])
    tray = polygon([p(10, 27), p(14, 27), p(14, 35), p(34, 35), p(34, 27), p(38, 27),
                    p(38, 39), p(10, 39)])
    shadow = rounded_box(ox + 24 * s, oy + 25.5 * s, 22 * s, 22 * s, 9 * s)
    return [
        (shadow, (0, 0, 0), 0.18),
        (tile, vertical(BLUE_TOP, BLUE_BOTTOM, oy + 2 * s, oy + 46 * s), 1.0),
        (shine, WHITE, 0.10),
        (arrow, WHITE, 1.0),
        (tray, WHITE, 1.0),
    ]


def folder_mark(size):
    s = size / 16.0
    back = polygon([(1 * s, 3 * s), (6 * s, 3 * s), (7.5 * s, 4.5 * s), (15 * s, 4.5 * s),
                    (15 * s, 14 * s), (1 * s, 14 * s)])
    front = rounded_box(8 * s, 9.75 * s, 7 * s, 4.25 * s, 1.0 * s)
    edge = ring(rounded_box(8 * s, 9.75 * s, 7 * s, 4.25 * s, 1.0 * s), 0.9 * s)
    return [
        (rounded_box(8 * s, 8.5 * s, 7 * s, 5.5 * s, 1.0 * s), (196, 132, 30), 0.0),
        (back, (214, 146, 38), 1.0),
        (front, vertical((255, 210, 100), (242, 176, 52), 5.5 * s, 14 * s), 1.0),
        (edge, (200, 136, 32), 0.55),
    ]


def drive_mark(size):
    s = size / 16.0
    body = rounded_box(8 * s, 9 * s, 7 * s, 3.5 * s, 1.5 * s)
    edge = ring(body, 0.9 * s)
    slot = rounded_box(6.5 * s, 9.5 * s, 3.5 * s, 0.55 * s, 0.5 * s)
    light = circle(12.2 * s, 9.5 * s, 1.0 * s)
    return [
        (body, vertical((226, 230, 236), (160, 168, 180), 5.5 * s, 12.5 * s), 1.0),
        (edge, (96, 104, 118), 0.7),
        (slot, (90, 98, 110), 1.0),
        (light, (60, 200, 90), 1.0),
    ]


def banner_layers(width, height):
    def wash(x, y):
        # White on the left, where the header's texts are, light blue on
        # the right.
        t = min(1.0, max(0.0, (x - width * 0.38) / (width * 0.62)))
        t = t * t * (3 - 2 * t)
        return tuple(255 + (c - 255) * t for c in (208, 228, 250))

    layers = [
        (circle(width - 70, height + 40, 90), (176, 208, 244), 0.45),
        (circle(width - 150, -30, 70), (190, 218, 248), 0.40),
        (circle(width - 20, 0, 45), (160, 198, 240), 0.35),
    ]
    mark = 44
    layers += program_mark(mark, width - mark - 12, (height - mark) / 2)
    return wash, layers


# ---- Colour tables for the 8-bit pictures (median cut, no dithering).


def median_cut(colours, count):
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        boxes.sort(key=lambda box: -max(max(c[i] for c in box) - min(c[i] for c in box) for i in range(3))
                   if len(box) > 1 else 0)
        box = boxes[0]
        if len(box) < 2:
            break
        axis = max(range(3), key=lambda i: max(c[i] for c in box) - min(c[i] for c in box))
        box.sort(key=lambda c: c[axis])
        half = len(box) // 2
        boxes[0:1] = [box[:half], box[half:]]
    table = []
    for box in boxes:
        table.append(tuple(round(sum(c[i] for c in box) / len(box)) for i in range(3)))
    return table


def nearest_index(table, cache, colour):
    found = cache.get(colour)
    if found is None:
        found = min(range(len(table)),
                    key=lambda k: sum((table[k][i] - colour[i]) ** 2 for i in range(3)))
        cache[colour] = found
    return found


def quantize(rows, count=256, transparent=None, exact=()):
    """A colour table and the rows as its indices. With `transparent`, entry
    0 is that colour and takes every pixel less than half covered. The
    `exact` colours get entries of their own (a background that must match
    the white it is drawn on)."""
    opaque = [px[:3] for row in rows for px in row
              if (transparent is None or px[3] >= 128) and px[:3] not in exact]
    reserved = 0 if transparent is None else 1
    table = median_cut(opaque, count - reserved - len(exact)) + list(exact)
    cache = {}
    indices = []
    for row in rows:
        out = []
        for px in row:
            if transparent is not None and px[3] < 128:
                out.append(0)
            else:
                out.append(reserved + nearest_index(table, cache, px[:3]))
        indices.append(out)
    if transparent is not None:
        table = [transparent] + table
    return table, indices


# ---- File formats.


def colour_table_bytes(table, entries):
    data = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    return data + b"\0" * (4 * (entries - len(table)))


def pixel_rows_8(indices):
    out = b""
    for row in reversed(indices):
        line = bytes(row)
        out += line + b"\0" * ((4 - len(line) % 4) % 4)
    return out


def bitmap_file(rows, run_lengths=False, colours=256, exact=()):
    """An 8-bit bitmap file image of opaque RGBA rows, its table of at most
    `colours` entries (`exact` among them as they are); with `run_lengths`
    its rows are RLE8 (the drawing code reads them; a bitmap resource that
    is loaded as a DIB section must stay uncompressed)."""
    height = len(rows)
    width = len(rows[0])
    table, indices = quantize(rows, colours, exact=exact)
    colours = colour_table_bytes(table, len(table))
    pixels = bitmap_files.encode(indices) if run_lengths else pixel_rows_8(indices)
    return bitmap_files.bitmap_file(width, height, 8, colours, pixels, run_lengths, colours_used=len(table),
                                    colours_important=len(table))


def and_mask(rows):
    out = b""
    for row in reversed(rows):
        bits = 0
        line = bytearray()
        for i, px in enumerate(row):
            bits = bits << 1 | (1 if px[3] < 128 else 0)
            if i % 8 == 7:
                line.append(bits)
                bits = 0
        if len(row) % 8:
            line.append(bits << (8 - len(row) % 8))
        line += b"\0" * ((4 - len(line) % 4) % 4)
        out += bytes(line)
    return out


def icon_image_32(rows):
    size = len(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(struct.pack("<BBBB", b, g, r, a) for row in reversed(rows) for r, g, b, a in row)
    return info + pixels + and_mask(rows)


def pixel_rows_4(indices):
    out = b""
    for row in reversed(indices):
        padded = list(row) + [0] * (len(row) % 2)
        line = bytes(padded[i] << 4 | padded[i + 1] for i in range(0, len(padded), 2))
        out += line + b"\0" * ((4 - len(line) % 4) % 4)
    return out


def icon_image_palette(rows, bits):
    """An image of 16 or 256 colours with its AND mask: the masked pixels
    are black (entry 0), so that the system's XOR leaves the screen."""
    size = len(rows)
    entries = 1 << bits
    table, indices = quantize(rows, entries, transparent=(0, 0, 0))
    pixels = pixel_rows_8(indices) if bits == 8 else pixel_rows_4(indices)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, entries, 0)
    return info + colour_table_bytes(table, entries) + pixels + and_mask(rows)


def icon_image_png(rows):
    """A 32-bit image stored as PNG, as icons hold their larger sizes."""
    size = len(rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for px in row for v in (int(px[0]), int(px[1]), int(px[2]), int(px[3])))
                   for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def icon_file(images):
    """images: (size, bits, image bytes)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, bits, image in images:
        colours = 16 if bits == 4 else 0
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(image),
                               offset + len(data))
        data += image
    return header + entries + data


def icon_of(draw, images):
    """images: (size, bits) in the order stored; 32 bits is a DIB with
    alpha, "png" a 32-bit image stored compressed, 4 and 8 bits palette
    images with their masks.

    Windows before Vista reads no PNG image (and one it picks by its size
    is then shown as none), so every size up to 48 is a DIB: 32 bits where
    the smoothed edge matters most (the sizes of 100%), 16 or 256 colours
    where 32 bits would outgrow the stub's size budget. Only 64 (the large
    icon at 200%, asked for by Vista and later only) is a PNG."""
    out = []
    for size, bits in images:
        rows = render(size, size, draw(size))
        if bits == "png":
            out.append((size, 32, icon_image_png(rows)))
        elif bits == 32:
            out.append((size, 32, icon_image_32(rows)))
        else:
            out.append((size, bits, icon_image_palette(rows, bits)))
    return icon_file(out)


# (size, bits) of each image. 32 bits at 16, 32 and 48, the sizes of 100%
# (48 is also the shell's "medium icons"); 20, 24 and 40 in 16 colours,
# which on these simple shapes differ from 32 bits only in their hard edge;
# a 16-colour 32 for palette displays. The Browse icons are 32 bits at 16 and 16
# colours above (on a button face their hard edge hardly shows) and for
# palette displays.
PROGRAM_ICON = ((16, 32), (32, 32), (20, 4), (24, 4), (40, 4), (48, 32), (64, "png"), (32, 4))
BROWSE_ICON = ((16, 32), (20, 4), (24, 4), (32, 4), (16, 4))


def template_file(source):
    with open(source, encoding="ascii") as f:
        lines = f.read().splitlines()
    return ("\r\n".join(lines)).encode("ascii") + b"\0"


def templates_header(files):
    """The templates as C++ string literals, for the tests of their filling."""
    out = ["// Made by scripts/make-resources.py from resources/page_templates.",
           "// The page-text templates as the program carries them (CR LF, NUL).",
           "#pragma once", "", "struct CarriedPageTemplate {", "  const char* name;",
           "  const char* text;  // the resource's bytes, its final NUL included",
           "  unsigned size;", "};", "inline constexpr CarriedPageTemplate carried_page_templates[] = {"]
    for name, data in files:
        literal = "".join(c if 32 <= ord(c) < 127 and c not in '"\\?' else "\\%03o" % ord(c)
                          for c in data[:-1].decode("ascii"))
        out.append('    {"%s", "%s", %d},' % (name, literal, len(data)))
    out.append("};")
    return ("\n".join(out) + "\n").encode("ascii")


def write(folder, name, data):
    bitmap_files.write_if_changed(os.path.join(folder, name), data)


def main():
    templates, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    files = []
    for name in ("RTF", "GENERAL97", "GENERAL"):
        files.append((name, template_file(os.path.join(templates, name + ".rtf"))))
        write(out, name + ".rtf", files[-1][1])
    write(out, "page_templates.inc", templates_header(files))
    # The sizes the system asks for: the small icon 16, 20, 24 and 32 and the
    # large one 32, 40, 48 and 64 at 100, 125, 150 and 200% display scaling.
    write(out, "program.ico", icon_of(program_mark, PROGRAM_ICON))
    write(out, "browse_folder.ico", icon_of(folder_mark, BROWSE_ICON))
    write(out, "browse_drive.ico", icon_of(drive_mark, BROWSE_ICON))
    header = render(49, 48, program_mark(44, 2.5, 1.0), background=WHITE)
    # 64 colours show this picture as 256 do, in a quarter of the table.
    write(out, "header.bmp", bitmap_file(header, colours=64))
    # The same picture drawn at twice the size, for displays of 144 DPI and
    # more (a data resource, so its rows may be run lengths); its white is
    # the header's, with no edge around the picture where it is drawn 1:1.
    header_2x = render(98, 96, program_mark(88, 5.0, 2.0), background=WHITE)
    write(out, "header2x.bmp", bitmap_file(header_2x, run_lengths=True, colours=64, exact=(WHITE,)))
    wash, layers = banner_layers(455, 59)
    write(out, "banner.bmp", bitmap_file(render(455, 59, layers, background=wash), run_lengths=True))


if __name__ == "__main__":
    main()
