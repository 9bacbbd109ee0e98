"""The wizard under Wine, driven by the robot from outside: every page type
in the classic sheet and in Wizard97 styles 1 and 2, in the 32-bit and the
64-bit prefix; the buttons and captions of each page, what each page
changes (the backup of replaced files, the finish document after the web
question, the components chosen and their command lines), Cancel on every
page type, the Setup Progress page as the last page, the component menu,
and the Aero style's fallback below Vista."""

import os
import shutil
import tempfile
import time

import pytest

import packages
import winerig
from call_log import clear_log, read_log
from robot import q, run_with_robot

PRODUCT = "Wizard Product"
NEXT, BACK, CANCEL, FINISH = "&Next >", "< &Back", "Cancel", "Finish"
CONFIRM = "Confirm exit"


def page(type_, title, subtitle="", text="", **more):
    """A page whose body is generated (rich text) unless `more` says else."""
    return dict({"type": type_, "title": title, "subtitle": subtitle, "text": text,
                 "text_generated": 1, "text_is_rtf": 1}, **more)


WELCOME = page(0, "Welcome", "Welcome to %s")
LICENSE = page(1, "License Agreement", "Please read the terms", document={"text": "The terms of use."},
               text_generated=0, text_is_rtf=0)
FOLDER = page(3, "Choose Setup Folder", "Where %s goes", "Setup installs %s here.")
BACKUP = page(4, "Backup Replaced Files", "Keep the old files")
DESKTOP = page(5, "Desktop Icon", "A shortcut on the desktop")
READY = page(6, "Ready to Install", "Setup is ready")
PROGRESS = page(7, "Setup Progress", "Installing %s")
WEB = page(8, "Connect to Web Page", "Visit the web page")
NOTES = page(9, "Application Startup Instructions", "How to start",
             document={"text": "Start it from the menu."}, text_generated=0, text_is_rtf=0)
WEB_TEXT = page(2, "Connect to Web Page", "The web page",
                document={"text": "{\\rtf1\\ansi See {\\b the site}.\\par}"}, text_generated=0)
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
    return packages.pack(pendrel_pack, desc, stub, work, name=name)


def walk(prefix, robot_exe, exe, script, timeout=90):
    return run_with_robot(prefix, robot_exe, [prefix.windows_path(exe)], script, timeout=timeout)


# The end of a walk: Cancel, message 0 answered Yes, the program ends.
# The user leaves setup: the run ends as cancelled (exit code 1602).
CANCELLED = "\n".join(["sheet-button cancel", f"wait-window {q(CONFIRM)} 10000", 'press "&Yes"',
                        "exit-code 1602 20000"])


def program_files(prefix, *parts):
    folder = "Program Files (x86)" if prefix.arch == "win64" else "Program Files"
    return prefix.drive_c(folder, *parts)


def shot(prefix, work, name):
    """A screenshot step into the build folder's wizard-screenshots (kept
    for review; work is unused so that a call reads like the others)."""
    folder = os.path.join(os.environ.get("PENDREL_NATIVE_DIR", work), "wizard-screenshots")
    os.makedirs(folder, exist_ok=True)
    return f"screenshot {q(prefix.windows_path(os.path.join(folder, name + '.bmp')))}"


EVERY_PAGE = [WELCOME, LICENSE, WEB_TEXT, FOLDER, BACKUP, DESKTOP, WEB, dict(NOTES, no_back=1), READY,
              PROGRESS, COMPLETE]
STYLES = {0: "classic", 1: "wizard97-plain-ends", 2: "wizard97"}


