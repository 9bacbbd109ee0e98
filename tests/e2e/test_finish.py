"""The finish step under Wine: a package whose file is in use completes
across a restart (the pending-operations file read back with a reader of
its own here, then `wineboot -r` or the stub's own restart runs the
continuation), the restart question's answers, WININIT.INI on Windows 98,
and the launches of program entries, documents, the finish program and
components (observed through the call recorder's log)."""

import getpass
import json
import os
import re
import shutil
import struct
import tempfile
import threading
import time

import pytest

import packages
import winerig
from call_log import clear_log, read_log
from robot import q, run_with_robot

USER = getpass.getuser()
REQUEST = "Restart needed"
CONFIRM = "Leave setup"
RUN_ONCE = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"
SETTINGS_SIZE = 7928
DESTINATION_FOLDER_AT = 1460
REGISTER_FONTS_AT = 5648


@pytest.fixture(scope="module")
def tools(hosts_dir):
    return {name: os.path.join(hosts_dir, name)
            for name in ("finish_host.exe", "call_recorder.exe", "com_test_dll.dll", "hold_file.exe")}


def c_path(prefix, windows):
    """The Linux path of a C:\\ path of the prefix."""
    assert windows[:3].upper() == "C:\\", windows
    return prefix.drive_c(*windows[3:].split("\\"))


def find_c_path(prefix, windows):
    """c_path, matching each part without regard to case (short paths and
    Wine's own case may differ)."""
    path = prefix.drive_c()
    for part in windows[3:].split("\\"):
        if not part:
            continue
        names = os.listdir(path) if os.path.isdir(path) else []
        match = [n for n in names if n.lower() == part.lower()]
        path = os.path.join(path, match[0] if match else part)
    return path


def reg_value(prefix, key, name, view64=False):
    result = prefix.reg_query(key, name, view64=view64)
    if result.returncode != 0:
        return None
    for line in result.stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == name.lower():
            return parts[2] if len(parts) == 3 else ""
    return None


def waiting_runs(prefix, view64=False):
    """The RunOnce values of the continuations waiting for the restart
    ("Pendrel-sfx…", one per waiting run), by name."""
    runs = {}
    for line in prefix.reg_query(RUN_ONCE, view64=view64).stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0].lower().startswith("pendrel"):
            runs[parts[0]] = parts[2]
    return runs


def wait_until(check, timeout=30.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if check():
            return True
        time.sleep(0.2)
    return check()


class Package:
    """Packs descriptions onto the stub or a host, with payload files."""

    def __init__(self, pack_exe, work):
        self.pack_exe, self.work, self.count = pack_exe, work, 0

    def __call__(self, stub, files=None, settings=None, lists=None, strings=None, **extra):
        self.count += 1
        folder = os.path.join(self.work, f"pkg{self.count}")
        payload = os.path.join(folder, "payload")
        os.makedirs(payload)
        for name, content in (files or {}).items():
            path = os.path.join(payload, name)
            if isinstance(content, str) and os.path.isfile(content):
                shutil.copyfile(content, path)
            else:
                with open(path, "wb") as f:
                    f.write(content if isinstance(content, bytes) else content.encode())
        description = dict({
            "settings": dict({"payload_source": 0, "page_count": 0, "destination_folder": "C:\\App"},
                             **(settings or {})),
            "strings": dict({"product_name": "Pendrel Finish", "caption_ok": "&OK",
                             "caption_cancel": "&Cancel", "caption_yes": "&Yes", "caption_no": "&No",
                             "caption_restart_now": "Restart &now", "caption_restart_later": "Restart &later"},
                            **(strings or {})),
            "messages": {"restart_request": {"title": REQUEST, "text": "Files wait for a restart."},
                         "confirm_exit": {"title": CONFIRM, "text": "Leave %s?"},
                         "internal_error": {"title": "Internal", "text": "Error %u"}},
            "lists": lists or {},
        }, **extra)
        if files:
            description["payload"] = {"folder": "payload", "compression": "mszip",
                                      "cabinet_name": "pendrel1.cab"}
        setup_data = os.path.join(folder, "setup.dat")
        exe = packages.pack(self.pack_exe, description, stub, folder, setup_data=setup_data)
        return exe, setup_data


@pytest.fixture(scope="module")
def package(pendrel_pack, work):
    return Package(pendrel_pack, work)


# ---- An independent reader of the pending-operations file ------------------

def read_pending_file(data):
    """The file's fields by their order: five blocks, the finish program
    (block and, when present, its flag), 100 records, the settings record,
    the string table."""
    at = 0

    def number():
        nonlocal at
        value, = struct.unpack_from("<I", data, at)
        at += 4
        return value

    def block():
        nonlocal at
        n = number()
        assert at + n <= len(data)
        bytes_ = data[at:at + n]
        at += n
        return bytes_

    fields = {name: block() for name in ("replacements", "registrations", "services", "dotnet", "registry")}
    fields["finish"] = block()
    fields["finish_flag"] = number() if fields["finish"] else None
    fields["records"] = [(block(), block(), number()) for _ in range(100)]
    fields["settings"] = data[at:at + SETTINGS_SIZE]
    at += SETTINGS_SIZE
    fields["strings"] = block()
    assert at == len(data)
    return fields


def string_table_of(setup_data):
    """The string table of a bare setup data file: after twelve blocks and
    the settings record."""
    at = 0
    for _ in range(12):
        n, = struct.unpack_from("<I", setup_data, at)
        at += 4 + n
    return setup_data[at + SETTINGS_SIZE:]


def text(block):
    return block.split(b"\0")[0].decode("cp1252")


# ---- The restart-pending installation and its continuation ----------------

def hold(prefix, tools, windows, release):
    """Keeps `windows` open without sharing until the file `release` exists."""
    out = tempfile.TemporaryFile("w+")
    proc = prefix.start([tools["hold_file.exe"], windows, prefix.windows_path(release)], stdout=out)
    deadline = time.time() + 20
    while time.time() < deadline:
        out.seek(0)
        if "held" in out.read():
            return proc
        time.sleep(0.05)
    pytest.fail("the holder did not open the file")


def fake_framework(prefix, tools, view64):
    folder = c_path(prefix, "C:\\FakeNet\\v2.0.50727")
    os.makedirs(folder, exist_ok=True)
    for tool in ("regasm.exe", "ngen.exe", "installutil.exe"):
        shutil.copy(tools["call_recorder.exe"], os.path.join(folder, tool))
    args = ["reg", "add", "HKLM\\SOFTWARE\\Microsoft\\.NETFramework", "/v", "InstallRoot", "/t", "REG_SZ",
            "/d", "C:\\FakeNet\\", "/f"]
    for view in ([["/reg:64"]] if view64 else []) + [[]]:
        assert prefix.wine(args + view).returncode == 0


def wizard_page(type_, title):
    return {"type": type_, "title": title, "subtitle": "", "text": "", "text_generated": 1, "text_is_rtf": 1}


def restart_package(package, stub, tools, tag, settings=None, is_64bit=False, pages=None):
    if pages:
        settings = dict({"page_count": len(pages), "background_mode": 2}, **(settings or {}))
    files = {"busy.dll": "new busy", "ctl.dll": tools["com_test_dll.dll"],
             "tool.exe": tools["call_recorder.exe"], "free.txt": "free", "n.dll": "assembly"}
    rows = [{"source": "\\" + name, "destination": "<InstallFolder>\\" + name} for name in files]
    settings = dict({"is_64bit_package": 1 if is_64bit else 0}, **(settings or {}))
    return package(stub, files=files, settings=settings, lists={
        "file_list": rows,
        "com_server_files": [{"source": "\\ctl.dll"}],
        "service_files": [{"source": "\\tool.exe", "service_name": "PdLater" + tag, "display_name": "Pd Later"}],
        "dotnet_assemblies": [{"path": "<InstallFolder>\\n.dll", "options": "N", "flags": "4"}],
        "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelFinish", "name": "Done" + tag,
                      "data": "yes", "view64": is_64bit}],
    }, programs=[{"path": "<InstallFolder>\\tool.exe", "arguments": "/deferred <InstallFolder>"},
                 {"path": "<InstallFolder>\\never.exe", "os_condition": 1}], **({"pages": pages} if pages else {}))


