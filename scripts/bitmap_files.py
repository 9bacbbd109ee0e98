"""The bitmap file images the art scripts write: the file itself, its
run-length rows, and writing it only when it changed.

Run-length rows (RLE8) for the 8-bit pictures: the stub's pictures are
download size, and their long runs of one colour shrink to a few bytes. Each row is encoded on its own with the
fewest bytes (a run is 2 bytes, a literal stretch of 3 to 255 pixels 2 bytes
plus the pixels padded to 16 bits) and ends with its end-of-row mark; the
last ends with the end-of-picture mark as well. Only the picture's own
width is encoded, never the padding of a stored row."""

import struct


def encode_row(row):
    n = len(row)
    run = [1] * n
    for i in range(n - 2, -1, -1):
        if row[i] == row[i + 1]:
            run[i] = run[i + 1] + 1
    # cost[i]: fewest bytes for row[i:]; step[i]: (literal?, length) taken at i.
    cost = [0] * (n + 1)
    step = [None] * (n + 1)
    for i in range(n - 1, -1, -1):
        length = min(255, run[i])
        best = (2 + cost[i + length], (False, length))
        for length in range(3, min(255, n - i) + 1):
            c = 2 + length + (length & 1) + cost[i + length]
            if c < best[0]:
                best = (c, (True, length))
        cost[i], step[i] = best
    out = bytearray()
    i = 0
    while i < n:
        literal, length = step[i]
        if literal:
            out += bytes((0, length)) + bytes(row[i:i + length]) + (b"\0" if length & 1 else b"")
        else:
            out += bytes((length, row[i]))
        i += length
    return bytes(out)


def encode(rows):
    """RLE8 pixel data of `rows` (colour indices, top row first), stored
    bottom-up as bitmap files keep them."""
    return b"".join(encode_row(row) + b"\0\0" for row in reversed(rows)) + b"\0\1"


def bitmap_file(width, height, bits, colours, pixels, run_lengths=False, image_size=None,
                colours_used=0, colours_important=0):
    """A bitmap file image: file header, 40-byte information header, the
    colour table (`colours`, bytes) and the stored rows (`pixels`, bytes,
    bottom-up; RLE8 with `run_lengths`). `image_size` is the header's
    image-size field (default: the pixels' length)."""
    size = len(pixels) if image_size is None else image_size
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if run_lengths else 0, size, 2835, 2835,
                       colours_used, colours_important)
    offset = 14 + len(info) + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + colours + pixels


def write_if_changed(path, data):
    """Writes `data` to `path` unless the file holds it already, so that
    an unchanged picture keeps its time and nothing is rebuilt for it."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)
