"""The wizard's frame and page texts under Wine, driven by the robot: the
branding text on the bottom bar, the Wizard97 header in both banner modes,
the page area with a custom font (every page keeps its place going back and
forth), Help opening the page's document, and the generated page texts in
every style. Screenshots are kept in the build folder as review artefacts
(frame-shots/)."""

import os
import re
import shutil
import struct
import tempfile

import pytest

import packages
import winerig
from robot import q, run_with_robot

PRODUCT = "Frame Product"
SHOTS = os.path.join(os.environ.get("PENDREL_NATIVE_DIR", tempfile.gettempdir()), "frame-shots")


def page(type_, title, subtitle="", text="", **more):
    # Generated texts are rich text.
    return dict({"type": type_, "title": title, "subtitle": subtitle, "text": text, "text_generated": 1,
                 "text_is_rtf": 1}, **more)


WELCOME = page(0, "Welcome", "Welcome to %s")
FOLDER = page(3, "Choose Setup Folder", "Where %s goes", "Setup puts %s into this folder.")
READY = page(6, "Ready to Install", "Ready for %s", "Click Next to install %s.")
COMPLETE = page(10, "Setup Complete", "%s is installed", "Thank you for installing %s.")
CHOOSE = page(12, "Choose Setup", "Parts of %s")


def description(pages, strings=None, **settings):
    return {
        "settings": dict({"background_mode": 2, "wizard_style": 2,
                          "destination_folder": "<ProgramFiles>\\Frame Product"}, **settings),
        "strings": dict({"product_name": PRODUCT, "product_version": "Version 3.2",
                         "company_name": "Frame Company", "product_description": "Frames for everyone",
                         "web_address": "https://frame.example", "legal_notice": "(c) 2026 Frame Company"},
                        **(strings or {})),
        "messages": {"confirm_exit": {"title": "Confirm exit", "text": "%s is not set up yet. Exit?"},
                     "internal_error": {"title": "Error", "text": "Internal error %u."}},
        "pages": pages,
        "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"}]},
        "payload": {"folder": "payload", "compression": "mszip", "cabinet_name": "frame1.cab"},
    }


@pytest.fixture(scope="module")
def work():
    path = tempfile.mkdtemp(prefix="frame-e2e-")
    os.makedirs(os.path.join(path, "payload"))
    with open(os.path.join(path, "payload", "app.txt"), "w") as f:
        f.write("the application\n")
    os.makedirs(SHOTS, exist_ok=True)
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def fprefix():
    with winerig.Prefix("win32", name="frame") as p:
        yield p


def build(pendrel_pack, stub, work, name, desc):
    return packages.pack(pendrel_pack, desc, stub, work, name=name)


def walk(prefix, robot_exe, exe, script, timeout=90):
    return run_with_robot(prefix, robot_exe, [prefix.windows_path(exe)], script, timeout=timeout)


def leave(on_complete=False):
    """Cancel: asked with message 0, except on the Setup Complete page."""
    if on_complete:
        return ["sheet-button cancel", "exit-code any 20000"]
    return ["sheet-button cancel", "wait-window \"Confirm exit\"", "press &Yes", "exit-code any 20000"]


def shot(prefix, name):
    return q(prefix.windows_path(os.path.join(SHOTS, name + ".bmp")))


# ---- Screenshots read back: 24-bit BMP files of the sheet window.

class Shot:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        offset, = struct.unpack_from("<I", data, 10)
        self.width, height = struct.unpack_from("<ii", data, 18)
        self.height = abs(height)
        self.bottom_up = height > 0
        self.stride = (self.width * 3 + 3) & ~3
        self.data = data
        self.offset = offset

    def pixel(self, x, y):
        row = self.height - 1 - y if self.bottom_up else y
        at = self.offset + row * self.stride + x * 3
        b, g, r = self.data[at:at + 3]
        return (r, g, b)

    def region(self, left, top, right, bottom):
        return [self.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]


