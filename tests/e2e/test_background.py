"""The background window under Wine, through the background test host: the
three fills, the background picture stretched and repeated, every overlay
placement, GIF transparency over a gradient and a solid colour, the text
placements with their shadows, the animation's frames with disposal 2 and
3, and the close request before and after the installation. Screenshots of
the whole screen (the window is a full-screen popup) are compared with
pictures computed here from the decoded images: exact for fills and
pictures, loose for text, whose fonts differ from Windows."""

import os
import struct

import pytest

import packages
import winerig
from robot import q, run_with_robot

CORPUS = os.path.join(os.environ.get("PENDREL_CORPUS_DIR") or
                      os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "corpus"), "img")
SCREEN = (1024, 768)
CONFIRM = "Confirm"
PAINTED = "background painted"  # the host's title for its window once painted
SOLID = (0x20, 0x60, 0x40)  # red, green, blue


def colorref(rgb):
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16


def corpus_file(name):
    path = os.path.join(CORPUS, name)
    if not os.path.isfile(path):
        pytest.skip(f"image corpus not found at {CORPUS}")
    with open(path, "rb") as f:
        return f.read()


def rgba_picture(name, width, height, frame=0):
    """Frame `frame` of an expected RGBA file of the corpus: rows of (r, g, b, a)."""
    data = corpus_file(os.path.join("expected", name))
    size = width * height * 4
    data = data[frame * size:(frame + 1) * size]
    return [[tuple(data[(y * width + x) * 4:(y * width + x) * 4 + 4]) for x in range(width)]
            for y in range(height)]


def read_bmp(path):
    """A 24-bit bitmap file (as the robot writes them): rows of (r, g, b), top first."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, bits
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        row = data[offset + stored * stride: offset + stored * stride + width * 3]
        rows.append([(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for x in range(width)])
    return rows


def bitmap_rows(data):
    """The pixels of a bitmap file image of 24 bits or 8 bits with its table: rows of (r, g, b), top first."""
    offset, = struct.unpack_from("<I", data, 10)
    header, width, height, _, bits = struct.unpack_from("<IiiHH", data, 14)
    used, = struct.unpack_from("<I", data, 46)
    table = data[14 + header:14 + header + 4 * (used or 256)] if bits == 8 else b""
    stride = (width * bits // 8 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        row = data[offset + stored * stride:]
        if bits == 8:
            rows.append([(table[row[x] * 4 + 2], table[row[x] * 4 + 1], table[row[x] * 4]) for x in range(width)])
        else:
            rows.append([(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]) for x in range(width)])
    return rows


def gradient_rows():
    """The colour of each screen row under the built-in gradient ("GBLUE")."""
    path = os.path.join(os.environ["PENDREL_NATIVE_DIR"], "generated", "gblue.bmp")
    with open(path, "rb") as f:
        rows = bitmap_rows(f.read())
    assert len(rows) == SCREEN[1]
    return [row[0] for row in rows]


def gif_bytes(width, height, table, frames, loop=True):
    """A GIF of our own: `frames` are (left, top, w, h, indices, delay, disposal, transparent), LZW
    data of literal codes only (the code width grows as a decoder's table does)."""
    bits = max(1, (len(table) - 1).bit_length())
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0))
    for i in range(1 << bits):
        out += bytes(table[i] if i < len(table) else (0, 0, 0))
    control = []
    for left, top, w, h, indices, delay, disposal, transparent in frames:
        control.append(bytes([0x21, 0xF9, 4, disposal << 2 | (transparent is not None), delay & 0xFF,
                              delay >> 8, transparent or 0, 0]))
    if loop:  # the usual encoders' order: graphic control first, then the looping extension
        out += control[0] + b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for n, (left, top, w, h, indices, delay, disposal, transparent) in enumerate(frames):
        if n > 0 or not loop:
            out += control[n]
        out += b"\x2C" + struct.pack("<HHHHB", left, top, w, h, 0)
        minimum = max(2, bits)
        clear, code_bits, count, width_now, next_code = 1 << minimum, 0, 0, minimum + 1, (1 << minimum) + 2
        data = bytearray()

        def put(code):
            nonlocal code_bits, count
            code_bits |= code << count
            count += width_now
            while count >= 8:
                data.append(code_bits & 0xFF)
                code_bits >>= 8
                count -= 8
        put(clear)
        for i, p in enumerate(indices):
            put(p)
            if i > 0:
                next_code += 1
                if next_code == 1 << width_now and width_now < 12:
                    width_now += 1
        put(clear + 1)
        if count:
            data.append(code_bits & 0xFF)
        out.append(minimum)
        for i in range(0, len(data), 255):
            out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
        out += b"\x00"
    return bytes(out + b"\x3B")