@pytest.mark.parametrize("style", sorted(STYLES), ids=list(STYLES.values()))
def test_every_page_type_walks_to_finish(wprefix, robot_exe, pendrel_pack, stub, work, style):
    """Every page type in order: buttons and captions, the license captions
    and their restore on Back, the folder typed on the folder page, Backup
    Yes enabling its folder, Desktop Icon No, Finish with caption_finish."""
    name = f"every-{STYLES[style]}-{wprefix.arch}"
    exe = build(pendrel_pack, stub, work, name,
                description(EVERY_PAGE, style=style, backup_replaced_files=1,
                            backup_folder="<InstallFolder>\\Old"))
    target = "C:\\Chosen Place\\" + wprefix.arch
    shots = lambda n: shot(wprefix, work, f"{name}-{n}")
    run = walk(wprefix, robot_exe, exe, f"""
        wait-window Welcome 20000
        wait-page 0
        expect-enabled 12323 no
        expect-text 12324 {q(NEXT)}
        {shots("00-welcome")}
        sheet-button next
        wait-page 1
        expect-text 12324 "I &Agree"
        expect-text 2 "I &Disagree"
        expect-text 11007 "Do you accept all the terms of the preceding License Agreement?  If you choose No, setup will close.  To install the program, you must accept this agreement."
        {shots("01-license")}
        sheet-button back
        wait-page 0
        expect-text 12324 {q(NEXT)}
        expect-text 2 {q(CANCEL)}
        sheet-button next
        wait-page 1
        sheet-button next
        wait-page 2
        expect-enabled 12323 yes
        expect-text 12324 {q(NEXT)}
        {shots("02-web-text")}
        sheet-button next
        wait-page 3
        expect-visible 11008 yes
        expect-visible 1012 no
        {shots("03-folder")}
        set-text 11008 {q(target)}
        sheet-button next
        wait-page 4
        expect-checked 308 no
        expect-checked 309 yes
        expect-enabled 11008 no
        select-radio 308
        expect-enabled 11008 yes
        expect-enabled 11022 yes
        {shots("04-backup")}
        sheet-button next
        wait-page 5
        expect-checked 309 yes
        expect-text 308 "&Yes"
        {shots("05-desktop-icon")}
        sheet-button next
        wait-page 6
        {shots("06-web-question")}
        sheet-button next
        wait-page 7
        expect-enabled 12323 no
        {shots("07-instructions")}
        sheet-button next
        wait-page 8
        {shots("08-ready")}
        sheet-button next
        wait-page 10 30000
        expect-text 12325 "&Done"
        expect-visible 11004 no
        {shots("10-complete")}
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    installed = wprefix.drive_c("Chosen Place", wprefix.arch)
    assert os.path.isfile(os.path.join(installed, "app.txt")), run.report()
    assert os.path.isfile(os.path.join(installed, "docs", "readme.txt")), run.report()
    desktop = [f for root, _, files in os.walk(wprefix.drive_c("users")) for f in files
               if os.path.basename(root) == "Desktop" and f.endswith(".lnk")]
    assert desktop == [], desktop


# Every sheet style: the Aero style under Wine (win7) is drawn as a plain
# wizard, and below Vista it becomes Wizard97.
AFTER_STYLES = {0: "classic", 1: "wizard97-plain-ends", 2: "wizard97", 3: "aero"}


@pytest.mark.parametrize("style", sorted(AFTER_STYLES), ids=list(AFTER_STYLES.values()))
def test_no_way_back_or_cancel_after_the_install(module_prefix32, robot_exe, pendrel_pack, stub, work, style):
    """Once the install has run, the pages after it (which leave Back on)
    offer Next or Finish alone: Back and Cancel are off, and neither a
    press of Back nor Cancel, Escape or the close box leads back into the
    install or asks to leave a setup that is done. The log names the
    folder typed on the folder page as the one the files went to."""
    prefix = module_prefix32
    name = f"after-{AFTER_STYLES[style]}"
    exe = build(pendrel_pack, stub, work, name, description(
        [WELCOME, FOLDER, PROGRESS, NOTES, COMPLETE], style=style, wizard_caption="After Setup",
        destination_folder="<ProgramFiles>\\After Default"))
    typed = "C:\\Typed Place\\" + AFTER_STYLES[style]
    log = f"C:\\{name}.log"
    refused = f"""
        sheet-button back
        sleep 300
        wait-page 3
        sheet-button cancel
        expect-no-window {q(CONFIRM)} 1500
        key escape
        expect-no-window {q(CONFIRM)} 1500
        close
        expect-no-window {q(CONFIRM)} 1500
        wait-page 3"""
    run = run_with_robot(prefix, robot_exe, [prefix.windows_path(exe), "-log", log], f"""
        wait-window Welcome 20000
        wait-page 0
        sheet-button next
        wait-page 1
        set-text 11008 {q(typed)}
        sheet-button next
        wait-page 3 30000
        expect-enabled 12323 no
        expect-enabled 2 no
        expect-enabled 12324 yes
        {refused}
        sheet-button next
        wait-page 4
        expect-enabled 12323 no
        expect-enabled 2 no
        expect-enabled 12325 yes
        wait-painted
        {shot(prefix, work, name + "-complete")}
        sheet-button back
        sleep 300
        wait-page 4
        sheet-button cancel
        expect-no-window {q(CONFIRM)} 1500
        wait-page 4
        sheet-button finish
        exit-code 1 20000
        """, timeout=90)
    run.check()
    assert os.path.isfile(prefix.drive_c("Typed Place", AFTER_STYLES[style], "app.txt")), run.report()
    assert not os.path.exists(program_files(prefix, "After Default")), run.report()
    with open(prefix.drive_c(f"{name}.log"), encoding="cp1252") as f:
        lines = [line.split(" ", 1)[1].rstrip("\r\n") for line in f]
    start = lines.index("step install files: start")
    assert lines[start + 1] == "install folder " + typed, lines
    assert not any(line.startswith("install folder ") for line in lines[:start]), lines


CHOOSE = page(12, "Choose Setup", "Pick a part", "Choose the part of %s to set up.")

# Every page type but Setup Progress, where Cancel during the installation is
# test_cancel_during_the_install's: each is the first page of a wizard that
# would install on.
CANCEL_PAGES = [(WELCOME, "welcome"), (LICENSE, "license"), (WEB_TEXT, "web-text"), (FOLDER, "folder"),
                (BACKUP, "backup"), (DESKTOP, "desktop-icon"), (READY, "ready"), (WEB, "web-question"),
                (NOTES, "instructions"), (CHOOSE, "choose-setup"), (COMPLETE, "complete")]


@pytest.mark.parametrize("first,name", CANCEL_PAGES, ids=[n for _, n in CANCEL_PAGES])
def test_cancel_asks_on_each_page_and_closes_on_complete(wprefix, robot_exe, pendrel_pack, stub, work, first, name):
    """Cancel asks message 0 on every page: No stays, Yes closes with nothing
    installed; on Setup Complete, after the installation, it is off and asks
    nothing, and Finish ends the run."""
    folder = "Cancel " + name
    pages = [WELCOME, PROGRESS, COMPLETE] if first is COMPLETE else [first, PROGRESS, COMPLETE]
    exe = build(pendrel_pack, stub, work, f"cancel-{name}-{wprefix.arch}",
                description(pages, style=2, destination_folder="<ProgramFiles>\\" + folder))
    title = q(pages[0]["title"])
    if first is COMPLETE:
        steps = f"""
            sheet-button next
            wait-page 2 30000
            expect-enabled 2 no
            sheet-button cancel
            expect-no-window {q(CONFIRM)} 1500
            wait-page 2
            sheet-button finish
            exit-code 1 20000"""
    else:
        steps = f"""
            sheet-button cancel
            wait-window {q(CONFIRM)} 10000
            {shot(wprefix, work, f"cancel-{name}-{wprefix.arch}") if name == "license" else ""}
            press "&No"
            wait-window {title} 10000
            wait-page 0
            {CANCELLED}"""
    run = walk(wprefix, robot_exe, exe, f"""
        wait-window {title} 20000
        wait-page 0
        {steps}
        """)
    run.check()
    installed = os.path.isfile(program_files(wprefix, folder, "app.txt"))
    assert installed == (first is COMPLETE), run.report()
    if first is not COMPLETE:
        assert not os.path.exists(program_files(wprefix, folder)), run.report()


def test_failing_install_closes_without_a_question(module_prefix32, robot_exe, pendrel_pack, stub, work):
    """A row the install loop cannot read (longer than a row may be) fails
    the installation: the sheet closes without asking message 0."""
    desc = description([WELCOME, PROGRESS, COMPLETE])
    desc["lists"]["file_list"] = ("\\" + "x" * 600 + ";<InstallFolder>\\x.txt|"
                                  "\\app.txt;<InstallFolder>\\app.txt|")
    desc["settings"]["destination_folder"] = "<ProgramFiles>\\Failing Product"
    exe = build(pendrel_pack, stub, work, "failing", desc)
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window Welcome 20000
        sheet-button next
        expect-no-window {q(CONFIRM)} 3000
        exit-code 1603 20000
        """)
    run.check()
    assert not os.path.exists(program_files(module_prefix32, "Failing Product", "app.txt")), run.report()