def geometry(output):
    """The client area's origin in the window and the control rectangles
    the robot printed (client coordinates)."""
    rect = re.search(r"rect -?\d+ -?\d+ (\d+) (\d+) client (\d+) (\d+)", output)
    width, height, cw, ch = map(int, rect.groups())
    border = (width - cw) // 2
    origin = (border, height - ch - border)
    controls = {int(m.group(1)): tuple(map(int, m.group(2, 3, 4, 5)))
                for m in re.finditer(r"control (\d+) rect (-?\d+) (-?\d+) (\d+) (\d+)", output)}
    return origin, controls


def walk_with_shots(prefix, robot_exe, exe, name, pages):
    """Walks to the last page, shooting each; returns the robot's output."""
    steps = [f"wait-window * 20000", "window-rect", "control-rect 2", "control-rect 12323", "control-rect 12327"]
    for k in range(len(pages)):
        # The sheet and the page repaint after the page change; under load
        # that takes a while.
        steps += [f"wait-page {k} 20000", "wait-painted 20000", f"screenshot {shot(prefix, f'{name}-{k}')}"]
        if k + 1 < len(pages):
            steps.append("sheet-button next")
    steps += leave(pages[-1]["type"] == 10)
    run = walk(prefix, robot_exe, exe, "\n".join(steps))
    run.check()
    return run.robot_out


def brand_pixels(shot_, origin, controls):
    # Left of the Back button, on the height of Cancel.
    ox, oy = origin
    _, top, _, height = controls[2]
    return shot_.region(ox + 14, oy + top, ox + controls[12323][0], oy + top + height)


def test_branding_text(fprefix, robot_exe, pendrel_pack, stub, work):
    """The product name, etched, left of Cancel; "Pendrel" without one."""
    pages = [WELCOME, READY]
    runs = {}
    for name, brand, product in (("brand-none", 0, PRODUCT), ("brand-product", 1, PRODUCT),
                                 ("brand-empty", 1, ""), ("brand-pendrel", 1, "Pendrel")):
        exe = build(pendrel_pack, stub, work, name,
                    description(pages, strings={"product_name": product}, show_sheet_brand=brand))
        out = walk_with_shots(fprefix, robot_exe, exe, name, pages[:1])
        origin, controls = geometry(out)
        runs[name] = brand_pixels(Shot(os.path.join(SHOTS, name + "-0.bmp")), origin, controls)
    background = runs["brand-none"][0]
    assert len(set(runs["brand-none"])) == 1, "without the brand the bar is plain"
    etched = [p for p in runs["brand-product"] if p != background]
    assert len(etched) > 50, "the product name is drawn"
    assert len(set(etched)) >= 2, "in two colours (etched)"
    def differing(a, b):
        return sum(1 for p, q in zip(a, b) if p != q)
    # A pixel or two may differ where a paint was caught half done.
    assert differing(runs["brand-empty"], runs["brand-pendrel"]) <= 4, "an empty product name shows \"Pendrel\""
    assert differing(runs["brand-empty"], runs["brand-product"]) > 50


def blue(p):
    r, g, b = p
    return b > 150 and b > r + 40


@pytest.mark.parametrize("style", [1, 2])
def test_header_picture_and_banner(fprefix, robot_exe, pendrel_pack, stub, work, style):
    """The picture at the header's right edge (bitmap 106) or the banner
    over the whole header; style 1 draws none on the pages it shows without
    a header: Welcome, Choose Setup and Complete."""
    # Choose Setup last: leaving it would want a component.
    pages = [WELCOME, READY, COMPLETE, CHOOSE]
    for mode in (0, 1):
        name = f"header-style{style}-mode{mode}"
        exe = build(pendrel_pack, stub, work, name, description(pages, wizard_style=style, header_banner_mode=mode))
        out = walk_with_shots(fprefix, robot_exe, exe, name, pages)
        (ox, oy), controls = geometry(out)
        line_top = controls[12327][1]
        ready = Shot(os.path.join(SHOTS, f"{name}-1.bmp"))
        client_width = ready.width - 2 * ox
        # The picture: 49 x 48, its top-right corner 5 pixels in.
        picture = ready.region(ox + client_width - 5 - 49, oy + 5, ox + client_width - 5, oy + 5 + 48)
        # The left half of the header, where the titles are.
        titles = ready.region(ox + client_width // 2 - 40, oy + 2, ox + client_width // 2, oy + line_top - 2)
        if mode == 0:
            assert sum(map(blue, picture)) > 400, f"{name}: the header picture at the right"
            if style == 2:
                assert all(p == (255, 255, 255) for p in titles), f"{name}: white header"
        else:
            assert sum(map(blue, picture)) > 400, f"{name}: the banner's mark at the right"
            # Light blue washes in towards the right of the banner.
            wash = ready.pixel(ox + client_width - 120, oy + line_top - 4)
            assert wash != (255, 255, 255) and wash[2] > wash[0], f"{name}: the banner's wash {wash}"
        if style == 1:
            for k in (0, 2, 3):
                plain = Shot(os.path.join(SHOTS, f"{name}-{k}.bmp"))
                corner = plain.region(ox + client_width - 5 - 49, oy + 5, ox + client_width - 5, oy + 5 + 48)
                assert sum(map(blue, corner)) < 50, f"{name}: no header drawing on page {k}"


def solid_bitmap(width, height, colour):
    """A 24-bit bitmap file image of one colour."""
    stride = (width * 3 + 3) & ~3
    row = bytes(colour[::-1]) * width + b"\0" * (stride - width * 3)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54) + info + pixels