@pytest.fixture(scope="module")
def show(robot_exe, pendrel_pack, built_host, work):
    with winerig.Prefix("win32", depth=24) as prefix:
        yield make_show(prefix, robot_exe, pendrel_pack, built_host, work, "pkg")


@pytest.fixture(scope="module")
def show_on_palette(robot_exe, pendrel_pack, built_host, work):
    # Wine reports an 8-bit screen as a palette display.
    with winerig.Prefix("win32", depth=8) as prefix:
        yield make_show(prefix, robot_exe, pendrel_pack, built_host, work, "palette")


def make_show(prefix, robot_exe, pendrel_pack, built_host, work, tag):
    """show(settings, pictures, script_steps, host_args) packs a package
    onto the host with `pictures` (the background image block's four
    pictures in order, None for an absent one), runs it with the robot over
    the steps (after the window is up) and returns the run and the
    screenshots taken, by file name, read."""
    host = built_host("background_host.exe")
    count = [0]

    def run(settings, pictures=(), steps="screenshot shot.bmp screen\nclose", args=("--install-done",)):
        count[0] += 1
        folder = os.path.join(work, f"{tag}{count[0]}")
        os.makedirs(folder)
        pictures = list(pictures) + [None] * (4 - len(pictures))
        names = ["background_image_size", "background_image_2_size", "overlay_image_size",
                 "overlay_image_2_size"]
        settings = dict({"page_count": 0, "payload_source": 0, "background_mode": 1,
                         "background_fill": 0, "background_color_index": colorref(SOLID)},
                        **{n: len(p or b"") for n, p in zip(names, pictures) if n not in settings},
                        **settings)
        description = {
            "settings": settings,
            "strings": {"product_name": "Pendrel Test", "caption_yes": "&Yes", "caption_no": "&No",
                        "caption_ok": "&OK", "caption_cancel": "&Cancel"},
            "messages": {"confirm_exit": {"title": CONFIRM, "text": "%s has not been setup. Exit?"}},
        }
        block = b"".join(p or b"" for p in pictures)
        if block:
            description["blocks"] = {"background_image_block": {"hex": block.hex()}}
        exe = packages.pack(pendrel_pack, description, host, folder)
        lines = []
        for line in steps.strip().splitlines():
            words = line.split()
            if words and words[0] == "screenshot":
                words[1] = prefix.windows_path(os.path.join(folder, words[1]))
            lines.append(" ".join(words))
        script = f"wait-window {q(PAINTED)} 20000\n" + "\n".join(lines) + "\nexit-code 0 10000\n"
        r = run_with_robot(prefix, robot_exe, [exe] + list(args), script)
        r.check()
        shots = {name: read_bmp(os.path.join(folder, name)) for name in os.listdir(folder)
                 if name.endswith(".bmp")}
        return r, shots

    return run


def region_differences(shot, at, expected, under):
    """Pixels of `shot` that differ from `expected` (rows of (r, g, b, a), alpha 0 showing
    under(x, y) instead) placed at `at`; a list of (x, y, seen, wanted), at most 10."""
    out = []
    for y, row in enumerate(expected):
        for x, (r, g, b, a) in enumerate(row):
            sx, sy = at[0] + x, at[1] + y
            wanted = (r, g, b) if a else under(sx, sy)
            if shot[sy][sx] != wanted:
                out.append((sx, sy, shot[sy][sx], wanted))
                if len(out) == 10:
                    return out
    return out


def outside_differences(shot, box, under):
    """Pixels outside `box` (x, y, w, h) that are not under(x, y); at most 10."""
    x0, y0, w, h = box
    out = []
    for y in range(0, SCREEN[1], 3):
        for x in range(0, SCREEN[0], 3):
            if x0 <= x < x0 + w and y0 <= y < y0 + h:
                continue
            if shot[y][x] != under(x, y):
                out.append((x, y, shot[y][x], under(x, y)))
                if len(out) == 10:
                    return out
    return out