def test_progress_as_last_page_finishes_by_itself(module_prefix32, robot_exe, pendrel_pack, stub, work):
    exe = build(pendrel_pack, stub, work, "progress-last", description([WELCOME, PROGRESS]))
    run = walk(module_prefix32, robot_exe, exe, """
        wait-window Welcome 20000
        sheet-button next
        exit-code 1 30000
        """)
    run.check()
    assert os.path.isfile(program_files(module_prefix32, "Wizard Product", "app.txt")), run.report()


@pytest.mark.parametrize("choose,press,code", [(11096, "&OK", 3010), (None, "&Cancel", 1)], ids=["later", "declined"])
def test_offered_restart_at_finish(module_prefix32, robot_exe, pendrel_pack, stub, work, choose, press, code):
    """offer_restart asks at Finish; as in the run without wizard, an
    accepted "later" leaves the restart needed (3010), and a declined offer
    never restarts, whatever its choice shows, and ends as completed."""
    desc = description([WELCOME, PROGRESS, COMPLETE], offer_restart=1)
    desc["settings"]["destination_folder"] = "<ProgramFiles>\\Offered Restart"
    desc["strings"].update({"caption_ok": "&OK", "caption_cancel": "&Cancel",
                            "caption_restart_now": "Restart &now", "caption_restart_later": "Restart &later"})
    desc["messages"]["restart_request"] = {"title": "Restart", "text": "Restart Windows now?"}
    exe = build(pendrel_pack, stub, work, "offer-" + press.strip("&").lower(), desc)
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window Welcome 20000
        sheet-button next
        wait-window "Setup Complete" 30000
        sheet-button finish
        wait-window Restart 10000
        expect-checked 11095 yes
        {f"select-radio {choose}" if choose else ""}
        press {q(press)}
        exit-code {code} 20000
        """)
    run.check()
    assert os.path.isfile(program_files(module_prefix32, "Offered Restart", "app.txt")), run.report()


@pytest.mark.parametrize("end", ["failed", "cancelled"])
def test_install_after_finish_without_a_progress_page_ends_as_it_went(module_prefix32, robot_exe, pendrel_pack,
                                                                      stub, work, end):
    """Without a Setup Progress page the files are installed after Finish:
    a row the loop cannot read fails the run (1603), Cancel at a question
    cancels it (1602), as on the page; both are rolled back."""
    folder = "After Finish " + end
    desc = description([WELCOME, COMPLETE], destination_folder="<ProgramFiles>\\" + folder, replace_mode=3)
    desc["messages"]["file_exists"] = {"title": "Exists", "text": "Replace it?"}
    desc["strings"]["caption_cancel"] = "&Cancel"
    if end == "failed":
        desc["lists"]["file_list"] = ("\\app.txt;<InstallFolder>\\app.txt|"
                                      "\\" + "x" * 600 + ";<InstallFolder>\\x.txt|")
        question, code = "", 1603
    else:
        old = program_files(module_prefix32, folder, "docs", "readme.txt")
        os.makedirs(os.path.dirname(old), exist_ok=True)
        with open(old, "w") as f:
            f.write("the old notes\n")
        question, code = 'wait-window "Exists" 30000\n        press "&Cancel"', 1602
    exe = build(pendrel_pack, stub, work, "after-finish-" + end, desc)
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window Welcome 20000
        sheet-button next
        wait-page 1
        sheet-button finish
        {question}
        wait-window {q(PRODUCT)} 30000
        press OK
        exit-code {code} 30000
        """)
    run.check()
    assert not os.path.exists(program_files(module_prefix32, folder, "app.txt")), run.report()