def install_with_file_in_use(prefix, tools, work, exe, script, robot_exe, release_name, args=()):
    os.makedirs(c_path(prefix, "C:\\App"), exist_ok=True)
    with open(c_path(prefix, "C:\\App\\busy.dll"), "wb") as f:
        f.write(b"old busy")
    release = os.path.join(work, release_name)
    holder = hold(prefix, tools, "C:\\App\\busy.dll", release)
    try:
        run = run_with_robot(prefix, robot_exe, [exe, *args], script, timeout=120)
    finally:
        with open(release, "w"):
            pass
        holder.wait(timeout=30)
    return run


def check_held_back(prefix, tag, view64):
    """After the install: nothing that needs the new files has happened."""
    assert open(c_path(prefix, "C:\\App\\busy.dll"), "rb").read() == b"old busy"
    assert open(c_path(prefix, "C:\\App\\busy.dl_"), "rb").read() == b"new busy"
    assert open(c_path(prefix, "C:\\App\\free.txt"), "rb").read() == b"free"
    assert reg_value(prefix, "HKLM\\Software\\PendrelFinish", "Done" + tag, view64) is None
    assert read_log(prefix, 0, timeout=0) == []
    runs = waiting_runs(prefix, view64)
    assert len(runs) == 1, runs
    (name, command), = runs.items()
    m = re.match(r"^(\S+) -s (\S+)$", command)
    assert m, command
    # The value is named after its own pending-operations file.
    assert name.lower() == "pendrel-" + m.group(2).split("\\")[-1].lower()[:-len(".tmp")], runs
    return m.group(1), m.group(2)


def temp_folder_of(prefix, pending):
    """The Linux folder of the pending-operations file (the installing
    user's temporary folder), where the finish step puts its copy too."""
    return os.path.dirname(find_c_path(prefix, pending))


def left_in_temp(prefix, pending):
    """What the finish step and the continuation may leave in the temporary
    folder: pending-operations files, program copies, batch files."""
    return [n for n in os.listdir(temp_folder_of(prefix, pending))
            if re.match(r"(?i)^(sfx[0-9a-f]+\.tmp|.*-sfx[0-9a-f]+\.exe|.*\.bat)$", n)]


def check_continued(prefix, tools, tag, view64, copy, pending):
    """After the continuation: every held-back action, the files replaced,
    the copy, the batch and the file gone."""
    assert open(c_path(prefix, "C:\\App\\busy.dll"), "rb").read() == b"new busy"
    assert not os.path.exists(c_path(prefix, "C:\\App\\busy.dl_"))
    assert reg_value(prefix, "HKLM\\Software\\PendrelFinish", "Done" + tag, view64) == "yes"
    services = "HKLM\\System\\CurrentControlSet\\Services\\PdLater" + tag
    assert reg_value(prefix, services, "ImagePath", view64) == "C:\\App\\tool.exe"
    lines = read_log(prefix, 3)
    assert sorted(lines) == sorted([
        "registered|C:\\App\\ctl.dll",
        'regasm.exe|"C:\\FakeNet\\v2.0.50727\\regasm.exe" "C:\\App\\n.dll" /silent',
        'tool.exe|"C:\\App\\tool.exe" /deferred C:\\App',
    ])
    assert waiting_runs(prefix, view64) == {}
    assert wait_until(lambda: not os.path.exists(find_c_path(prefix, pending)))
    # The copy and the batch files are gone (the copy's short name in the
    # command is not a Linux file name: the folder is searched instead).
    assert wait_until(lambda: not left_in_temp(prefix, pending)), left_in_temp(prefix, pending)
    # The self-delete batch lived in the user's temporary folder, not at the root.
    assert not [n for n in os.listdir(prefix.drive_c()) if n.lower().endswith(".bat")]