def test_solid_fill_and_gradient(show):
    _, shots = show({"background_fill": 0})
    assert outside_differences(shots["shot.bmp"], (0, 0, 0, 0), lambda x, y: SOLID) == []
    gradient = gradient_rows()
    _, shots = show({"background_fill": 1})
    assert outside_differences(shots["shot.bmp"], (0, 0, 0, 0), lambda x, y: gradient[y]) == []
    # A fill value of none of the three leaves the class brush (system colour 1 here).
    r, shots = show({"background_fill": 7, "background_color_index": 1})
    colours = {c for row in shots["shot.bmp"][::50] for c in row[::50]}
    assert len(colours) == 1, colours


# background_stretch, the true-colour picture present
PICTURE_CASES = [(1, False), (0, False), (1, True)]


@pytest.mark.parametrize("stretch,second", PICTURE_CASES,
                         ids=["stretched", "repeated", "true-colour-variant"])
def test_background_picture(show, stretch, second):
    picture = corpus_file("bmp-24bit.bmp")
    other = corpus_file("bmp-4bit.bmp")
    pictures = [other, picture] if second else [picture]
    _, shots = show({"background_fill": 2, "background_stretch": stretch}, pictures)
    shot = shots["shot.bmp"]
    source = bitmap_rows(picture)
    w, h = len(source[0]), len(source)
    # Each copy is as tall as the screen; stretched, one copy is as wide as
    # the screen. The centre of each source pixel's cell shows that pixel.
    width = SCREEN[0] if stretch else w
    wrong = []
    for copy_x in range(0, SCREEN[0] if not stretch else 1, w):
        for sy in range(h):
            for sx in range(w):
                x = copy_x + (sx * width + width // 2) // w
                y = (sy * SCREEN[1] + SCREEN[1] // 2) // h
                if x < SCREEN[0] and shot[y][x] != source[sy][sx]:
                    wrong.append((x, y, shot[y][x], source[sy][sx]))
    assert wrong[:10] == []


def expected_place(code, w, h):
    margin = 10 if 6 <= code <= 11 else 0
    base = code - 6 if 6 <= code <= 11 else code
    x = {1: SCREEN[0] - w - margin, 3: SCREEN[0] - w - margin, 4: (SCREEN[0] - w) // 2,
         5: (SCREEN[0] - w) // 2, 12: (SCREEN[0] - w) // 2}.get(base, margin)
    y = {2: SCREEN[1] - h - margin, 3: SCREEN[1] - h - margin, 5: SCREEN[1] - h - margin,
         12: (SCREEN[1] - h) // 2}.get(base, margin)
    return x, y


@pytest.mark.parametrize("code", list(range(13)) + [13])
def test_overlay_bitmap_placement(show, code):
    picture = corpus_file("bmp-24bit.bmp")
    expected = rgba_picture("bmp-24bit.rgba", 33, 17)
    _, shots = show({"background_fill": 0, "overlay_place": code, "overlay_kind": 0}, [None, None, picture])
    at = expected_place(code if code < 13 else 0, 33, 17)
    shot = shots["shot.bmp"]
    assert region_differences(shot, at, expected, None) == []
    assert outside_differences(shot, at + (33, 17), lambda x, y: SOLID) == []


@pytest.mark.parametrize("name", ["bmp-8bit", "bmp-4bit", "bmp-32bit"])
def test_overlay_bitmaps_of_other_depths(show, name):
    # bmp-8bit has run-length rows; bmp-32bit bit-field masks in a larger header.
    expected = rgba_picture(name + ".rgba", 33, 17)
    _, shots = show({"background_fill": 0, "overlay_place": 12, "overlay_kind": 0},
                    [None, None, corpus_file(name + ".bmp")])
    assert region_differences(shots["shot.bmp"], expected_place(12, 33, 17), expected, None) == []


@pytest.mark.parametrize("fill", [0, 1], ids=["over-solid-colour", "over-gradient"])
def test_transparent_gif_overlay(show, fill):
    gif = corpus_file("still-transparent.gif")
    expected = rgba_picture("still-transparent.rgba", 30, 30)
    gradient = gradient_rows()
    under = (lambda x, y: SOLID) if fill == 0 else (lambda x, y: gradient[y])
    # The palette picture (order 3) is a bitmap; the true-colour one (order 4) the GIF.
    _, shots = show({"background_fill": fill, "overlay_place": 12, "overlay_kind": 0, "overlay_2_kind": 1},
                    [None, None, corpus_file("bmp-8bit.bmp"), gif])
    at = expected_place(12, 30, 30)
    shot = shots["shot.bmp"]
    assert any(a == 0 for row in expected for *_, a in row)
    assert region_differences(shot, at, expected, under) == []
    assert outside_differences(shot, at + (30, 30), under) == []


def test_still_gifs_of_every_depth_and_interlaced(show):
    # Several stills side by side would need several overlays: one run each, at the centre.
    for name, w, h in [("still-2c", 37, 23), ("still-16c", 40, 30), ("still-256c", 64, 48),
                       ("still-interlaced", 64, 48)]:
        _, shots = show({"background_fill": 0, "overlay_place": 12, "overlay_kind": 1},
                        [None, None, corpus_file(name + ".gif")])
        expected = rgba_picture(name + ".rgba", w, h)
        assert region_differences(shots["shot.bmp"], expected_place(12, w, h), expected,
                                  lambda x, y: SOLID) == [], name


def ink_box(shot, colour, area):
    """The bounding box (left, top, right, bottom) of pixels of `colour` inside area (x0, y0, x1, y1)."""
    xs, ys = [], []
    for y in range(area[1], area[3]):
        row = shot[y]
        for x in range(area[0], area[2]):
            if row[x] == colour:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


WHITE, RED = (255, 255, 255), (255, 0, 0)
# placement code -> the screen part its text must lie in and the edges it keeps
TEXT_CASES = [
    (9, "bottom right, 10 from the edges"), (6, "top left, 10 from the edges"),
    (12, "centred"), (1, "top right"), (5, "bottom centred"), (10, "top centred, 10 from the top"),
]


def test_text_placements_and_shadows(show):
    # Two lines a run: the first with a red shadow, the second without.
    for (first, _), (second, _) in zip(TEXT_CASES[::2], TEXT_CASES[1::2]):
        _, shots = show({"background_fill": 0, "background_color_index": 0,
                         "background_text_1": "First line", "background_font_1": "30,0,700,0,0,0,0,0,Arial",
                         "background_text_1_place": first, "background_text_1_shadow": 1,
                         "background_text_2": "Second", "background_font_2": "24,0,400",
                         "background_text_2_place": second, "background_text_2_shadow": 0,
                         "background_text_color": colorref(WHITE), "background_shadow_color": colorref(RED)})
        shot = shots["shot.bmp"]
        for code, shadow in ((first, True), (second, False)):
            box = ink_box(shot, WHITE, region_of(code))
            assert box is not None, code
            left, top, right, bottom = box
            check_edges(code, box)
            red = ink_box(shot, RED, (left, top, min(right + 2, SCREEN[0]), min(bottom + 2, SCREEN[1])))
            if shadow:
                assert red is not None and red[2] == right + 1 and red[3] == bottom + 1, (code, box, red)
            else:
                assert red is None, (code, box, red)


def region_of(code):
    """The screen part a line of placement `code` lies in."""
    w, h = SCREEN
    horizontal = {0: (0, w // 2), 1: (w // 2, w), 2: (0, w // 2), 3: (w // 2, w), 6: (0, w // 2),
                  7: (w // 2, w), 8: (0, w // 2), 9: (w // 2, w)}.get(code, (w // 4, 3 * w // 4))
    vertical = {12: (h // 4, 3 * h // 4)}.get(code, (0, h // 4) if code in (0, 1, 4, 6, 7, 10) else (3 * h // 4, h))
    return horizontal[0], vertical[0], horizontal[1], vertical[1]


def check_edges(code, box):
    """The line's ink keeps the edges its code gives (within the font's own side bearings)."""
    left, top, right, bottom = box
    w, h = SCREEN
    margin = 10 if 6 <= code <= 11 else 0
    if code in (1, 3, 7, 9):
        assert w - margin - 6 <= right <= w - margin, (code, box)
    if code in (0, 2, 6, 8):
        assert margin <= left <= margin + 6, (code, box)
    if code in (4, 5, 10, 11, 12):
        assert abs((left + right) / 2 - w / 2) <= 6, (code, box)
    if code in (0, 1, 4, 6, 7, 10):
        assert margin <= top <= margin + 16, (code, box)
    if code in (2, 3, 5, 8, 9, 11):
        assert h - margin - 16 <= bottom <= h - margin, (code, box)
    if code == 12:
        assert abs((top + bottom) / 2 - h / 2) <= 10, (code, box)


def test_close_asks_before_the_installation_only(show):
    # Before: Alt+F4 asks message 0; No keeps setup running, Yes ends the loop.
    r, _ = show({}, steps="""
        key alt+f4
        wait-window Confirm
        press &No
        sleep 300
        wait-window "background painted" 500
        key alt+f4
        wait-window Confirm
        press &Yes
        """, args=())
    assert r.values().get("quit") == "1", r.report()
    # After: no question.
    r, _ = show({}, steps="""
        key alt+f4
        expect-no-window Confirm 700
        """)
    assert r.values().get("quit") == "1", r.report()
    assert r.values().get("install_done") == "1", r.report()


# The animation: a 40 x 30 canvas, transparent index 3, frames of 0.6 s.
YELLOW, BLUE, RED_, GREEN = (255, 255, 0), (0, 0, 255), (255, 0, 0), (0, 255, 0)
ANIMATION_TABLE = [YELLOW, BLUE, RED_, GREEN]
TRANSPARENT = 3


def animation_frames():
    """(left, top, w, h, indices, delay, disposal, transparent) of the test's animation: half
    blue and half transparent; a red square put back to the background (yellow, disposal 2);
    a red bar undone again (disposal 3)."""
    half = [1 if x < 20 else TRANSPARENT for y in range(30) for x in range(40)]
    square = [2 if 2 <= x < 14 and 2 <= y < 14 else TRANSPARENT for y in range(16) for x in range(16)]
    bar = [2] * (30 * 6)
    return [(0, 0, 40, 30, half, 60, 1, TRANSPARENT),
            (18, 6, 16, 16, square, 60, 2, TRANSPARENT),
            (4, 20, 30, 6, bar, 60, 3, TRANSPARENT)]


def simulate_animation(frames, backdrop, count):
    """The canvas after each of `count` frames, as the stub composes them: the canvas starts as
    the background under it, each frame is composed after the previous one's disposal."""
    canvas = [row[:] for row in backdrop]
    saved = None
    states = []
    previous = None
    for n in range(count):
        left, top, w, h, indices, _, disposal, transparent = frames[n % len(frames)]
        if previous is not None and previous[6] == 2:
            for y in range(previous[1], previous[1] + previous[3]):
                for x in range(previous[0], previous[0] + previous[2]):
                    canvas[y][x] = ANIMATION_TABLE[0]
        if previous is not None and previous[6] == 3:
            canvas = [row[:] for row in saved]
        saved = [row[:] for row in canvas]
        for i, index in enumerate(indices):
            if index != transparent:
                canvas[top + i // w][left + i % w] = ANIMATION_TABLE[index]
        states.append([row[:] for row in canvas])
        previous = frames[n % len(frames)]
    return states


def test_animated_transparent_overlay(show):
    frames = animation_frames()
    gif = gif_bytes(40, 30, ANIMATION_TABLE, frames)
    gradient = gradient_rows()
    at = expected_place(9, 40, 30)
    backdrop = [[gradient[at[1] + y]] * 40 for y in range(30)]
    states = simulate_animation(frames, backdrop, 300)
    # The states differ from one another where the disposals matter.
    assert states[3] != states[0] and states[1] != states[4]
    shots = 24
    steps = "\n".join(f"screenshot a{n:02}.bmp screen\nsleep 120" for n in range(shots)) + "\nclose"
    _, taken = show({"background_fill": 1, "overlay_place": 9, "overlay_kind": 1}, [None, None, gif],
                    steps=steps)
    seen = []
    for n in range(shots):
        shot = taken[f"a{n:02}.bmp"]
        region = [shot[at[1] + y][at[0]:at[0] + 40] for y in range(30)]
        matches = [i for i, state in enumerate(states) if state == region]
        assert matches, f"screenshot {n} shows no state of the animation"
        seen.append(matches)
    # Walked in order: each shot's state is the one before it or a later one.
    position = 0
    path = []
    for matches in seen:
        later = [i for i in matches if i >= position]
        assert later, (seen, position)
        position = later[0]
        path.append(position)
    # Every frame was shown, and the second round differs from the first
    # where disposal 3 restored the canvas with disposal 2's fill in it.
    assert {p % 3 for p in path} == {0, 1, 2}, path
    assert max(path) >= 3, path


def plain_bitmap(width, height, rgb, bits):
    """A bitmap file image of one colour: 24 bits, or 8 bits with a 2-entry table."""
    if bits == 24:
        stride = (width * 3 + 3) & ~3
        row = bytes((rgb[2], rgb[1], rgb[0])) * width + bytes(stride - width * 3)
        table, used = b"", 0
    else:
        stride = (width + 3) & ~3
        row = bytes(stride)
        table, used = bytes((rgb[2], rgb[1], rgb[0], 0)) + bytes(4), 2
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 0, 0, used, 0)
    offset = 14 + len(info) + len(table)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + table + pixels


GREEN_, BLUE_, YELLOW_ = (0, 255, 0), (0, 0, 255), (255, 255, 0)


@pytest.mark.parametrize("display", ["palette", "true-colour"])
def test_palette_and_true_colour_variants(request, display):
    """Pictures 1 and 3 are the palette variants, 2 and 4 the true-colour ones: each display
    shows its own (in colours that an 8-bit screen's static palette holds exactly)."""
    show = request.getfixturevalue("show_on_palette" if display == "palette" else "show")
    pictures = [plain_bitmap(16, 16, (255, 0, 0), 8), plain_bitmap(16, 16, GREEN_, 24),
                plain_bitmap(20, 10, BLUE_, 8), plain_bitmap(20, 10, YELLOW_, 24)]
    _, shots = show({"background_fill": 2, "background_stretch": 1, "overlay_place": 3}, pictures)
    shot = shots["shot.bmp"]
    background, overlay = ((255, 0, 0), BLUE_) if display == "palette" else (GREEN_, YELLOW_)
    at = (SCREEN[0] - 20, SCREEN[1] - 10)
    assert region_differences(shot, at, [[overlay + (255,)] * 20] * 10, None) == []
    assert outside_differences(shot, at + (20, 10), lambda x, y: background) == []
    # Without its true-colour variant a true-colour display shows the palette picture.
    if display == "true-colour":
        _, shots = show({"background_fill": 2, "background_stretch": 0}, pictures[:1])
        assert outside_differences(shots["shot.bmp"], (0, 0, 0, 0), lambda x, y: (255, 0, 0)) == []


def hostile_pictures():
    """(name, overlay picture bytes, overlay_kind, the size the settings give or None)."""
    anim = corpus_file("anim-3frames.gif")
    huge_screen = anim[:6] + struct.pack("<HH", 60000, 60000) + anim[10:]
    frame_outside = bytearray(anim)
    assert frame_outside[0x2E] == 0x2C
    frame_outside[0x2F:0x31] = struct.pack("<H", 20)  # the first frame's left edge: 20 + 24 > 24
    still = corpus_file("still-256c.gif")
    return [("truncated gif", still[:len(still) // 2], 1, None),
            ("animation wider than the screen", huge_screen, 1, None),
            ("frame outside the logical screen", bytes(frame_outside), 1, None),
            ("size beyond the block", corpus_file("bmp-24bit.bmp"), 0, 100000),
            ("bitmap header cut", corpus_file("bmp-24bit.bmp")[:60], 0, None)]


def test_hostile_overlays_are_not_drawn(show):
    for name, picture, kind, size in hostile_pictures():
        settings = {"background_fill": 0, "overlay_place": 12, "overlay_kind": kind}
        if size is not None:
            settings["overlay_image_size"] = size
        r, shots = show(settings, [None, None, picture])
        assert r.values().get("quit") == "1", (name, r.report())
        assert outside_differences(shots["shot.bmp"], (0, 0, 0, 0), lambda x, y: SOLID) == [], name