def test_later_answers_count_after_back(module_prefix32, robot_exe, pendrel_pack, stub, work):
    """No on the backup and desktop-icon pages, Back, then Yes on both: the
    later answers count (the replaced files are backed up, the desktop
    shortcut is made)."""
    prefix = module_prefix32
    folder = "Answers After Back"
    install = program_files(prefix, folder)
    os.makedirs(install, exist_ok=True)
    with open(os.path.join(install, "app.txt"), "w") as f:
        f.write("the old application\n")
    name = "Answers After Back"
    desc = description([BACKUP, DESKTOP, READY, PROGRESS, COMPLETE], backup_replaced_files=1, backup_default_yes=0,
                       desktop_icon_default_yes=0, replace_mode=0, backup_folder="<InstallFolder>\\Old",
                       destination_folder="<ProgramFiles>\\" + folder)
    desc["lists"]["desktop_shortcuts"] = [{"target": "<InstallFolder>\\app.txt", "name": name}]
    exe = build(pendrel_pack, stub, work, "answers-after-back", desc)
    run = walk(prefix, robot_exe, exe, """
        wait-window "Backup Replaced Files" 20000
        wait-page 0
        sheet-button next
        wait-page 1
        sheet-button next
        wait-page 2
        sheet-button back
        wait-page 1
        select-radio 308
        sheet-button back
        wait-page 0
        select-radio 308
        sheet-button next
        wait-page 1
        expect-checked 308 yes
        sheet-button next
        wait-page 2
        sheet-button next
        wait-page 4 30000
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    assert open(os.path.join(install, "Old", "app.txt")).read() == "the old application\n", run.report()
    desktop = [f for root, _, files in os.walk(prefix.drive_c("users")) for f in files
               if os.path.basename(root) == "Desktop" and f == name + ".lnk"]
    assert desktop, run.report()


def test_question_during_the_install_with_its_file_in_the_status_line(module_prefix32, robot_exe, pendrel_pack,
                                                                       stub, work):
    """The status line shows files at intervals, not each one; a question
    about a file brings it up to date first, so that it names that file."""
    desc = description([WELCOME, PROGRESS, COMPLETE], replace_mode=3,
                       destination_folder="<ProgramFiles>\\Status Product")
    desc["messages"]["file_exists"] = {"title": "Exists", "text": "Replace it?"}
    desc["strings"]["caption_cancel"] = "&Cancel"
    desc["strings"].update(caption_yes_to_all="Yes To &All", caption_cancel="&Cancel")
    exe = build(pendrel_pack, stub, work, "status-line", desc)
    existing = program_files(module_prefix32, "Status Product", "docs", "readme.txt")
    os.makedirs(os.path.dirname(existing), exist_ok=True)
    with open(existing, "w") as f:
        f.write("old\n")
    asked = "C:\\Program Files\\Status Product\\docs\\readme.txt"
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window Welcome 20000
        sheet-button next
        wait-window Exists 30000
        wait-window "Setup Progress" 5000
        expect-text 104 {q(asked)}
        wait-painted 5000
        {shot(module_prefix32, work, "progress-question")}
        wait-window Exists 5000
        press &Yes
        wait-window "Setup Complete" 30000
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    with open(existing) as f:
        assert f.read() == "read me\n", run.report()


# style, pages: the component menu offers only Finish on every page, and
# Cancel closes at once (a one-page style-1 menu carries a hidden second page).
MENUS = [(1, [WELCOME]), (2, [WELCOME, COMPLETE])]


@pytest.mark.parametrize("style,pages", MENUS, ids=["style1-one-page", "style2-two-pages"])
def test_component_menu_offers_only_finish(module_prefix32, robot_exe, pendrel_pack, stub, work, style, pages):
    exe = build(pendrel_pack, stub, work, f"menu-{style}",
                description(pages, style=style, component_menu_mode=1,
                    destination_folder="<ProgramFiles>\\Menu Product"))
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window Welcome 20000
        wait-page 0
        list-buttons
        expect-enabled 12325 yes
        expect-visible 12324 no
        sheet-button cancel
        expect-no-window {q(CONFIRM)} 1500
        exit-code 1 20000
        """)
    run.check()
    assert not os.path.exists(program_files(module_prefix32, "Menu Product")), run.report()


