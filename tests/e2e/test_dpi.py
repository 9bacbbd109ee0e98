"""The stub on displays of 96, 120, 144 and 192 DPI (the prefix's
LogPixels, read by every Wine program once its server has restarted): the
Wizard97 sheet with its header picture, the folder page with its Browse
icon, the exit question (the request dialog) and the full-screen background
window with a text line and an overlay picture. On every page and in the
dialog the robot measures each static and button text in its control's
font: none is clipped, none overlaps another. The pixel figures scale by
DPI / 96: the sheet keeps its proportions, the header picture is drawn
49 x 48 at 96 DPI and that times the scale elsewhere, 5 scaled pixels in
(from 144 DPI on drawn from the picture at twice the size: at 192 DPI its
edges are as sharp as that picture's);
the background's text and overlay keep their scaled 10-pixel margins.
GIF overlays on the background window (a transparent still, every frame
of a transparent animation) are drawn at their size times the scale, the
background showing through their transparent parts. The stub's icons
carry the sizes the system asks for, readable by Windows before Vista.
Screenshots are kept in the build folder (dpi-shots/) for review."""

import os
import re
import shutil
import subprocess
import tempfile

import pytest

import packages
import winerig
from robot import q, run_with_robot
from test_background import ANIMATION_TABLE, animation_frames, gif_bytes, make_show, read_bmp
from test_wizard_frame import solid_bitmap

SCREEN = (1920, 1200)
SHOTS = os.path.join(os.environ.get("PENDREL_NATIVE_DIR", tempfile.gettempdir()), "dpi-shots")
CONFIRM = "Confirm exit"
REQUEST = "Example Product - Request"  # the message host's entry 1
SOLID = (0x30, 0x50, 0x70)
RED = (200, 30, 40)
OVERLAY = (40, 30)  # the overlay picture's natural size
DPIS = (96, 120, 144, 192)
# The fonts of the pages' and the request dialog's templates, which the
# robot measures their texts in.
PAGE_FONT = ("MS Shell Dlg", 8)
DIALOG_FONT = ("MS Sans Serif", 8)


def scaled(value, dpi):
    """The stub's own rounding: halves away from zero."""
    return (value * dpi + 48) // 96


def page(type_, title, subtitle="", text=""):
    return {"type": type_, "title": title, "subtitle": subtitle, "text": text, "text_generated": 1,
            "text_is_rtf": 1}


PAGES = [page(0, "Welcome", "Welcome to %s"),
         page(3, "Choose Setup Folder", "Where %s goes", "Setup puts %s into this folder."),
         page(6, "Ready to Install", "Ready for %s", "Click Next to install %s.")]


def description():
    overlay = solid_bitmap(*OVERLAY, RED)
    return {
        "settings": {"background_mode": 1, "background_fill": 0,
                     "background_color_index": SOLID[0] | SOLID[1] << 8 | SOLID[2] << 16,
                     "background_text_1": "Crisp Product", "background_font_1": "-24,0,700,0,0,0,0,0,Arial",
                     "background_text_1_place": 6, "background_text_color": 0xFFFFFF,
                     "overlay_kind": 0, "overlay_place": 9, "overlay_image_size": len(overlay),
                     "wizard_style": 2, "header_banner_mode": 0,
                     "destination_folder": "<ProgramFiles>\\Crisp Product"},
        "strings": {"product_name": "Crisp Product", "caption_yes": "&Yes", "caption_no": "&No"},
        "messages": {"confirm_exit": {"title": CONFIRM, "text": "%s is not set up yet. Do you want to exit?"},
                     "internal_error": {"title": "Error", "text": "Internal error %u."}},
        "pages": PAGES,
        "blocks": {"background_image_block": {"hex": overlay.hex()}},
        "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"}]},
        "payload": {"folder": "payload", "compression": "mszip", "cabinet_name": "crisp1.cab"},
    }


@pytest.fixture(scope="module")
def setup(pendrel_pack, stub):
    work = tempfile.mkdtemp(prefix="dpi-e2e-")
    os.makedirs(os.path.join(work, "payload"))
    with open(os.path.join(work, "payload", "app.txt"), "w") as f:
        f.write("the application\n")
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    exe = packages.pack(pendrel_pack, description(), stub, work, name="crisp")
    with winerig.Prefix("win32", screen_size=SCREEN) as prefix:
        yield prefix, exe, {}
    shutil.rmtree(work, ignore_errors=True)