@pytest.mark.parametrize("arch", winerig.ARCHES)
def test_restart_later_then_continuation_after_wineboot(arch, package, stub, tools, work, robot_exe):
    view64 = arch == "win64"
    tag = "Later" + arch
    with winerig.Prefix(arch, name="finish-later-" + arch) as prefix:
        fake_framework(prefix, tools, view64)
        exe, setup_data = restart_package(package, stub, tools, tag, is_64bit=view64)
        run = install_with_file_in_use(prefix, tools, work, exe, f"""
            wait-window "{REQUEST}"
            expect-checked 11095 yes
            select-radio 11096
            press "&OK"
            exit-code 3010
        """, robot_exe, "release-later-" + arch)
        run.check()
        copy, pending = check_held_back(prefix, tag, view64)
        pending_name = pending.split("\\")[-1]
        assert re.match(r"(?i)^sfx[0-9a-f]+\.tmp$", pending_name)
        # The program's copy beside the file, named after it.
        stem = pending_name[:-len(".tmp")].lower()
        exes = [n.lower() for n in os.listdir(temp_folder_of(prefix, pending)) if n.lower().endswith(".exe")]
        assert exes == [f"setup-{stem}.exe"], exes

        # The file read back field by field.
        with open(find_c_path(prefix, pending), "rb") as f:
            fields = read_pending_file(f.read())
        assert text(fields["replacements"]).lower().endswith(";c:\\app\\busy.dll|")
        assert text(fields["registrations"]) == "C:\\App\\ctl.dll;N|"
        assert text(fields["services"]).startswith("C:\\App\\tool.exe;PdLater" + tag + ";Pd Later;")
        assert text(fields["dotnet"]) == "C:\\App\\n.dll|N|4|"
        assert len(fields["dotnet"]) == len(text(fields["dotnet"])) + 1
        assert text(fields["registry"]).startswith("HKEY_LOCAL_MACHINE\\Software\\PendrelFinish;Done" + tag)
        assert fields["finish"] == b"" and fields["finish_flag"] is None
        command, folder, flag = fields["records"][0]
        assert (text(command), text(folder), flag) == ('"C:\\App\\tool.exe" /deferred C:\\App', "C:\\App\\", 0)
        # The entry whose condition fails, and every record past the count.
        assert all(record == (b"", b"", 0) for record in fields["records"][1:])
        assert text(fields["settings"][DESTINATION_FOLDER_AT:DESTINATION_FOLDER_AT + 260]) == "C:\\App"
        with open(setup_data, "rb") as f:
            assert fields["strings"] == string_table_of(f.read())

        # The restart: delayed moves first, then the RunOnce command.
        prefix.wine(["wineboot", "-r"], timeout=180)
        check_continued(prefix, tools, tag, view64, copy, pending)


GUIDE = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "author-guide.md")
GUIDE_REQUEST = "Example - Request"


def guide_package(pack_exe, stub, work):
    """The author's guide's first package as the guide gives it, asking its
    questions (no silent_install), with the guide's files."""
    text = open(GUIDE, encoding="utf-8").read()
    start = text.index("```json\n") + len("```json\n")
    description = json.loads(text[start:text.index("```\n", start)])
    description["settings"]["silent_install"] = 0
    folder = os.path.join(work, "guide")
    for name in ("app.exe", "readme.txt", "bin/helper.dll"):
        os.makedirs(os.path.dirname(os.path.join(folder, "files", name)), exist_ok=True)
        with open(os.path.join(folder, "files", name), "w") as f:
            f.write("new " + name)
    return packages.pack(pack_exe, description, stub, folder)


def test_two_packages_wait_for_one_restart(package, pendrel_pack, stub, tools, work, robot_exe):
    """Two packages of one program name left waiting with "Restart later"
    (the second the guide's first package, which gives no restart text of
    its own: the builder's default is shown) each keep their own RunOnce
    value and program copy; one restart runs both continuations, and
    nothing of either stays in the temporary folder."""
    with winerig.Prefix("win32", name="finish-two") as prefix:
        fake_framework(prefix, tools, False)
        first, _ = restart_package(package, stub, tools, "First")
        install_with_file_in_use(prefix, tools, work, first, f"""
            wait-window "{REQUEST}"
            select-radio 11096
            press "&OK"
            exit-code 3010
        """, robot_exe, "release-first").check()
        (first_value,) = waiting_runs(prefix)

        # The guide's package over an older app.exe that is in use.
        second = guide_package(pendrel_pack, stub, work)
        app = c_path(prefix, "C:\\Program Files\\Example\\app.exe")
        os.makedirs(os.path.dirname(app), exist_ok=True)
        with open(app, "w") as f:
            f.write("old app")
        os.utime(app, (1e9, 1e9))
        release = os.path.join(work, "release-second")
        holder = hold(prefix, tools, "C:\\Program Files\\Example\\app.exe", release)
        shot = os.path.join(work, "guide-restart-question.bmp")
        try:
            run = run_with_robot(prefix, robot_exe, [second], f"""
                wait-window "{GUIDE_REQUEST}"
                wait-painted 20000
                expect-text 11254 "Some of the installed files need your system to be restarted before they can be used."
                expect-text 11095 "Restart &Now"
                expect-text 11096 "Restart &Later"
                expect-buttons "OK|Cancel"
                screenshot {q(prefix.windows_path(shot))} window
                select-radio 11096
                press "OK"
                exit-code 3010
            """, timeout=120)
        finally:
            with open(release, "w"):
                pass
            holder.wait(timeout=30)
        run.check()
        pixels = open(shot, "rb").read()[54:]
        assert len(set(pixels[i:i + 3] for i in range(0, len(pixels) - 3, 3 * 97))) > 2  # not blank
        runs = waiting_runs(prefix)
        assert len(runs) == 2 and first_value in runs, runs
        pendings = [command.split(" -s ")[1] for command in runs.values()]
        copies = [command.split(" -s ")[0] for command in runs.values()]
        assert len(set(copies)) == 2, runs
        assert reg_value(prefix, "HKCU\\Software\\Example Co\\Example", "Home") is None

        prefix.wine(["wineboot", "-r"], timeout=180)
        # The first package's held-back work...
        assert reg_value(prefix, "HKLM\\Software\\PendrelFinish", "DoneFirst") == "yes"
        assert 'tool.exe|"C:\\App\\tool.exe" /deferred C:\\App' in read_log(prefix, 3)
        # ... and the second's: its file replaced, its registry list written.
        assert open(app).read() == "new app.exe"
        assert reg_value(prefix, "HKCU\\Software\\Example Co\\Example", "Home") == \
            "C:\\Program Files\\Example"
        assert waiting_runs(prefix) == {}
        for pending in pendings:
            assert wait_until(lambda: not left_in_temp(prefix, pending)), left_in_temp(prefix, pending)