def test_choose_setup_without_a_choice_shows_message_18(module_prefix32, robot_exe, pendrel_pack, stub, work):
    exe = build(pendrel_pack, stub, work, "choose", description(
        [page(12, "Choose Setup", "Pick one"), READY], style=2, show_install_all=1,
        install_all_caption="Install &all", install_all_checked=0))
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window "Choose Setup" 20000
        expect-text 1014 "Install &all"
        expect-checked 1014 no
        sheet-button next
        wait-window Choose 10000
        press OK
        wait-window "Choose Setup" 10000
        wait-page 0
        press #1014
        sheet-button next
        wait-page 1
        {CANCELLED}
        """)
    run.check()


# Windows version, the Finish caption seen. Below Vista style 3 becomes the
# Wizard97 sheet (caption_finish set on its Finish button); from Vista on the
# Aero sheet runs modal, after the hidden caption probe. Wine draws the Aero
# sheet as a plain wizard and ignores the Aero button-text message, so there
# the system's "Finish" stays.
AERO = [("winxp", "&Done"), ("win7", "Finish")]


@pytest.mark.parametrize("version,finish", AERO, ids=[a[0] for a in AERO])
def test_aero_style(module_prefix32, robot_exe, pendrel_pack, stub, work, version, finish):
    exe = build(pendrel_pack, stub, work, "aero", description(
        [WELCOME, READY, PROGRESS, COMPLETE], style=3, wizard_caption="Aero Setup",
        destination_folder=f"<ProgramFiles>\\Aero {version}"))
    module_prefix32.set_version(version)
    try:
        run = walk(module_prefix32, robot_exe, exe, f"""
            wait-window Welcome 20000
            wait-page 0
            expect-text 12324 {q(NEXT)}
            expect-text 2 {q(CANCEL)}
            {shot(module_prefix32, work, "aero-" + version)}
            sheet-button next
            wait-page 1
            expect-enabled 12323 yes
            sheet-button next
            wait-page 3 30000
            expect-text 12325 {q(finish)}
            sheet-button finish
            exit-code 1 20000
            """)
        run.check()
    finally:
        module_prefix32.set_version("win7")
    assert os.path.isfile(program_files(module_prefix32, f"Aero {version}", "app.txt")), run.report()


MANY = 800  # files: an installation that lasts long enough to be cancelled


@pytest.fixture(scope="module")
def many_payload(work):
    folder = os.path.join(work, "many")
    os.makedirs(folder, exist_ok=True)
    for i in range(MANY):
        with open(os.path.join(folder, f"f{i:04}.txt"), "w") as f:
            f.write(f"file {i}\n" * 20)
    return folder


@pytest.mark.parametrize("answer", ["No", "Yes"])
def test_cancel_during_the_install(module_prefix32, robot_exe, pendrel_pack, stub, work, many_payload, answer):
    """Cancel while the Setup Progress page installs asks message 0: No goes
    on to Setup Complete; Yes stops at the next file and closes, without the
    post-install actions (no desktop shortcut) and with files left out."""
    target = f"<ProgramFiles>\\\\Cancelled {answer}"
    # What a cancel leaves in the older behaviour, which the package keeps
    # (the rollback's own cases are test_rollback.py's).
    desc = description([WELCOME, PROGRESS, COMPLETE], destination_folder=target, keep_files_on_cancel=1)
    desc["payload"] = {"folder": "many", "compression": "mszip", "cabinet_name": "many1.cab"}
    desc["lists"]["file_list"] = [{"source": f"\\f{i:04}.txt", "destination": f"<InstallFolder>\\f{i:04}.txt"}
                                  for i in range(MANY)]
    desc["lists"]["desktop_shortcuts"] = [{"target": "<InstallFolder>\\f0000.txt", "name": "Cancelled " + answer}]
    exe = build(pendrel_pack, stub, work, "many-" + answer, desc)
    ending = ('wait-window "Setup Progress" 10000\n        wait-page 2 120000\n'
              '        sheet-button finish\n        exit-code 1 20000' if answer == "No" else "exit-code 1602 60000")
    run = walk(module_prefix32, robot_exe, exe, f"""
        wait-window Welcome 20000
        sheet-button next
        wait-page 1
        sheet-button cancel
        wait-window {q(CONFIRM)} 10000
        press "&{answer}"
        {ending}
        """, timeout=180)
    run.check()
    folder = program_files(module_prefix32, "Cancelled " + answer)
    installed = len(os.listdir(folder)) if os.path.isdir(folder) else 0
    desktop = [f for root, _, files in os.walk(module_prefix32.drive_c("users")) for f in files
               if f == f"Cancelled {answer}.lnk"]
    if answer == "No":
        assert installed == MANY and desktop, run.report()
    else:
        assert installed < MANY and not desktop, (installed, run.report())


@pytest.fixture(scope="module")
def launch_prefix(built_host):
    """A prefix that shows what setup starts: the call recorder (tests/hosts)
    as the components' programs, as the finish program and as the program
    registered for web pages, each a copy named for its part."""
    with winerig.Prefix("win32", name="wizard-launch") as p:
        tools = p.drive_c("tools")
        os.makedirs(tools)
        for program in ("viewer.exe", "editor.exe", "browser.exe", "finished.exe"):
            shutil.copy(built_host("call_recorder.exe"), os.path.join(tools, program))
        with open(os.path.join(tools, "notes.txt"), "w") as f:
            f.write("the notes\n")
        for args in (["reg", "add", "HKCR\\.htm", "/ve", "/d", "PdWizardPage", "/f"],
                     ["reg", "add", "HKCR\\PdWizardPage\\shell\\open\\command", "/ve", "/d",
                      '"C:\\tools\\browser.exe" "%1"', "/f"]):
            assert p.wine(args).returncode == 0
        yield p


# Name, description, program, data file, arguments. A component's command is
# its program, then its data file and the arguments; without a data file it
# is the program alone, the arguments unused.
COMPONENTS = [("Notes Viewer", "Shows the notes.", "viewer.exe", "", "/view"),
              ("Notes Editor", "Edits the notes.", "editor.exe", "C:\\tools\\notes.txt", "/edit")]
COMMANDS = {"viewer.exe": 'viewer.exe|"C:\\tools\\viewer.exe"',
            "editor.exe": 'editor.exe|"C:\\tools\\editor.exe" "C:\\tools\\notes.txt" /edit'}
# Sheet style, "Install all" checked: the selected component or all of them.
CHOICES = [(2, False), (2, True), (0, False), (1, False)]


@pytest.mark.parametrize("style,install_all", CHOICES,
                         ids=[STYLES[s] + ("-all" if a else "-one") for s, a in CHOICES])
def test_choose_setup_runs_the_chosen_components(launch_prefix, robot_exe, pendrel_pack, stub, work, style,
                                                 install_all):
    """The component list shows each component's name; a click shows its
    description; Next runs the selected component's program, or every
    component's with "Install all" checked."""
    prefix = launch_prefix
    clear_log(prefix)
    components = [{"name": n, "description": d, "program": "C:\\tools\\" + p, "data": data,
                   "options": a + "|1|0|0|"} for n, d, p, data, a in COMPONENTS]
    desc = description([CHOOSE, READY], style=style, show_install_all=1,
                       install_all_caption="Install &all", install_all_checked=0)
    desc["components"] = components
    name = f"components-{STYLES[style]}-{install_all}"
    exe = build(pendrel_pack, stub, work, name, desc)
    choose = "press #1014" if install_all else "click-item 11011 1"
    run = walk(prefix, robot_exe, exe, f"""
        wait-window "Choose Setup" 20000
        wait-page 0
        list-items 11011
        click-item 11011 1
        expect-text 11255 "Edits the notes."
        click-item 11011 0
        expect-text 11255 "Shows the notes."
        {choose}
        wait-painted
        {shot(prefix, work, name)}
        sheet-button next
        wait-page 1 20000
        {CANCELLED}
        """)
    run.check()
    assert '"Notes Viewer"' in run.robot_out and '"Notes Editor"' in run.robot_out, run.report()
    chosen = ["editor.exe", "viewer.exe"] if install_all else ["editor.exe"]
    lines = read_log(prefix, len(chosen))
    assert sorted(lines) == sorted(COMMANDS[c] for c in chosen), (lines, run.report())