def set_dpi(prefix, dpi):
    prefix.wine(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                 "/d", str(dpi), "/f"], check=True)
    prefix.restart_server()


def walk(prefix, robot_exe, exe, dpi):
    def shot(name, where="window"):
        return f"screenshot {q(prefix.windows_path(os.path.join(SHOTS, f'{dpi}-{name}.bmp')))} {where}"
    steps = ["wait-window Welcome 20000"]
    for k in range(len(PAGES)):
        steps += [f"wait-page {k} 20000", "sleep 1000", "window-rect", "control-rect 2", "control-rect 12327"]
        steps += ["control-rect 11022"] if PAGES[k]["type"] == 3 else []
        steps += [f"check-layout {q(PAGE_FONT[0])} {PAGE_FONT[1]}", shot(f"page{k}")]
        if k + 1 < len(PAGES):
            steps.append("sheet-button next")
    steps += [shot("screen", "screen"), "sheet-button cancel", f"wait-window {q(CONFIRM)} 10000", "sleep 500",
              "window-rect", f"check-layout {q(DIALOG_FONT[0])} {DIALOG_FONT[1]}", shot("confirm"), "press &Yes", "exit-code any 20000"]
    run = run_with_robot(prefix, robot_exe, [prefix.windows_path(exe)], "\n".join(steps), timeout=120)
    run.check()
    return run.robot_out


def request_dialog(prefix, robot_exe, message_host, dpi, font=None):
    """The message host's entry 1 (the request dialog with its path field)
    at the bottom-right corner; with `font` the package's custom font."""
    args = [message_host, "1", "--path", r"C:\Program Files\Crisp Product\app.exe", "--bottom-right"]
    steps = [f"wait-window {q(REQUEST)} 20000", "sleep 300"]
    if font is None:
        name = f"{dpi}-request.bmp"
        steps += [f"check-layout {q(DIALOG_FONT[0])} {DIALOG_FONT[1]}",
                  f"screenshot {q(prefix.windows_path(os.path.join(SHOTS, name)))}"]
    else:
        args += ["--font", font]
    run = run_with_robot(prefix, robot_exe, args, "\n".join(steps + ['press "&Cancel"']), timeout=60)
    run.check()
    return run.robot_out


def sizes(output):
    """(window width, height, client width, height) of each window-rect."""
    return [tuple(map(int, m.groups()))
            for m in re.finditer(r"rect -?\d+ -?\d+ (\d+) (\d+) client (\d+) (\d+)", output)]


def controls(output):
    return [{int(m.group(1)): tuple(map(int, m.group(2, 3, 4, 5)))
             for m in re.finditer(r"control (\d+) rect (-?\d+) (-?\d+) (\d+) (\d+)", chunk)}
            for chunk in output.split("window-rect")[1:]]


def blue(p):
    r, g, b = p
    return b > 150 and b > r + 40


def sharp_edges(rows, left, top):
    """Lines of the 98 x 96 header picture across the program mark's
    white shapes on its blue tile (the mark spans 88 pixels from (5, 2)):
    a row through the arrow's shaft and a column through the arrow's tip
    and the tray's bottom bar."""
    def at(u):
        return round(u * 88 / 48)
    y = top + 2 + at(15)
    shaft = [rows[y][x] for x in range(left + 5 + at(14), left + 5 + at(34))]
    x = left + 5 + at(24)
    tray = [rows[y][x] for y in range(top + 2 + at(31), top + 2 + at(44))]
    return [("the arrow's shaft", shaft), ("the tray's bottom", tray)]


def edge_widths(line):
    """The widths of the runs of pixels between the tile's blue and the
    white (by their red, low on the tile and high on the white)."""
    reds = [p[0] for p in line]
    low, high = min(reds) + 20, max(reds) - 20
    widths, run = [], 0
    for red in reds + [low]:
        if low < red < high:
            run += 1
        elif run:
            widths.append(run)
            run = 0
    return widths