def test_package_header_image(fprefix, robot_exe, pendrel_pack, stub, work):
    """The package's header image takes the place of the program's picture
    (at its natural size, top right) and of the banner (over the whole
    header)."""
    with open(os.path.join(work, "header.bmp"), "wb") as f:
        f.write(solid_bitmap(30, 20, (200, 30, 40)))
    red = (200, 30, 40)
    for mode in (0, 1):
        name = f"package-header-mode{mode}"
        desc = description([WELCOME, READY], header_banner_mode=mode)
        desc["header_image"] = {"file": "header.bmp"}
        exe = build(pendrel_pack, stub, work, name, desc)
        out = walk_with_shots(fprefix, robot_exe, exe, name, [WELCOME, READY])
        (ox, oy), controls = geometry(out)
        line_top = controls[12327][1]
        ready = Shot(os.path.join(SHOTS, f"{name}-1.bmp"))
        client_width = ready.width - 2 * ox
        corner = ready.region(ox + client_width - 5 - 30, oy + 5, ox + client_width - 5, oy + 5 + 20)
        assert all(p == red for p in corner), f"{name}: the image at the top right"
        left = ready.pixel(ox + 4, oy + line_top - 4)
        assert (left == red) == (mode == 1), f"{name}: the banner covers the header: {left}"


def page_rects(output):
    return [(int(m.group(1)), tuple(map(int, m.group(2, 3, 4, 5))))
            for m in re.finditer(r"page (\d+) rect (-?\d+) (-?\d+) (\d+) (\d+)", output)]


FONT = {"height": -15, "weight": 400, "charset": 0, "pitch_and_family": 34, "face_name": "Arial"}


@pytest.mark.parametrize("style", [0, 1, 2])
def test_custom_font_keeps_every_page_in_place(fprefix, robot_exe, pendrel_pack, stub, work, style):
    """With a custom font the sheet grows and every page sits in the same
    area going forward and back; without one no page is moved. In style 1
    the pages shown without a header share the header-less area."""
    # Choose Setup last: leaving it would want a component.
    pages = [WELCOME, FOLDER, READY, COMPLETE, CHOOSE]
    sizes = {}
    for font in (0, 1):
        name = f"font{font}-style{style}"
        settings = {"wizard_style": style}
        if font:
            settings.update(use_custom_font=1, custom_font=FONT)
        exe = build(pendrel_pack, stub, work, name, description(pages, **settings))
        steps = ["wait-window * 20000", "window-rect"]
        order = [0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4]
        for at, k in enumerate(order):
            if at > 0:
                steps.append("sheet-button " + ("next" if k > order[at - 1] else "back"))
            steps += [f"wait-page {k} 20000", "sleep 500", "page-rect"]
            if at < len(pages):
                steps.append(f"screenshot {shot(fprefix, f'{name}-{k}')}")
        steps += leave()
        run = walk(fprefix, robot_exe, exe, "\n".join(steps))
        run.check()
        rects = page_rects(run.robot_out)
        assert [k for k, _ in rects] == order, run.report()
        by_page = {}
        for k, rect in rects:
            by_page.setdefault(k, set()).add(rect)
        for k, seen in by_page.items():
            assert len(seen) == 1, f"{name}: page {k} moved: {seen}"
        headed = {by_page[k].copy().pop() for k in (1, 2)}
        assert len(headed) == 1, f"{name}: pages with a header share one area: {headed}"
        if style != 1:
            assert len({by_page[k].copy().pop() for k in range(len(pages))}) == 1, f"{name}: one area for all pages"
        else:
            plain = {by_page[k].copy().pop() for k in (0, 3, 4)}
            assert len(plain) == 1, f"{name}: the pages without a header share one area: {plain}"
        sizes[font] = re.search(r"client (\d+) (\d+)", run.robot_out).groups()
    assert int(sizes[1][0]) > int(sizes[0][0]), "the custom font widens the sheet"


