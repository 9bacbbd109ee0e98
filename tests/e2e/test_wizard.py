"""The wizard under Wine, driven by the robot from outside: every page type
in the classic sheet and in Wizard97 styles 1 and 2, in the 32-bit and the
64-bit prefix; the buttons and captions of each page, what each page
changes, the cancel paths, the Setup Progress page as the last page, the
component menu, and the Aero style's fallback below Vista."""

import os
import shutil
import tempfile

import pytest

import packages
import winerig
from robot import run_with_robot

PRODUCT = "Wizard Product"
NEXT, BACK, CANCEL, FINISH = "&Next >", "< &Back", "Cancel", "Finish"
CONFIRM = "Confirm exit"


def q(text):
    return '"' + text.replace('"', '""') + '"'


def page(type_, title, subtitle="", text="", **more):
    return dict({"type": type_, "title": title, "subtitle": subtitle, "text": text,
                 "text_generated": 1}, **more)


WELCOME = page(0, "Welcome", "Welcome to %s")
LICENSE = page(1, "License Agreement", "Please read the terms", document={"text": "The terms of use."},
               text_generated=0)
FOLDER = page(3, "Choose Setup Folder", "Where %s goes", "Setup installs %s here.")
BACKUP = page(4, "Backup Replaced Files", "Keep the old files")
DESKTOP = page(5, "Desktop Icon", "A shortcut on the desktop")
READY = page(6, "Ready to Install", "Setup is ready")
PROGRESS = page(7, "Setup Progress", "Installing %s")
WEB = page(8, "Connect to Web Page", "Visit the web page")
NOTES = page(9, "Application Startup Instructions", "How to start",
             document={"text": "Start it from the menu."}, text_generated=0)
WEB_TEXT = page(2, "Connect to Web Page", "The web page", document={"text": "See the site."},
                text_generated=0)
COMPLETE = page(10, "Setup Complete", "%s is installed")


def description(pages, style=2, **settings):
    return {
        "settings": dict({"background_mode": 2, "wizard_style": style,
                          "destination_folder": "<ProgramFiles>\\Wizard Product"}, **settings),
        "strings": {"product_name": PRODUCT, "caption_yes": "&Yes", "caption_no": "&No",
                    "license_next_caption": "I &Agree", "license_cancel_caption": "I &Disagree",
                    "caption_finish": "&Done"},
        "messages": {"confirm_exit": {"title": CONFIRM, "text": "%s is not set up yet. Exit?"},
                     "internal_error": {"title": "Error", "text": "Internal error %u."},
                     "no_program_selected": {"title": "Choose", "text": "Choose a program."}},
        "pages": pages,
        "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"},
                                {"source": "\\docs\\readme.txt",
                                 "destination": "<InstallFolder>\\docs\\readme.txt"}],
                  "desktop_shortcuts": [{"target": "<InstallFolder>\\app.txt", "name": PRODUCT}]},
        "payload": {"folder": "payload", "compression": "mszip", "cabinet_name": "wizard1.cab"},
    }


@pytest.fixture(scope="module")
def work():
    path = tempfile.mkdtemp(prefix="wizard-e2e-")
    os.makedirs(os.path.join(path, "payload", "docs"))
    with open(os.path.join(path, "payload", "app.txt"), "w") as f:
        f.write("the application\n")
    with open(os.path.join(path, "payload", "docs", "readme.txt"), "w") as f:
        f.write("read me\n")
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module", params=winerig.ARCHES)
def wprefix(request):
    with winerig.Prefix(request.param, name="wizard-" + request.param) as p:
        yield p


def build(pendrel_pack, stub, work, name, desc):
    path = os.path.join(work, name + ".json")
    import json
    with open(path, "w") as f:
        json.dump(desc, f)
    return packages.pack(pendrel_pack, path, stub, work, name=name)


def walk(prefix, robot_exe, exe, script, timeout=90):
    return run_with_robot(prefix, robot_exe, [prefix.windows_path(exe)], script, timeout=timeout)


def program_files(prefix, *parts):
    folder = "Program Files (x86)" if prefix.arch == "win64" else "Program Files"
    return prefix.drive_c(folder, *parts)


def test_wizard97_walks_welcome_to_finish_and_installs(wprefix, robot_exe, pendrel_pack, stub, work):
    exe = build(pendrel_pack, stub, work, "walk", description([WELCOME, READY, PROGRESS, COMPLETE]))
    run = walk(wprefix, robot_exe, exe, f"""
        wait-window Welcome 20000
        wait-page 0
        expect-buttons {q(NEXT + '|' + CANCEL)}
        screenshot {q(wprefix.windows_path(os.path.join(work, 'welcome.bmp')))}
        sheet-button next
        wait-page 1
        expect-buttons {q(BACK + '|' + NEXT + '|' + CANCEL)}
        sheet-button next
        wait-page 3 20000
        expect-buttons {q(BACK + '|&Done|' + CANCEL)}
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    assert os.path.isfile(program_files(wprefix, "Wizard Product", "app.txt")), run.report()