@pytest.mark.parametrize("dpi", DPIS)
def test_layout_at_dpi(setup, robot_exe, message_host, dpi):
    prefix, exe, seen = setup
    set_dpi(prefix, dpi)
    out = walk(prefix, robot_exe, exe, dpi)
    request = request_dialog(prefix, robot_exe, message_host, dpi)
    custom = request_dialog(prefix, robot_exe, message_host, dpi, font="Tahoma,-22,700")
    sheet = sizes(out)[0]
    seen[dpi] = [sheet, sizes(request)[0][2:], sizes(custom)[0][2:]]

    # The request dialog 10 and 30 scaled pixels from the bottom-right corner.
    screen_w, screen_h = map(int, re.search(r"screen (\d+) (\d+)", request).groups())
    x, y, w, h = map(int, re.search(r"rect (-?\d+) (-?\d+) (\d+) (\d+) client", request).groups())
    assert (x, y) == (screen_w - w - scaled(10, dpi), screen_h - h - scaled(30, dpi)), request
    if dpi != 96 and 96 in seen:
        # Laid out in dialog units, the windows grow with the font, which
        # Wine sizes by the DPI: in proportion, within a font's rounding.
        # The custom font is given in 96-DPI pixels and grows the same way
        # (its rescaling goes by whole-pixel character cells, which round
        # differently at each size: Tahoma -22 at 120 DPI is 9% wider than
        # high against 96 DPI).
        for now, then in zip(seen[dpi], seen[96]):
            for a, b in ((now[-2], then[-2]), (now[-1], then[-1])):
                assert abs(a / b - dpi / 96) < 0.12 * dpi / 96, (dpi, now, then)
            assert abs(now[-2] / now[-1] - then[-2] / then[-1]) < 0.12 * then[-2] / then[-1], (dpi, now, then)

    # The header picture at the top right of the Ready page: 5 pixels in,
    # 49 x 48, both scaled.
    rows = read_bmp(os.path.join(SHOTS, f"{dpi}-page2.bmp"))
    width, height, client_width, client_height = sheet
    border = (width - client_width) // 2
    ox, oy = border, height - client_height - border
    margin, picture_w, picture_h = scaled(5, dpi), scaled(49, dpi), scaled(48, dpi)
    right = ox + client_width - margin
    inside = [rows[y][x] for y in range(oy + margin, oy + margin + picture_h)
              for x in range(right - picture_w, right)]
    assert sum(map(blue, inside)) > 0.35 * len(inside), f"the header picture fills its {picture_w} x {picture_h}"
    # Around it the header is white: nothing of the picture beyond its place.
    ring = [rows[oy + margin - 1][x] for x in range(right - picture_w, right)] + \
           [rows[y][right + 1] for y in range(oy + margin, oy + margin + picture_h)] + \
           [rows[oy + margin + picture_h + 1][x] for x in range(right - picture_w, right)]
    assert sum(map(blue, ring)) <= 2, "the header picture keeps to its scaled place"
    if dpi == 192:
        # Drawn from the picture at twice the size, its edges stay one pixel
        # wide; 49 x 48 stretched twice as large would smear each over two
        # pixels or more (smoothed) or double it (copied).
        top, left = oy + margin, right - picture_w
        for name, line in sharp_edges(rows, left, top):
            widths = edge_widths(line)
            assert len(widths) >= 2 and max(widths) == 1, (name, widths, line)

    # The Browse icon at the display's small-icon size: its folder mark,
    # 14 of the 16 pixels wide at 96 DPI, drawn from the size carried.
    bx, by, bw, bh = controls(out)[1][11022]
    folder = read_bmp(os.path.join(SHOTS, f"{dpi}-page1.bmp"))
    ink = [x for y in range(oy + by, oy + by + bh) for x in range(ox + bx, ox + bx + bw)
           if folder[y][x][0] > 200 and 110 < folder[y][x][1] < 230 and folder[y][x][2] < 120]
    assert ink and abs(max(ink) - min(ink) + 1 - 14 * dpi / 96) <= 2, "the Browse icon's size"

    # The background: the overlay 10 scaled pixels from the bottom-right
    # corner at its scaled size, the text line 10 scaled pixels in.
    screen = read_bmp(os.path.join(SHOTS, f"{dpi}-screen.bmp"))
    m = scaled(10, dpi)
    w, h = scaled(OVERLAY[0], dpi), scaled(OVERLAY[1], dpi)
    x1, y1 = SCREEN[0] - m, SCREEN[1] - m
    assert all(screen[y][x] == RED for y in range(y1 - h + 1, y1 - 1) for x in range(x1 - w + 1, x1 - 1)), \
        "the overlay at its scaled size"
    assert screen[y1 + 1][x1 + 1] == SOLID and screen[y1 - h - 2][x1 - w - 2] == SOLID, "and no larger"
    ink = [(x, y) for y in range(0, scaled(60, dpi)) for x in range(0, scaled(300, dpi)) if screen[y][x] != SOLID]
    assert ink, "the text line is drawn"
    assert min(x for x, _ in ink) >= m and min(y for _, y in ink) >= m, "the text keeps its scaled margin"
    text_height = max(y for _, y in ink) - min(y for _, y in ink)
    assert scaled(12, dpi) <= text_height <= scaled(26, dpi), "the text's font is scaled"