WEB_SITE = "http://www.wizard.example/news.htm"
# open_finish_document as the package sets it, the answer on the web
# question page (the other one preselected), the finish document opened:
# Yes switches it on; No leaves it as the package set it.
WEB_ANSWERS = [(0, "yes", True), (0, "no", False), (1, "no", True)]


@pytest.mark.parametrize("preset,answer,opened", WEB_ANSWERS, ids=["yes", "no", "no-keeps-the-package-choice"])
def test_web_question_decides_the_finish_document(launch_prefix, robot_exe, pendrel_pack, stub, work, preset,
                                                  answer, opened):
    """The finish document is a web address, opened after Finish with the
    program registered for web pages; the finish program, started after it,
    shows that the finish step has run."""
    prefix = launch_prefix
    clear_log(prefix)
    name = f"web-{answer}-{preset}"
    desc = description([WEB, COMPLETE], open_finish_document=preset, finish_document=WEB_SITE,
                       web_page_default_yes=int(answer == "no"), run_finish_program=1, finish_program_checked=1,
                       destination_folder="<ProgramFiles>\\" + name)
    desc["strings"]["finish_program_command"] = "C:\\tools\\finished.exe"
    exe = build(pendrel_pack, stub, work, name, desc)
    run = walk(prefix, robot_exe, exe, f"""
        wait-window "Connect to Web Page" 20000
        wait-page 0
        expect-checked {308 if answer == "no" else 309} yes
        select-radio {308 if answer == "yes" else 309}
        wait-painted
        {shot(prefix, work, name)}
        sheet-button next
        wait-page 1
        sheet-button finish
        exit-code 1 30000
        """)
    run.check()
    lines = read_log(prefix, 2 if opened else 1)
    if not opened:
        time.sleep(1)
        lines = read_log(prefix)
    assert [line for line in lines if line.startswith("finished.exe|")], (lines, run.report())
    browser = [line for line in lines if line.startswith("browser.exe|")]
    assert browser == ([f'browser.exe|"C:\\tools\\browser.exe" {WEB_SITE}'] if opened else []), lines