def test_wizard_answers_go_into_the_pending_file(package, stub, tools, work, robot_exe):
    """The settings record of the pending-operations file carries the
    wizard's answers for the continuation run: the desktop icon declined,
    the web question's Yes."""
    page = wizard_page
    with winerig.Prefix("win32", name="finish-answers") as prefix:
        exe, _ = package(stub, files={"busy.dll": "new busy", "free.txt": "free"},
                         settings={"page_count": 4, "background_mode": 2, "finish_document": "C:\\App\\free.txt"},
                         strings={"caption_yes": "&Yes", "caption_no": "&No"},
                         lists={"file_list": [{"source": "\\" + n, "destination": "<InstallFolder>\\" + n}
                                              for n in ("busy.dll", "free.txt")],
                                "desktop_shortcuts": [{"target": "<InstallFolder>\\free.txt", "name": "Free"}]},
                         pages=[page(5, "Desktop Icon"), page(8, "Web Page"), page(7, "Setup Progress"),
                                page(10, "Setup Complete")])
        run = install_with_file_in_use(prefix, tools, work, exe, f"""
            wait-window "Desktop Icon" 20000
            select-radio 309
            sheet-button next
            wait-window "Web Page" 10000
            select-radio 308
            sheet-button next
            wait-window "Setup Complete" 30000
            sheet-button finish
            wait-window "{REQUEST}"
            select-radio 11096
            press "&OK"
            exit-code 3010
        """, robot_exe, "release-answers")
        run.check()
        (command,) = waiting_runs(prefix).values()
        pending = command.split(" -s ")[1]
        with open(find_c_path(prefix, pending), "rb") as f:
            settings = read_pending_file(f.read())["settings"]
        assert struct.unpack_from("<i", settings, 2256)[0] == 0  # desktop_shortcut_count
        assert struct.unpack_from("<i", settings, 4936)[0] == 1  # open_finish_document


@pytest.mark.parametrize("mode", ["restart-now", "silent"])
def test_restart_now_restarts_through_the_system(mode, package, stub, tools, work, robot_exe):
    """Restart Now (and a silent install, without any message) asks the
    system to restart: under Wine that ends the prefix's windowed programs
    and carries out the delayed moves and the RunOnce command."""
    tag = mode.replace("-", "")
    with winerig.Prefix("win32", name="finish-" + mode) as prefix:
        fake_framework(prefix, tools, False)
        exe, _ = restart_package(package, stub, tools, tag,
                                 settings={"silent_install": 1} if mode == "silent" else None)
        if mode == "silent":
            script = f"""
                expect-no-window "{REQUEST}" 1500
            """
        else:
            script = f"""
                wait-window "{REQUEST}"
                expect-checked 11095 yes
                press "&OK"
            """
        run = install_with_file_in_use(prefix, tools, work, exe, script, robot_exe, "release-" + mode)
        run.check()
        # Ended at once (exit code 0) and the run folder is gone.
        assert run.program_rc == 0, run.report()
        lines = read_log(prefix, 3, timeout=60)
        assert 'tool.exe|"C:\\App\\tool.exe" /deferred C:\\App' in lines
        assert reg_value(prefix, "HKLM\\Software\\PendrelFinish", "Done" + tag) == "yes"
        assert waiting_runs(prefix) == {}
        # (The holder, a program without windows, still had busy.dll open
        # during this restart: its replacement is the other test's.)


def test_restart_question_cancel_asks_again_and_yes_leaves(package, stub, tools, work, robot_exe):
    with winerig.Prefix("win32", name="finish-leave") as prefix:
        exe, _ = restart_package(package, stub, tools, "Leave")
        run = install_with_file_in_use(prefix, tools, work, exe, f"""
            wait-window "{REQUEST}"
            press "&Cancel"
            wait-window "{CONFIRM}"
            press "&No"
            wait-window "{REQUEST}"
            press "&Cancel"
            wait-window "{CONFIRM}"
            press "&Yes"
            exit-code 1604
        """, robot_exe, "release-leave")
        run.check()
        assert waiting_runs(prefix) == {}
        assert reg_value(prefix, "HKLM\\Software\\PendrelFinish", "DoneLeave") is None
        temp = c_path(prefix, f"C:\\users\\{USER}\\Temp")
        if os.path.isdir(temp):
            assert not [n for n in os.listdir(temp) if n.lower().startswith("sfx")]


def test_wizard_without_a_progress_page_arranges_the_continuation(package, stub, tools, work, robot_exe):
    """Without a Setup Progress page the files are installed after Finish:
    a file in use then gets the restart question, and "Restart later"
    leaves the continuation arranged (3010 is true)."""
    with winerig.Prefix("win32", name="finish-no-progress") as prefix:
        exe, _ = restart_package(package, stub, tools, "NoProgress",
                                 pages=[wizard_page(0, "Welcome"), wizard_page(10, "Setup Complete")])
        run = install_with_file_in_use(prefix, tools, work, exe, f"""
            wait-window "Welcome" 20000
            sheet-button next
            wait-window "Setup Complete" 10000
            sheet-button finish
            wait-window "{REQUEST}" 30000
            select-radio 11096
            press "&OK"
            exit-code 3010
        """, robot_exe, "release-no-progress")
        run.check()
        check_held_back(prefix, "NoProgress", False)


def test_leaving_at_the_restart_question_with_an_offer_asks_once(package, stub, tools, work, robot_exe):
    """With offer_restart set, leaving at the wizard's restart question
    (files in use) ends the run: the offer is not asked after it."""
    with winerig.Prefix("win32", name="finish-leave-offer") as prefix:
        exe, _ = restart_package(package, stub, tools, "LeaveOffer", settings={"offer_restart": 1},
                                 pages=[wizard_page(7, "Setup Progress"), wizard_page(10, "Setup Complete")])
        run = install_with_file_in_use(prefix, tools, work, exe, f"""
            wait-window "Setup Complete" 30000
            sheet-button finish
            wait-window "{REQUEST}"
            press "&Cancel"
            wait-window "{CONFIRM}"
            press "&Yes"
            expect-no-window "{REQUEST}" 2000
            exit-code 1604
        """, robot_exe, "release-leave-offer")
        run.check()
        assert waiting_runs(prefix, False) == {}


