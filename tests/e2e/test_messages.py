"""The messages of the run, shown by the message test host and answered by
the robot: request dialog buttons and captions, the path field, the restart
choice, message boxes, suppression, placement and the custom font."""

import re

import pytest

from robot import q, run_with_robot

PRODUCT = "Example Product"
REQUEST = f"{PRODUCT} - Request"
ERROR = f"{PRODUCT} - Error"
# The example texts the host puts into the table.
TEXTS = {
    1: 'The file indicated below already exists.  Press "Yes" if you want to overwrite the file.  '
       'Press "No" if you don\'t want to overwrite the file.  Press "Cancel" if you want to stop '
       'extracting  items.',
    4: "The path indicated below could not be created or does not already exist.  "
       "Try specifying a different path.",
    11: "The file indicated below could not be extracted.  It may already be in use by the system "
        "or locked by another application. It will be skipped.",
}
YES_NO_ALL_CANCEL = "&Yes|Yes to &All|&No|&Cancel"


@pytest.fixture
def show(module_prefix32, robot_exe, message_host):
    """show(args, script) runs the host with args and the robot over script."""
    def run(args, script, **kwargs):
        return run_with_robot(module_prefix32, robot_exe,
                              [message_host] + [str(a) for a in args], script, **kwargs)
    return run


def answered(run, answer):
    """Checks that the robot did every step and the host got `answer`."""
    run.check()
    values = run.values()
    assert values.get("answer") == str(answer), run.report()
    assert run.program_rc == answer, run.report()
    return values


def rects(run):
    """The robot's "rect X Y W H client W H" lines, as tuples."""
    return [tuple(int(v) for v in m.groups()) for m in re.finditer(
        r"^  rect (-?\d+) (-?\d+) (\d+) (\d+) client (\d+) (\d+)", run.robot_out, re.M)]


def control_rects(run):
    return {int(m.group(1)): tuple(int(v) for v in m.groups()[1:]) for m in re.finditer(
        r"^  control (\d+) rect (-?\d+) (-?\d+) (\d+) (\d+)", run.robot_out, re.M)}


# index, title, visible push buttons left to right, field shown, button pressed, answer
DIALOGS = [
    (1, REQUEST, YES_NO_ALL_CANCEL, True, "Yes to &All", 103),
    (2, REQUEST, YES_NO_ALL_CANCEL, True, "&No", 7),
    (3, REQUEST, YES_NO_ALL_CANCEL, True, "&Yes", 6),
    (4, ERROR, "&OK", True, "&OK", 1),
    (5, ERROR, "&OK", True, "&OK", 1),
    (6, ERROR, "&OK", True, "&OK", 1),
    (8, ERROR, "&OK", True, "&OK", 1),
    (11, ERROR, "&OK|&Cancel", True, "&Cancel", 2),
    (15, REQUEST, "&OK|&Cancel", False, "&Cancel", 2),
    (19, REQUEST, "&OK|&Cancel", True, "&OK", 1),
]


@pytest.mark.parametrize("index,title,buttons,field,press,answer", DIALOGS,
                         ids=[f"entry{d[0]}" for d in DIALOGS])
def test_request_dialog_buttons_fill_left_to_right(show, index, title, buttons, field, press,
                                                    answer):
    path = r"C:\Program Files\Example\file name.dll"
    text_check = f"expect-text 11254 {q(TEXTS[index])}" if index in TEXTS else "read-text 11254"
    first = buttons.split("|")[0]
    run = show([index, "--path", path], f"""
        wait-window {q(title)}
        list-buttons
        expect-buttons {q(buttons)}
        expect-text 11014 {q(first)}
        {text_check}
        expect-visible 11021 {"yes" if field else "no"}
        {f"expect-text 11021 {q(path)}" if field else ""}
        expect-visible 11022 no
        expect-visible 11095 {"yes" if index == 15 else "no"}
        press {q(press)}
        exit-code {answer}
    """)
    values = answered(run, answer)
    assert values["message_path"] == path  # read-only fields and untouched ones stay as they were