def test_help_opens_the_page_document(fprefix, robot_exe, pendrel_pack, stub, work, hosts_dir):
    """Help opens the page's help file with the program registered for web
    pages (here a recorder standing in for the browser)."""
    tools = fprefix.drive_c("frame-tools")
    os.makedirs(tools, exist_ok=True)
    shutil.copy(os.path.join(hosts_dir, "call_recorder.exe"), os.path.join(tools, "browser.exe"))
    log = fprefix.drive_c("pendrel-calls.log")
    if os.path.exists(log):
        os.remove(log)
    fprefix.wine(["reg", "add", "HKCR\\.htm", "/ve", "/d", "pdframe.htm", "/f"])
    fprefix.wine(["reg", "add", "HKCR\\pdframe.htm\\shell\\open\\command", "/ve", "/d",
                  '"C:\\frame-tools\\browser.exe" "%1"', "/f"])
    ready = dict(READY, help_label="Help", help_file="C:\\docs\\ready help.htm")
    exe = build(pendrel_pack, stub, work, "help", description([WELCOME, ready, COMPLETE]))
    run = walk(fprefix, robot_exe, exe, f"""
        wait-window * 20000
        wait-page 0 20000
        sheet-button next
        wait-page 1 20000
        expect-visible 9 yes
        screenshot {shot(fprefix, 'help-1')}
        press #9
        sleep 1500
        sheet-button cancel
        wait-window "Confirm exit"
        press &Yes
        exit-code any 20000
        """)
    run.check()
    with open(log, encoding="latin-1") as f:
        calls = f.read()
    assert "ready help.htm" in calls, calls


def body_text(output, k):
    m = re.search(r"page %d .*?text 11002 \"(.*?)\"\n" % k, output, re.S)
    return m.group(1) if m else None


@pytest.mark.parametrize("style", [0, 1, 2])
def test_generated_page_texts(fprefix, robot_exe, pendrel_pack, stub, work, style):
    """Generated pages show their texts in every style (the classic one
    included: the program carries its own template), the product page its
    product strings."""
    pages = [WELCOME, FOLDER, READY, COMPLETE]
    exe = build(pendrel_pack, stub, work, f"texts{style}", description(pages, wizard_style=style))
    steps = ["wait-window * 20000"]
    for k in range(4):
        if k:
            steps.append("sheet-button next")
        steps += [f"wait-page {k} 20000", "read-text 11002", f"screenshot {shot(fprefix, f'texts{style}-{k}')}"]
    steps += leave(on_complete=True)
    run = walk(fprefix, robot_exe, exe, "\n".join(steps))
    run.check()
    welcome, folder, ready, complete = (body_text(run.robot_out, k) for k in range(4))
    assert welcome is not None, run.report()
    for part in (PRODUCT, "Version 3.2", "Frame Company", "Frames for everyone", "https://frame.example",
                 "(c) 2026 Frame Company"):
        assert part in welcome, (part, welcome)
    assert "Setup puts Frame Product into this folder." in folder
    assert "Click Next to install Frame Product." in ready
    assert "Thank you for installing Frame Product." in complete
    assert "rtf1" not in folder, "rich text, not its source"
    # The classic form puts the subtitle before the text; style 1 does so on
    # the Setup Complete page, which has no header there.
    assert ("Where Frame Product goes" in folder) == (style == 0), folder
    assert ("Frame Product is installed" in complete) == (style in (0, 1)), complete