def test_restart_now_without_a_continuation_does_not_restart(package, stub, tools, work, robot_exe):
    """"Restart now" when the pending-operations file cannot be written (the
    temporary folder is gone when the question is answered): no restart,
    message 16 says so, and the run ends failed, rolled back."""
    with winerig.Prefix("win32", name="finish-no-continuation") as prefix:
        exe, _ = restart_package(package, stub, tools, "NoCont")
        temp = c_path(prefix, f"C:\\users\\{USER}\\Temp")
        log = c_path(prefix, "C:\\no-continuation.log")
        swapped = threading.Event()

        def take_temp_away():
            # Once message 15 is up, the temporary folder becomes a file.
            def asked():
                return os.path.exists(log) and b"message 15 shown" in open(log, "rb").read()
            if wait_until(asked, timeout=90):
                os.rename(temp, temp + "-away")
                open(temp, "w").close()
                swapped.set()
        watcher = threading.Thread(target=take_temp_away, daemon=True)
        watcher.start()
        try:
            run = install_with_file_in_use(prefix, tools, work, exe, f"""
                wait-window "{REQUEST}"
                sleep 3000
                expect-checked 11095 yes
                press "&OK"
                wait-window "Internal" 20000
                press "OK"
                wait-window "Pendrel Finish" 30000
                press "OK"
                exit-code 1603
            """, robot_exe, "release-no-continuation", args=["-log", "C:\\no-continuation.log"])
        finally:
            watcher.join(timeout=5)
            if swapped.is_set():
                os.remove(temp)
                os.rename(temp + "-away", temp)
        assert swapped.is_set()
        run.check()
        assert waiting_runs(prefix, False) == {}
        assert open(c_path(prefix, "C:\\App\\busy.dll"), "rb").read() == b"old busy"
        assert not os.path.exists(c_path(prefix, "C:\\App\\free.txt"))
        lines = open(log, "rb").read().decode("cp1252")
        assert "continuation: could not be arranged" in lines
        assert 'message 16 shown: "Internal" "Error 202"' in lines
        assert "step restart: started" not in lines


def test_offered_restart_after_the_finish_step(package, stub, robot_exe, work):
    """Without files in use, offer_restart asks after the finish step:
    "Restart later" ends normally, "Restart now" restarts at once; no
    continuation is arranged either way."""
    with winerig.Prefix("win32", name="finish-offer") as prefix:
        exe, _ = package(stub, files={"a.txt": "a"}, settings={"offer_restart": 1},
                         lists={"file_list": [{"source": "\\a.txt", "destination": "C:\\Offer\\a.txt"}]})
        shot = os.path.join(work, "offered-restart.bmp")
        later = run_with_robot(prefix, robot_exe, [exe], f"""
            wait-window "{REQUEST}"
            expect-text 11096 "Restart &later"
            screenshot {prefix.windows_path(shot)} window
            select-radio 11096
            press "&OK"
            exit-code 3010
        """, timeout=120)
        later.check()
        assert os.path.getsize(shot) > 0
        assert waiting_runs(prefix) == {}
        now = run_with_robot(prefix, robot_exe, [exe], f"""
            wait-window "{REQUEST}"
            press "&OK"
        """, timeout=120)
        now.check()
        assert now.program_rc == 0, now.report()
        assert waiting_runs(prefix) == {}
        assert not [n for n in os.listdir(c_path(prefix, f"C:\\users\\{USER}\\Temp"))
                    if n.lower().startswith("sfx")]


def test_no_pending_replacements_write_nothing(package, stub, module_prefix32):
    prefix = module_prefix32
    exe, _ = package(stub, files={"a.txt": "a"},
                     lists={"file_list": [{"source": "\\a.txt", "destination": "C:\\NoRestart\\a.txt"}]})
    result = prefix.wine([exe], timeout=120)
    assert result.returncode == 1
    assert open(c_path(prefix, "C:\\NoRestart\\a.txt"), "rb").read() == b"a"
    assert waiting_runs(prefix) == {}


# ---- Replace-on-restart through WININIT.INI on Windows 98 -----------------

def test_wininit_on_windows_98(package, tools):
    with winerig.Prefix("win32", version="win98", name="finish-win98") as prefix:
        host, _ = package(tools["finish_host.exe"])
        os.makedirs(c_path(prefix, "C:\\App"), exist_ok=True)
        for name, content in (("tool.dll", b"old"), ("new.dll", b"new"), ("gone.dll", b"x")):
            with open(c_path(prefix, "C:\\App\\" + name), "wb") as f:
                f.write(content)
        wininit = find_c_path(prefix, "C:\\windows\\WININIT.INI")

        def replace(*args):
            result = prefix.wine([host, "replace", *args])
            assert "os_index=2" in result.stdout, result.stdout
            assert "result=1" in result.stdout, result.stdout

        def windows_ini():
            for name in os.listdir(c_path(prefix, "C:\\windows")):
                if name.lower() == "wininit.ini":
                    with open(os.path.join(c_path(prefix, "C:\\windows"), name), "rb") as f:
                        return f.read()
            return None

        assert windows_ini() is None
        replace("C:\\App\\tool.dll", "C:\\App\\new.dll")
        # Alone: the section and its one line; the staged copy beside it.
        assert windows_ini() == b"[rename]\r\nC:\\App\\tool.dll=C:\\App\\tool.dl_\r\n"
        assert open(c_path(prefix, "C:\\App\\tool.dl_"), "rb").read() == b"new"

        # Other sections before and after are kept byte for byte; the new
        # line goes to the top of the section.
        before = b"; kept\r\n[Before]\r\nA = 1 \r\n\r\n"
        after = b"[After]\nB=2\r\nlast line without break"
        with open(wininit, "wb") as f:
            f.write(before + b"[rename]\r\nC:\\OLD.DLL=C:\\OLD.DL_\r\n" + after)
        replace("C:\\App\\gone.dll")
        assert windows_ini() == before + b"[rename]\r\nNUL=C:\\App\\gone.dll\r\nC:\\OLD.DLL=C:\\OLD.DL_\r\n" + after
        # No temporary file of the rewrite is left in the Windows folder.
        assert not [n for n in os.listdir(c_path(prefix, "C:\\windows")) if re.match(r"(?i)^win.*\.tmp$", n)]


# ---- Launching programs, documents and components -------------------------

def recorder_copies(prefix, tools, names, folder="C:\\App"):
    os.makedirs(c_path(prefix, folder), exist_ok=True)
    for name in names:
        shutil.copy(tools["call_recorder.exe"], c_path(prefix, folder + "\\" + name))


def associate(prefix, extension, class_name, program):
    for args in (["reg", "add", "HKCR\\" + extension, "/ve", "/d", class_name, "/f"],
                 ["reg", "add", f"HKCR\\{class_name}\\shell\\open\\command", "/ve", "/d",
                  f'"{program}" "%1"', "/f"]):
        assert prefix.wine(args).returncode == 0