OLD_FILES = {"app.txt": "the old application\n", "docs\\readme.txt": "the old notes\n"}
# The backup page: its preselected answer (backup_default_yes), the steps
# taken on it, the folder the replaced files are then copied to (None: no
# copies). The package's folder is resolved when the page is made; a folder
# typed into the box is taken as it stands.
BACKUPS = {
    "yes": (0, 'select-radio 308', "<InstallFolder>\\Old"),
    "yes-typed": (1, 'set-text 11008 "C:\\Kept Files"', "C:\\Kept Files"),
    "no": (1, 'select-radio 309', None),
}


@pytest.mark.parametrize("case", list(BACKUPS))
def test_backup_page_keeps_the_replaced_files(module_prefix32, robot_exe, pendrel_pack, stub, work, case):
    """An older installation is replaced: with Yes a copy of every replaced
    file lands in the backup folder under its own name; with No none does."""
    prefix = module_prefix32
    default_yes, steps, backup = BACKUPS[case]
    folder = "Backup " + case
    install = program_files(prefix, folder)
    for path, text in OLD_FILES.items():
        os.makedirs(os.path.dirname(os.path.join(install, *path.split("\\"))), exist_ok=True)
        with open(os.path.join(install, *path.split("\\")), "w") as f:
            f.write(text)
    exe = build(pendrel_pack, stub, work, "backup-" + case, description(
        [BACKUP, PROGRESS, COMPLETE], backup_replaced_files=1, backup_default_yes=default_yes,
        backup_folder="<InstallFolder>\\Old", destination_folder="<ProgramFiles>\\" + folder))
    resolved = f"C:\\Program Files\\{folder}\\Old"
    run = walk(prefix, robot_exe, exe, f"""
        wait-window "Backup Replaced Files" 20000
        wait-page 0
        expect-text 11008 {q(resolved)}
        expect-enabled 11008 {"yes" if default_yes else "no"}
        {steps}
        wait-painted
        {shot(prefix, work, "backup-" + case)}
        sheet-button next
        wait-page 2 30000
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    assert open(os.path.join(install, "app.txt")).read() == "the application\n", run.report()
    assert open(os.path.join(install, "docs", "readme.txt")).read() == "read me\n", run.report()
    old = os.path.join(install, "Old")
    if backup is None:
        assert not os.path.exists(old), run.report()
        return
    where = old if backup.startswith("<InstallFolder>") else os.path.join(prefix.drive_c(), backup[3:])
    assert sorted(os.listdir(where)) == ["app.txt", "readme.txt"], run.report()
    for path, text in OLD_FILES.items():
        assert open(os.path.join(where, path.split("\\")[-1])).read() == text
    if where != old:
        assert not os.path.exists(old), run.report()


@pytest.mark.parametrize("ticked", [True, False], ids=["ticked", "unticked"])
def test_launch_box_decides_the_finish_program(launch_prefix, robot_exe, pendrel_pack, stub, work, ticked):
    """The Setup Complete page's launch box, shown for a finish program and
    preset ticked: left ticked, the finish program starts after Finish;
    unticked, it does not."""
    prefix = launch_prefix
    clear_log(prefix)
    name = "launch-" + ("ticked" if ticked else "unticked")
    desc = description([PROGRESS, COMPLETE], run_finish_program=1, finish_program_checked=1,
                       finish_program_caption="Start the tool", destination_folder="<ProgramFiles>\\" + name)
    desc["strings"]["finish_program_command"] = "C:\\tools\\finished.exe"
    exe = build(pendrel_pack, stub, work, name, desc)
    run = walk(prefix, robot_exe, exe, f"""
        wait-window "Setup Complete" 30000
        wait-page 1
        expect-text 11004 "Start the tool"
        expect-checked 11004 yes
        {"" if ticked else "press #11004"}
        expect-checked 11004 {"yes" if ticked else "no"}
        sheet-button finish
        exit-code 1 30000
        """)
    run.check()
    lines = read_log(prefix, 1 if ticked else 0, timeout=15)
    if not ticked:
        time.sleep(2)
        lines = read_log(prefix)
    assert bool([line for line in lines if line.startswith("finished.exe|")]) == ticked, (lines, run.report())