# A 40 x 30 still: a green frame 6 pixels wide around a transparent hole.
STILL_TABLE = [(0, 160, 60), (0, 0, 0)]
GIF_SIZE = (40, 30)


def framed_still():
    w, h = GIF_SIZE
    hole = [1 if 6 <= x < w - 6 and 6 <= y < h - 6 else 0 for y in range(h) for x in range(w)]
    return gif_bytes(w, h, STILL_TABLE, [(0, 0, w, h, hole, 0, 1, 1)], loop=False)


def ink_box(shot, background, area):
    """(left, top, right, bottom) of the pixels inside `area` that are not `background`."""
    x0, y0, x1, y1 = area
    xs, ys = [], []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if shot[y][x] != background:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


@pytest.fixture(scope="module")
def show_gif(setup, robot_exe, pendrel_pack, built_host):
    prefix, _, _ = setup
    with tempfile.TemporaryDirectory(prefix="dpi-gif-") as work:
        yield prefix, make_show(prefix, robot_exe, pendrel_pack, built_host, work, "gif")


@pytest.mark.parametrize("dpi", (144, 192))
def test_gif_overlays_are_scaled(show_gif, dpi):
    prefix, show = show_gif
    set_dpi(prefix, dpi)
    m = scaled(10, dpi)
    w, h = scaled(GIF_SIZE[0], dpi), scaled(GIF_SIZE[1], dpi)
    x0, y0 = SCREEN[0] - m - w, SCREEN[1] - m - h  # bottom right (place 9)
    area = (x0 - 20, y0 - 20, SCREEN[0], SCREEN[1])

    # The still: its frame at the scaled size and place, the solid fill in
    # the hole, with a smooth edge between the two.
    _, shots = show({"background_fill": 0, "background_color_index": SOLID[0] | SOLID[1] << 8 | SOLID[2] << 16,
                     "overlay_place": 9, "overlay_kind": 1}, [None, None, framed_still()],
                    steps=f"screenshot shot.bmp screen\nscreenshot {os.path.join(SHOTS, f'{dpi}-gif-still.bmp')} screen\n"
                          "close")
    shot = shots["shot.bmp"]
    assert ink_box(shot, SOLID, area) == (x0, y0, x0 + w, y0 + h), "the still at its scaled size and place"
    green = STILL_TABLE[0]
    border = scaled(6, dpi)
    assert shot[y0 + border // 2][x0 + w // 2] == green and shot[y0 + h // 2][x0 + border // 2] == green
    assert shot[y0 + h // 2][x0 + w // 2] == SOLID, "the fill through the hole"
    edge = [shot[y0 + h // 2][x] for x in range(x0 + border - 2, x0 + border + 2)]
    assert any(p not in (green, SOLID) for p in edge), f"a smooth edge: {edge}"

    # The animation (frames of 0.6 s): every screenshot inside the scaled
    # rectangle; the left half's blue over the whole height, the right
    # half's top clear; each frame's red part seen at its scaled place.
    steps = "\n".join(f"screenshot a{n:02}.bmp screen\nsleep 250" for n in range(10))
    steps += f"\nscreenshot {os.path.join(SHOTS, f'{dpi}-gif-animation.bmp')} screen\nclose"
    _, taken = show({"background_fill": 0, "background_color_index": SOLID[0] | SOLID[1] << 8 | SOLID[2] << 16,
                     "overlay_place": 9, "overlay_kind": 1},
                    [None, None, gif_bytes(*GIF_SIZE, ANIMATION_TABLE, animation_frames())], steps=steps)
    blue, red = ANIMATION_TABLE[1], ANIMATION_TABLE[2]

    def at(x, y):
        return x0 + scaled(x, dpi), y0 + scaled(y, dpi)

    square, bar = at(26, 14), at(19, 23)
    seen = set()
    for n in range(10):
        shot = taken[f"a{n:02}.bmp"]
        box = ink_box(shot, SOLID, area)
        assert box is not None and box[0] == x0 and box[1] == y0 and box[3] == y0 + h and box[2] <= x0 + w, (n, box)
        assert shot[y0 + h // 2][x0 + 2] == blue and shot[at(30, 3)[1]][at(30, 3)[0]] == SOLID, n
        seen |= {name for name, (x, y) in (("square", square), ("bar", bar)) if shot[y][x] == red}
    assert seen == {"square", "bar"}, seen


def test_gif_overlay_on_a_palette_display(robot_exe, pendrel_pack, built_host):
    """On an 8-bit screen the transparent still is scaled and laid over the
    background the same way (in colours the screen's static palette holds)."""
    dpi, fill, frame = 144, (0, 0, 255), (0, 255, 0)
    m = scaled(10, dpi)
    w, h = scaled(GIF_SIZE[0], dpi), scaled(GIF_SIZE[1], dpi)
    x0, y0 = SCREEN[0] - m - w, SCREEN[1] - m - h
    still = framed_still().replace(bytes(STILL_TABLE[0]), bytes(frame), 1)
    with tempfile.TemporaryDirectory(prefix="dpi-palette-") as work, \
            winerig.Prefix("win32", depth=8, screen_size=SCREEN) as prefix:
        set_dpi(prefix, dpi)
        show = make_show(prefix, robot_exe, pendrel_pack, built_host, work, "palette")
        _, shots = show({"background_fill": 0, "background_color_index": fill[0] | fill[1] << 8 | fill[2] << 16,
                         "overlay_place": 9, "overlay_kind": 1}, [None, None, still],
                        steps=f"screenshot shot.bmp screen\nscreenshot {os.path.join(SHOTS, f'{dpi}-gif-palette.bmp')} screen\n"
                              "close")
    shot = shots["shot.bmp"]
    assert ink_box(shot, fill, (x0 - 20, y0 - 20, SCREEN[0], SCREEN[1])) == (x0, y0, x0 + w, y0 + h)
    assert shot[y0 + 2][x0 + w // 2] == frame and shot[y0 + h // 2][x0 + w // 2] == fill


# The sizes the system asks for: small icons 16, 20, 24, 32 and large ones
# 32, 40, 48, 64 at 100, 125, 150 and 200%. The Browse icons are small ones.
ICON_SIZES = {102: {16, 20, 24, 32, 40, 48, 64}, 134: {16, 20, 24, 32}, 135: {16, 20, 24, 32}}


def test_icons_carry_the_asked_sizes_readable_before_vista(stub):
    # Read with icoutils and ImageMagick as they stand: wrestool takes each
    # icon group out of the stub, icotool lists its images (size, depth),
    # identify tells a PNG image from a DIB one.
    if not all(shutil.which(tool) for tool in ("wrestool", "icotool", "identify")):
        pytest.skip("icoutils or ImageMagick not installed")
    with tempfile.TemporaryDirectory(prefix="dpi-icons-") as work:
        for group, sizes in ICON_SIZES.items():
            ico = os.path.join(work, f"{group}.ico")
            subprocess.run(["wrestool", "-x", "--type=group_icon", f"--name={group}", "-o", ico, stub], check=True)
            listed = subprocess.run(["icotool", "-l", ico], capture_output=True, text=True, check=True).stdout
            images = [tuple(map(int, m.groups()))
                      for m in re.finditer(r"--width=(\d+) --height=\d+ --bit-depth=(\d+)", listed)]
            kinds = subprocess.run(["identify", "-format", "%m %w\n", ico], capture_output=True, text=True,
                                   check=True).stdout.split("\n")
            assert len(kinds) - 1 == len(images), (listed, kinds)
            assert {size for size, _ in images} == sizes, (group, listed)
            # Windows XP reads no PNG image: every size it may ask for is a DIB.
            for (size, bits), kind in zip(images, kinds):
                assert kind == f"{'PNG' if size > 48 else 'ICO'} {size}", (group, size, bits, kind)
            # At 100% a 32-bit image with its smooth edge: the program's
            # large icon and the shell's medium one too.
            assert (16, 32) in images, (group, listed)
            if group == 102:
                assert {(32, 32), (48, 32)} <= set(images), listed