@pytest.fixture(scope="module")
def launch_prefix(tools):
    """One prefix for the launch tests: the recorder as programs, and the
    recorder registered for ".pdnote" and ".htm" files."""
    with winerig.Prefix("win32", name="finish-launch") as prefix:
        recorder_copies(prefix, tools, ["rec.exe", "waited.exe", "batched.exe", "opener.exe", "browser.exe",
                                        "fin.exe", "cond.exe", "comp.exe"])
        for name in ("notes.pdnote", "readme.htm", "data.pdnote"):
            with open(c_path(prefix, "C:\\App\\" + name), "w") as f:
                f.write(name)
        with open(c_path(prefix, "C:\\App\\setup.bat"), "wb") as f:
            f.write(b'@echo off\r\n"C:\\App\\rec.exe" -frombat')
        associate(prefix, ".pdnote", "PdNoteFile", "C:\\App\\opener.exe")
        associate(prefix, ".htm", "PdHtmlFile", "C:\\App\\browser.exe")
        yield prefix


def run_finish(prefix, exe, *args):
    clear_log(prefix)
    result = prefix.wine([exe, "finish", *args], timeout=120)
    assert "result=1" in result.stdout, result.stdout + result.stderr
    return result


def test_program_entries_conditions_and_kinds(launch_prefix, package, tools, work):
    prefix = launch_prefix
    embedded = os.path.join(work, "embedded.exe")
    shutil.copy(tools["call_recorder.exe"], embedded)
    doc = os.path.join(work, "carried.pdnote")
    with open(doc, "w") as f:
        f.write("carried")
    # Windows 7 (index 7) is the prefix's version.
    entries = [
        ({"path": "<InstallFolder>\\rec.exe", "arguments": "-a <InstallFolder>\\x"}, "rec.exe"),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "os11", "os_condition": 11}, "cond.exe"),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "os12", "os_condition": 12}, "cond.exe"),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "os15", "os_condition": 15}, None),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "os3", "os_condition": 3}, None),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "os17", "os_condition": 17}, "cond.exe"),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "prev", "install_condition": 1}, None),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "noprev", "install_condition": 2}, "cond.exe"),
        ({"path": "<InstallFolder>\\cond.exe", "arguments": "before", "before_install": 1}, None),
        ({"path": "embedded.exe", "arguments": "-e", "embedded": 1}, "embedded.exe"),
        ({"document": "<InstallFolder>\\notes.pdnote"}, "opener.exe"),
        ({"document": "carried.pdnote", "embedded": 1}, "opener.exe"),
        ({"document": "<InstallFolder>\\readme.htm"}, "browser.exe"),
        ({"path": "<InstallFolder>\\waited.exe", "arguments": "-w", "wait": 1}, "waited.exe"),
        ({"path": "<InstallFolder>\\batched.exe", "arguments": "-b", "wait": 1, "use_batch": 1}, "batched.exe"),
        ({"path": "<InstallFolder>\\rec.exe", "arguments": "-nowait", "use_batch": 1}, "rec.exe"),
        ({"path": "<InstallFolder>\\setup.bat", "wait": 1, "use_batch": 1}, "rec.exe"),
    ]
    exe, _ = package(tools["finish_host.exe"], programs=[e for e, _ in entries], resources=[
        {"type": "IDR_EMBED9", "cabinet_of": [embedded]},
        {"type": "IDR_EMBEDDATA11", "cabinet_of": [doc]},
    ])
    result = run_finish(prefix, exe)
    temp = re.search(r"^run_temp_folder=(.*)$", result.stdout, re.M).group(1).strip()
    expected = [name for _, name in entries if name]
    lines = read_log(prefix, len(expected))
    time.sleep(1)
    lines = read_log(prefix, len(expected), timeout=0)
    assert sorted(line.split("|")[0] for line in lines) == sorted(expected), lines
    by_args = {line.split("|", 1)[1].split(None, 1)[-1]: line for line in lines}
    assert 'rec.exe|"C:\\App\\rec.exe" -a C:\\App\\x' in lines
    assert {a for a in by_args if a.startswith("os") or "prev" in a} == {"os11", "os12", "os17", "noprev"}
    embedded_line = next(line for line in lines if line.startswith("embedded.exe|"))
    assert embedded_line.endswith(" -e") and embedded_line.lower().split("|")[1].startswith('"c:\\')
    note_lines = [line for line in lines if line.startswith("opener.exe|")]
    assert any(line.endswith('"C:\\App\\notes.pdnote"') for line in note_lines), note_lines
    assert any(line.lower().endswith('carried.pdnote"') and "\\temp\\" in line.lower() for line in note_lines)
    assert any(line.startswith("browser.exe|") and line.endswith("readme.htm") for line in lines), lines
    # The probe that found the browser was a file of the temporary folder, now gone.
    assert not [n for n in os.listdir(prefix.drive_c()) if n.lower().endswith(".htm")]
    if os.path.isdir(c_path(prefix, f"C:\\users\\{USER}\\Temp")):
        assert not [n for n in os.listdir(c_path(prefix, f"C:\\users\\{USER}\\Temp")) if n.lower().endswith(".htm")]
    assert 'waited.exe|"C:\\App\\waited.exe" -w' in lines
    assert 'rec.exe|"C:\\App\\rec.exe" -nowait' in lines
    # A batch program runs as a copy of its own text.
    assert 'rec.exe|"C:\\App\\rec.exe" -frombat' in lines
    # The batch runs the program and is gone after the wait.
    assert any(line.startswith("batched.exe|") and line.endswith("-b") for line in lines)
    tmp = c_path(prefix, f"C:\\users\\{USER}\\Temp")
    if os.path.isdir(tmp):
        assert not [n for n in os.listdir(tmp) if n.lower().startswith("tty")]
    assert temp


def test_document_entry_for_the_continuation_is_its_path(launch_prefix, package, tools):
    """Built without launching (for the pending-operations file) a web
    document is its path; an entry without any program fails."""
    prefix = launch_prefix
    exe, _ = package(tools["finish_host.exe"], programs=[
        {"document": "<InstallFolder>\\readme.htm"},
        {"document": "<InstallFolder>\\unknown.pdnone"},
        {"path": "<ProgramFiles>\\Tool\\tool.exe", "arguments": "-q"},
    ])
    out = prefix.wine([exe, "command", "0"]).stdout
    assert "built=1" in out and "command=C:\\App\\readme.htm" in out and "folder=C:\\App\\" in out
    assert "built=0" in prefix.wine([exe, "command", "1"]).stdout
    out = prefix.wine([exe, "command", "2"]).stdout
    assert 'command="C:\\Program Files\\Tool\\tool.exe" -q' in out
    assert "folder=C:\\Program Files\\Tool\\" in out