def test_field_is_read_only_except_for_the_volume_request(show):
    run = show([1, "--path", r"C:\app.exe"], f"""
        wait-window {q(REQUEST)}
        expect-read-only 11021 yes
        press "&Cancel"
    """)
    answered(run, 2)
    run = show([19, "--path", "A:\\"], f"""
        wait-window {q(REQUEST)}
        expect-read-only 11021 no
        press "&OK"
    """)
    answered(run, 1)


def test_entry_without_path_shows_no_field(show):
    run = show([1], f"""
        wait-window {q(REQUEST)}
        expect-visible 11021 no
        press "&Yes"
    """)
    assert answered(run, 6)["message_path"] == "(none)"


@pytest.mark.parametrize("button,answer", [("&OK", 1), ("&Cancel", 2)])
def test_volume_request_returns_the_edited_path(show, button, answer):
    run = show([19, "--path", "A:\\", "--volume", 3], f"""
        wait-window {q(REQUEST)}
        expect-text 11254 "Please insert Volume Number 3 into the removable drive."
        expect-text 11021 "A:\\"
        set-text 11021 "E:\\media\\"
        press {q(button)}
        exit-code {answer}
    """)
    values = answered(run, answer)
    assert values["message_path"] == "E:\\media\\"
    assert values["text_restored"] == "1"


def test_edited_path_is_cut_to_259_characters(show):
    long_path = "D:\\" + "x" * 300
    run = show([19, "--path", "A:\\"], f"""
        wait-window {q(REQUEST)}
        set-text 11021 {q(long_path)}
        press "&OK"
    """)
    assert answered(run, 1)["message_path"] == long_path[:259]


@pytest.mark.parametrize("choose,press,answer,restart_now", [
    (None, "&OK", 1, 1),
    (11096, "&OK", 1, 0),
    (None, "&Cancel", 2, 1),
], ids=["restart-now", "restart-later", "cancel"])
def test_restart_question(show, choose, press, answer, restart_now):
    run = show([15], f"""
        wait-window {q(REQUEST)}
        expect-text 11254 "One or more files were installed that require your system to be restarted."
        expect-text 11095 "&Restart now"
        expect-text 11096 "Restart &later"
        expect-checked 11095 yes
        expect-checked 11096 no
        {f"select-radio {choose}" if choose else ""}
        press {q(press)}
    """)
    assert answered(run, answer)["restart_now"] == str(restart_now)


def test_escape_and_close_box_do_not_close_the_dialog(show):
    run = show([11, "--path", r"C:\locked.dll"], f"""
        wait-window {q(ERROR)}
        key escape
        close
        sleep 400
        wait-window {q(ERROR)} 200
        expect-buttons "&OK|&Cancel"
        press "&OK"
        exit-code 1
    """)
    answered(run, 1)


# index, extra host arguments, title, buttons as the system labels them, text, press, answer
BOXES = [
    (0, [], "Confirm", "&Yes|&No",
     f"{PRODUCT} has not been setup. Are you sure you want to exit?", "&No", 7),
    (7, [], "Pendrel - Error", "OK", None, "OK", 1),
    (16, ["--number", 201], "Error", "OK",
     "Setup has internal error 201. Please contact your software provider for help.", "OK", 1),
    (16, ["--number", 201, "--text", "Setup failed: no number here."], "Error", "OK",
     "Setup failed: no number here.", "OK", 1),
    # Only the expected placeholder is filled; other directives stay text.
    (16, ["--number", 4294967295, "--text", "%s %x %n %u %u"], "Error", "OK",
     "%s %x %n 4294967295 %u", "OK", 1),
    (20, [], ERROR, "OK|Cancel",
     "You have inserted the wrong Volume.  Please check the media and try again.", "Cancel", 2),
    # Entry 14 is shown even with an empty title.
    (14, ["--empty-title"], "", "OK",
     "An error occurred while attempting to install shortcuts.", "OK", 1),
]


@pytest.mark.parametrize("index,args,title,buttons,text,press,answer", BOXES,
                         ids=["confirm-exit", "registry-missing", "internal-error",
                              "no-placeholder", "foreign-directives", "wrong-volume",
                              "empty-title-14"])