@pytest.mark.parametrize("before", [0, 1])
def test_finish_program_and_programs_in_their_order(launch_prefix, package, tools, before):
    prefix = launch_prefix
    exe, _ = package(tools["finish_host.exe"],
                     settings={"run_finish_program": 1, "finish_program_show_command": 1,
                               "programs_before_finish_program": before},
                     strings={"finish_program_command": "<InstallFolder>\\fin.exe"},
                     programs=[{"path": "<InstallFolder>\\rec.exe", "arguments": "entry", "wait": 1}])
    run_finish(prefix, exe)
    lines = read_log(prefix, 2)
    names = [line.split("|")[0] for line in lines]
    assert names == (["rec.exe", "fin.exe"] if before else ["fin.exe", "rec.exe"]) or \
        (not before and sorted(names) == ["fin.exe", "rec.exe"]), lines
    assert any(line.startswith("fin.exe|") and line.lower().endswith("c:\\app\\fin.exe") for line in lines)


def test_finish_document_and_components(launch_prefix, package, tools, work):
    prefix = launch_prefix
    icon = os.path.join(work, "comp.ico")
    with open(icon, "wb") as f:
        f.write(b"\0\0\1\0")
    exe, _ = package(tools["finish_host.exe"],
                     settings={"open_finish_document": 1, "finish_document": "C:\\App\\readme.htm"},
                     components=[
                         {"name": "One", "description": "d", "icon": "<InstallFolder>\\one.ico",
                          "program": "<InstallFolder>\\comp.exe", "data": "<InstallFolder>\\data.pdnote",
                          "options": "-c|1|0|1|"},
                         {"name": "Two", "description": "d", "icon": "comp.ico", "icon_embedded": True,
                          "data": "C:\\App\\notes.pdnote", "options": "|5|0|0|"},
                     ],
                     resources=[{"type": "IDR_EMBEDCOMPONENTICON1", "cabinet_of": [icon]}])
    clear_log(prefix)
    out = prefix.wine([exe, "components"]).stdout
    assert "record0=1|C:\\App\\one.ico|C:\\App\\comp.exe|C:\\App\\data.pdnote|-c|1|0|1||0|0|0|0" in out, out
    record1 = re.search(r"^record1=(.*)$", out, re.M).group(1).split("|")
    assert record1[0] == "1" and record1[1].lower().endswith("comp.ico") and record1[-4] == "1"
    assert os.path.exists(find_c_path(prefix, record1[1]))
    assert "run=1" in out
    lines = read_log(prefix, 2)
    assert 'comp.exe|"C:\\App\\comp.exe" "C:\\App\\data.pdnote" -c' in lines
    assert any(line.startswith("opener.exe|") and line.endswith('"C:\\App\\notes.pdnote"') for line in lines)
    # The finish document opens in the registered browser.
    run_finish(prefix, exe)
    lines = read_log(prefix, 1)
    assert any(line.startswith("browser.exe|") and line.endswith("C:\\App\\readme.htm") for line in lines), lines


def test_finish_program_in_the_64bit_system_folder(package, tools):
    """<Sys64> on 64-bit Windows: started with redirection off, from the
    real system folder (the redirected one has no such program)."""
    with winerig.Prefix("win64", name="finish-sys64") as prefix:
        shutil.copy(tools["call_recorder.exe"], prefix.drive_c("windows", "system32", "pdfin64.exe"))
        exe, _ = package(tools["finish_host.exe"],
                         settings={"run_finish_program": 1, "finish_program_show_command": 1},
                         strings={"finish_program_command": "<Sys64>\\pdfin64.exe"})
        run_finish(prefix, exe)
        lines = read_log(prefix, 1)
        assert len(lines) == 1 and lines[0].lower().startswith("pdfin64.exe|c:\\windows\\system32\\pdfin64.exe"), lines


# ---- Fonts in the continuation ---------------------------------------------

def pending_file(settings, replacements, strings=b"Fonts\0", records=()):
    def block(b):
        return struct.pack("<I", len(b)) + b if b else struct.pack("<I", 0)
    data = block(replacements) + block(b"") * 5
    for i in range(100):
        command, folder = records[i] if i < len(records) else (b"", b"")
        data += block(command) + block(folder) + struct.pack("<I", 0)
    data += settings + block(strings)
    return data


def test_continuation_opens_a_stored_web_document(launch_prefix, package, tools):
    """A record holding a web document's path is opened with the browser;
    a program record is started."""
    prefix = launch_prefix
    settings = bytes(SETTINGS_SIZE)
    records = [(b"C:\\App\\readme.htm\0", b"C:\\App\\\0"), (b'"C:\\App\\rec.exe" -replayed\0', b"C:\\App\\\0")]
    with open(prefix.drive_c("pending-launch.tmp"), "wb") as f:
        f.write(pending_file(settings, b"", records=records))
    exe, _ = package(tools["finish_host.exe"])
    clear_log(prefix)
    out = prefix.wine([exe, "replay", "C:\\pending-launch.tmp"]).stdout
    assert "result=1" in out, out
    lines = read_log(prefix, 2)
    assert 'rec.exe|"C:\\App\\rec.exe" -replayed' in lines
    assert any(line.startswith("browser.exe|") and line.endswith("C:\\App\\readme.htm") for line in lines), lines


@pytest.mark.parametrize("register", [0, 1])
def test_continuation_registers_replaced_fonts_only_when_asked(launch_prefix, package, tools, register, work):
    prefix = launch_prefix
    fonts = c_path(prefix, "C:\\windows\\Fonts")
    os.makedirs(fonts, exist_ok=True)
    source = next((os.path.join(root, n) for root in ("/usr/share/fonts/truetype/dejavu", "/usr/share/wine/fonts")
                   if os.path.isdir(root) for n in sorted(os.listdir(root)) if n.lower().endswith(".ttf")), None)
    if source is None:
        pytest.skip("no TrueType font on this machine")
    shutil.copy(source, os.path.join(fonts, "pdtest.ttf"))
    settings = bytearray(SETTINGS_SIZE)
    struct.pack_into("<I", settings, REGISTER_FONTS_AT, register)
    settings[DESTINATION_FOLDER_AT:DESTINATION_FOLDER_AT + 6] = b"C:\\App"
    replacements = b"C:\\t\\a.ttf;C:\\windows\\Fonts\\pdtest.ttf|C:\\t\\b.dll;C:\\App\\b.dll|\0"
    path = os.path.join(prefix.drive_c(), f"pending-fonts-{register}.tmp")
    with open(path, "wb") as f:
        f.write(pending_file(bytes(settings), replacements))
    exe, _ = package(tools["finish_host.exe"])
    out = prefix.wine([exe, "replay", f"C:\\pending-fonts-{register}.tmp"]).stdout
    assert "result=1" in out, out
    assert f"fonts_added={register}" in out, out
    assert "install_folder=C:\\App" in out


@pytest.mark.parametrize("damage", ["empty", "cut", "no-separator", "huge-length"])
def test_damaged_pending_file_ends_the_replay_cleanly(launch_prefix, package, tools, damage):
    prefix = launch_prefix
    good = pending_file(bytes(SETTINGS_SIZE), b"C:\\t\\a.dll;C:\\App\\a.dll|\0")
    data = {"empty": b"", "cut": good[:len(good) - 3],
            "no-separator": pending_file(bytes(SETTINGS_SIZE), b"C:\\t\\a.dll|\0"),
            "huge-length": struct.pack("<I", 0xFFFFFFF0) + good[4:]}[damage]
    with open(prefix.drive_c("pending-bad.tmp"), "wb") as f:
        f.write(data)
    exe, _ = package(tools["finish_host.exe"])
    result = prefix.wine([exe, "replay", "C:\\pending-bad.tmp"])
    assert "result=0" in result.stdout, result.stdout + result.stderr


def test_continuation_with_a_file_that_is_not_one_deletes_nothing(module_prefix32, stub):
    """"-s" with any other file: the file and the program handed it stay."""
    prefix = module_prefix32
    copy = prefix.drive_c("Keep", "setup.exe")
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    shutil.copy(stub, copy)
    with open(prefix.drive_c("Keep", "letter.txt"), "w") as f:
        f.write("not a pending-operations file")
    # It cannot be replayed: a failure (1603, of which Wine hands Linux the low 8 bits).
    assert prefix.wine([copy, "-s", "C:\\Keep\\letter.txt"], timeout=60).returncode == 1603 % 256
    time.sleep(2)
    assert os.path.exists(copy)
    assert open(prefix.drive_c("Keep", "letter.txt")).read() == "not a pending-operations file"


def user_temp_folder(prefix):
    """The user's temporary folder, as Windows and as the host see it."""
    out = prefix.wine(["cmd", "/c", "echo %TEMP%"], timeout=60).stdout.strip().splitlines()[-1].strip()
    return out, find_c_path(prefix, out)


CONTINUATION_CASES = {
    # case: (program's folder, file's folder, file name, whether the file is whole, both kept)
    "program elsewhere": ("docs", "temp", "sfxA100.tmp", True, True),
    "document elsewhere": ("temp", "docs", "report.doc", False, True),
    "document in the temporary folder": ("temp", "temp", "report.doc", True, True),
    "our file damaged": ("temp", "temp", "sfxA103.tmp", False, False),
    # The pair in another user's temporary folder (another administrator
    # logged on first after the restart) is still the pair: it is replayed.
    "the pair in another folder": ("docs", "docs", "sfxA104.tmp", True, False),
}


@pytest.mark.parametrize("case", CONTINUATION_CASES)
def test_continuation_removes_only_the_finish_steps_pair(module_prefix32, stub, case):
    """"-s" deletes the file and the program handed it only when they are
    the pair the finish step leaves side by side (the program and its
    "sfx….tmp" file in one folder); its own damaged file is dropped without
    a replay."""
    prefix = module_prefix32
    program_in, file_in, name, whole, kept = CONTINUATION_CASES[case]
    tag = str(list(CONTINUATION_CASES).index(case))
    temp, temp_host = user_temp_folder(prefix)
    os.makedirs(prefix.drive_c("Docs"), exist_ok=True)
    folders = {"temp": (temp, temp_host), "docs": ("C:\\Docs", prefix.drive_c("Docs"))}
    program = [os.path.join(folders[program_in][1], "setup" + tag + ".exe"),
               folders[program_in][0] + "\\setup" + tag + ".exe"]
    file = [os.path.join(folders[file_in][1], name), folders[file_in][0] + "\\" + name]
    data = pending_file(bytes(SETTINGS_SIZE), b"C:\\t\\a.dll;C:\\App\\a.dll|\0")
    data = data if whole else data[:-3] if name.startswith("sfx") else b"{\\rtf1 a letter}"
    shutil.copy(stub, program[0])
    with open(file[0], "wb") as f:
        f.write(data)
    log = "continuation" + tag + ".log"
    # A replay ends with 1, anything else with 1603 (of which Wine hands
    # Linux the low 8 bits).
    replays = whole and not kept
    result = prefix.wine([program[1], "-log", "C:\\Docs\\" + log, "-s", file[1]], timeout=60)
    assert result.returncode == (1 if replays else 1603 % 256), result.stderr
    if kept:
        time.sleep(2)
        assert os.path.exists(program[0])
        assert open(file[0], "rb").read() == data
        os.remove(program[0])
        os.remove(file[0])
    else:
        assert wait_until(lambda: not os.path.exists(file[0]))
        assert wait_until(lambda: not os.path.exists(program[0]))
    with open(prefix.drive_c("Docs", log), encoding="latin-1") as f:
        logged = f.read()
    if not replays:
        assert ("nothing is replayed" if not kept else "nothing is deleted") in logged, logged


def test_waiting_for_a_program_keeps_the_windows_answering(launch_prefix, package, tools, robot_exe, work):
    """While setup waits for a started program, a message sent to its
    window is answered at once (the robot's reads give up after 3 s)."""
    prefix = launch_prefix
    with open(c_path(prefix, "C:\\App\\held.txt"), "w") as f:
        f.write("held")
    release = os.path.join(work, "release-wait")
    exe, _ = package(tools["finish_host.exe"])
    hold = prefix.windows_path(tools["hold_file.exe"])
    command = f'"{hold}" C:\\App\\held.txt {prefix.windows_path(release)}'
    try:
        run = run_with_robot(prefix, robot_exe, [exe, "wait", command], """
            wait-window "Waiting host"
            sleep 1000
            expect-text 100 "waiting"
            sleep 1000
            expect-text 100 "waiting"
        """, timeout=60)
    finally:
        with open(release, "w"):
            pass
    run.check()
    assert "waited=1" in run.program_out, run.report()