def test_message_boxes(show, index, args, title, buttons, text, press, answer):
    run = show([index] + args, f"""
        wait-window {q(title)}
        expect-window-text {q(title)}
        list-buttons
        expect-buttons {q(buttons)}
        {f"expect-text 65535 {q(text)}" if text else "read-text 65535"}
        press {q(press)}
        exit-code {answer}
    """)
    answered(run, answer)


def test_restart_question_is_shown_with_an_empty_title(show):
    run = show([15, "--empty-title"], """
        wait-window ""
        expect-checked 11095 yes
        press "&OK"
    """)
    answered(run, 1)


@pytest.mark.parametrize("index", [1, 4, 16, 20])
def test_entry_with_empty_title_answers_one_without_a_window(show, index):
    run = show([index, "--empty-title", "--path", r"C:\a.txt"], """
        expect-no-window "" 1000
    """, after_robot_timeout=10)
    answered(run, 1)
    assert "Example" not in run.robot_out


@pytest.mark.parametrize("where", ["centre", "bottom-right"])
def test_dialog_placement(show, where):
    args = [4, "--path", r"C:\x"] + (["--bottom-right"] if where == "bottom-right" else [])
    run = show(args, f"""
        wait-window {q(ERROR)}
        press "&OK"
    """)
    answered(run, 1)
    screen_w, screen_h = map(int, re.search(r"screen (\d+) (\d+)", run.robot_out).groups())
    x, y, w, h, _, _ = rects(run)[0]
    if where == "centre":
        assert x == ((screen_w - w) // 2 + 4) // 8 * 8 and y == (screen_h - h) // 2, run.robot_out
    else:
        assert (x, y) == (screen_w - w - 10, screen_h - h - 30), run.robot_out


def test_custom_font_rescales_the_dialog(show):
    script = f"""
        wait-window {q(REQUEST)}
        control-rect 11254
        control-rect 11015
        control-rect 11021
        expect-buttons {q(YES_NO_ALL_CANCEL)}
        press "&Yes"
    """
    plain = show([1, "--path", r"C:\x"], script)
    large = show([1, "--path", r"C:\x", "--font", "Tahoma,-22,700", "--bottom-right"], script)
    answered(plain, 6)
    answered(large, 6)
    (_, _, _, _, plain_cw, plain_ch), = rects(plain)
    (x, y, w, h, large_cw, large_ch), = rects(large)
    ratio_x, ratio_y = large_cw / plain_cw, large_ch / plain_ch
    assert ratio_x > 1.3 and ratio_y > 1.3, (plain.robot_out, large.robot_out)
    # Every control keeps its place relative to the client area.
    plain_controls, large_controls = control_rects(plain), control_rects(large)
    for control in (11254, 11015, 11021):
        px, py, pw, ph = plain_controls[control]
        lx, ly, lw, lh = large_controls[control]
        assert abs(lx - px * ratio_x) <= 3 and abs(ly - py * ratio_y) <= 3, control
        assert abs(lw - pw * ratio_x) <= 3 and abs(lh - ph * ratio_y) <= 3, control
    # The rescaled dialog is placed by the placement rule with its new size.
    screen_w, screen_h = map(int, re.search(r"screen (\d+) (\d+)", large.robot_out).groups())
    assert (x, y) == (screen_w - w - 10, screen_h - h - 30)


def test_screenshot_of_the_request_dialog(show, tmp_path, module_prefix32):
    shot = tmp_path / "entry1.bmp"
    run = show([1, "--path", r"C:\Program Files\Example\app.exe"], f"""
        wait-window {q(REQUEST)}
        wait-painted 20000
        screenshot {q(module_prefix32.windows_path(shot))}
        press "&Cancel"
    """)
    answered(run, 2)
    _, _, w, h, _, _ = rects(run)[0]
    data = shot.read_bytes()
    assert data[:2] == b"BM"
    assert int.from_bytes(data[18:22], "little") == w
    assert int.from_bytes(data[22:26], "little") == h
    pixels = data[54:]
    assert len(set(pixels[i:i + 3] for i in range(0, len(pixels) - 3, 3 * 97))) > 2  # not blank
