"""A cancelled or failed install puts the machine back as it was: the files
it created go, the files it replaced come back with their old content,
times and attributes (kept aside beside them while the run lasts), the
folders it made and the shared counts it raised are taken back; a run that
completes leaves nothing aside. A cancel during the post-install actions
undoes them too (the registry exported before and after is the same), a
damaged cabinet fails and changes nothing, and what a killed run left aside
is finished by the next run or the uninstaller, each file in its own
file-system view. The package setting keep_files_on_cancel
keeps the older behaviour (what was installed so far stays). In the 32-bit
and the 64-bit prefix; one prefix per architecture for the module, each
case in folders of its own."""

import os
import re
import signal
import stat
import time

import pytest

import winerig
from robot import q, run_with_robot
from test_install import NEW, NEWER, OLD, Packager, c_path, row
from test_run_end import log_lines
from test_uninstall import SHARED_KEY, assert_same, snapshot, shared_count
from test_wizard import CONFIRM, PRODUCT, PROGRESS, COMPLETE, WELCOME, description, shot

# The last message of a rolled-back run, under the product's name.
UNDONE = "Setup has undone its changes: your computer is as it was before setup started."
LAST_MESSAGE = f"""
        wait-window {q(PRODUCT)} 60000
        expect-text 65535 {q(UNDONE)}"""

# Low 8 bits, as Wine hands them to Linux.
CANCELLED, FAILED = 1602 & 255, 1603 & 255


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    with winerig.Prefix(request.param, name=f"rollback-{request.param}") as p:
        yield p


@pytest.fixture(scope="module")
def package(pendrel_pack, stub, work):
    packager = Packager(pendrel_pack, stub, work)
    return lambda files, settings, lists, **more: packager(files, settings, lists, on=stub, **more)


def tree(folder):
    """Every file below `folder`: relative path -> (content, mtime, mode);
    every folder: relative path -> None."""
    found = {}
    for here, dirs, names in os.walk(folder):
        rel = os.path.relpath(here, folder)
        for d in dirs:
            found[os.path.normpath(os.path.join(rel, d))] = None
        for n in names:
            path = os.path.join(here, n)
            with open(path, "rb") as f:
                st = os.stat(path)
                # The write bit is the read-only attribute; Wine may set
                # the other mode bits as it likes.
                found[os.path.normpath(os.path.join(rel, n))] = (f.read(), int(st.st_mtime),
                                                                 bool(st.st_mode & stat.S_IWUSR))
    return found


def older_installation(px, folder):
    """An older version in `folder` (Linux path): two files of its own, one
    read-only, and a file of its own that the new version does not touch."""
    os.makedirs(os.path.join(folder, "bin"), exist_ok=True)
    for name, content in (("app.exe", b"old app"), (os.path.join("bin", "core.dll"), b"old core"),
                          ("notes.txt", b"the user's notes")):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.chmod(path, 0o644)
        with open(path, "wb") as f:
            f.write(content)
        os.utime(path, (OLD, OLD))
    os.chmod(os.path.join(folder, "bin", "core.dll"), 0o444)


FILES = {"app.exe": "new app", "bin\\core.dll": "new core", "bin\\extra.dll": "extra",
         "data\\one.txt": "one", "late.txt": "late"}


def rows(folder, stop_half_way=True):
    listed = [row("\\app.exe", f"{folder}\\app.exe"),
              row("\\bin\\core.dll", f"{folder}\\bin\\core.dll"),
              row("\\bin\\extra.dll", f"{folder}\\bin\\extra.dll", shared=True),
              {"folder": f"{folder}\\logs"},
              row("\\data\\one.txt", f"{folder}\\data\\one.txt")]
    # A row without a destination ends the loop as failed (the builder
    # refuses one: given as raw text).
    if stop_half_way:
        listed.append("\\late.txt;;0;0;0;;;;;0")
    listed.append(row("\\late.txt", f"{folder}\\late.txt"))
    return listed


def run_logged(px, exe, log):
    result = px.wine([exe, "-log", log], timeout=120)
    return result.returncode, log_lines(px, log)


@pytest.mark.parametrize("older", [False, True], ids=["fresh", "over-older"])
def test_failure_half_way_puts_the_machine_back(px, package, tmp_path, older):
    name = f"rb-fail-{'older' if older else 'fresh'}"
    folder, host = f"C:\\{name}", px.drive_c(name)
    if older:
        older_installation(px, host)
    windows_dll = f"{folder}\\bin\\extra.dll"
    before, files_before = snapshot(px, str(tmp_path)), tree(host)
    exe = package(FILES, {"destination_folder": folder, "silent_install": 1, "replace_mode": 0,
                          "overwrite_read_only": 1},
                  {"file_list": rows("<InstallFolder>")})
    code, lines = run_logged(px, exe, f"C:\\{name}.log")
    os.remove(px.drive_c(f"{name}.log"))
    assert code == FAILED, lines
    assert "step rollback: done: the system is as it was" in lines, lines
    if older:
        assert "  put back C:\\" + name + "\\app.exe" in lines, lines
    assert tree(host) == files_before
    assert shared_count(px, windows_dll) is None
    assert_same(before, snapshot(px, str(tmp_path)))


@pytest.mark.parametrize("older", [False, True], ids=["fresh", "over-older"])
def test_cabinet_damaged_in_its_second_half(px, robot_exe, pendrel_pack, stub, tmp_path, older):
    """The extraction writes the new files straight to their destinations;
    a cabinet whose second half is damaged is found when the first files
    are in place: the run fails and puts them back (over a fresh machine,
    no install folder stays)."""
    import bench_install
    name = f"rb-damaged-{'older' if older else 'fresh'}"
    folder, host = f"C:\\{name}", px.drive_c(name)
    if older:
        older_installation(px, host)
    files_before = tree(host)
    files = {f"part{i:02}.txt": f"line {i} of a text that compresses\r\n" * 300 for i in range(24)} | FILES
    listed = [row(f"\\{n}", f"<InstallFolder>\\{n}") for n in files]
    settings = {"destination_folder": folder, "silent_install": 1, "replace_mode": 0, "overwrite_read_only": 1}
    packager = Packager(pendrel_pack, stub, str(tmp_path))
    whole = packager(files, settings, {"file_list": listed})
    cab = str(tmp_path / "damaged.cab")
    bench_install.cabinet_of(whole, cab)
    with open(cab, "r+b") as f:
        size = f.seek(0, 2)
        f.seek(size * 6 // 10)
        f.write(b"\xff" * (size // 4))
    exe = packager(files, settings, {"file_list": listed},
                   payload_options={"pieces": [{"number": 1, "data": {"file": cab}}]})
    log = f"C:\\{name}.log"
    # The reader's error, then the phase's own (shown in a silent run too).
    run_with_robot(px, robot_exe, [px.windows_path(exe), "-log", log], """
        wait-window "E16 Internal" 30000
        press OK
        wait-window "E16 Internal" 30000
        press OK
        exit-code 1603 60000
        """, timeout=180).check()
    lines = log_lines(px, log)
    os.remove(px.drive_c(f"{name}.log"))
    assert "step extraction: failed" in lines, lines
    assert "step rollback: done: the system is as it was" in lines, lines
    assert f"withdrawn C:\\{name}\\part00.txt (written by the extraction for a row not reached): done" in lines, lines
    if older:
        assert tree(host) == files_before
    else:
        assert not os.path.exists(host), sorted(os.listdir(host))


def test_keep_files_on_cancel_keeps_what_was_installed(px, package):
    name = "rb-keep"
    folder, host = f"C:\\{name}", px.drive_c(name)
    older_installation(px, host)
    exe = package(FILES, {"destination_folder": folder, "silent_install": 1, "replace_mode": 0,
                          "keep_files_on_cancel": 1},
                  {"file_list": rows("<InstallFolder>")})
    code, lines = run_logged(px, exe, f"C:\\{name}.log")
    assert code == FAILED, lines
    assert not [line for line in lines if "rollback" in line], lines
    got = tree(host)
    assert got["app.exe"][0] == b"new app" and got[os.path.join("data", "one.txt")][0] == b"one"
    assert "late.txt" not in got
    assert not [n for n in got if "~pk" in n], sorted(got)


def test_completed_run_leaves_nothing_aside(px, package):
    name = "rb-done"
    folder, host = f"C:\\{name}", px.drive_c(name)
    older_installation(px, host)
    exe = package(FILES, {"destination_folder": folder, "silent_install": 1, "replace_mode": 0,
                          "overwrite_read_only": 1},
                  {"file_list": rows("<InstallFolder>", stop_half_way=False)})
    code, lines = run_logged(px, exe, f"C:\\{name}.log")
    assert code == 1, lines
    got = tree(host)
    assert sorted(n for n, v in got.items() if v is not None) == sorted(
        ["app.exe", os.path.join("bin", "core.dll"), os.path.join("bin", "extra.dll"),
         os.path.join("data", "one.txt"), "late.txt", "notes.txt"])
    assert got["app.exe"][0] == b"new app" and got[os.path.join("bin", "core.dll")][0] == b"new core"


MANY = 2000  # files: an installation that lasts long enough to be cancelled


@pytest.fixture(scope="module")
def many_payload(work):
    folder = os.path.join(work, "many")
    os.makedirs(folder)
    for i in range(MANY):
        with open(os.path.join(folder, f"f{i:04}.txt"), "w") as f:
            f.write(f"file {i}\n" * 40)
    with open(os.path.join(folder, "asked.txt"), "w") as f:
        f.write("asked\n")
    os.utime(os.path.join(folder, "asked.txt"), (OLD, OLD))
    return folder


def many_files(pendrel_pack, stub, work, name, folder, asked=None):
    """MANY files into `folder`; with `asked`, the row half-way installs
    asked.txt there (a newer file already there: the question comes)."""
    import packages
    desc = description([WELCOME, PROGRESS, COMPLETE], destination_folder=folder, replace_mode=4)
    desc["payload"] = {"folder": "many", "compression": "mszip", "cabinet_name": "many1.cab"}
    listed = [{"source": f"\\f{i:04}.txt", "destination": f"<InstallFolder>\\f{i:04}.txt"} for i in range(MANY)]
    if asked is not None:
        listed.insert(MANY // 2, {"source": "\\asked.txt", "destination": asked})
    desc["lists"]["file_list"] = listed
    desc["messages"]["file_newer_exists"] = {"title": "Newer there", "text": "%s is newer."}
    desc["strings"].update({"caption_ok": "&OK", "caption_cancel": "&Cancel", "caption_yes_to_all": "Yes To &All"})
    return packages.pack(pendrel_pack, desc, stub, work, name=name)


def older_many(host):
    os.makedirs(host)
    for i in range(MANY):
        path = os.path.join(host, f"f{i:04}.txt")
        with open(path, "w") as f:
            f.write(f"old {i}\n")
        os.utime(path, (OLD, OLD))


@pytest.mark.parametrize("older", [False, True], ids=["fresh", "over-older"])
def test_cancel_half_way_through_the_files(px, robot_exe, pendrel_pack, stub, work, many_payload, older):
    """Cancel at the question of the file half-way through the rows: every
    file comes back as it was (an older installation whole, with its
    times), and over a fresh machine no install folder stays."""
    name = f"rb-half-{'older' if older else 'fresh'}"
    host, asked = px.drive_c(name), px.drive_c(name + "-asked", "asked.txt")
    if older:
        older_many(host)
    os.makedirs(os.path.dirname(asked))
    with open(asked, "w") as f:
        f.write("newer\n")
    os.utime(asked, (NEWER, NEWER))
    before, asked_before = tree(host), tree(os.path.dirname(asked))
    exe = many_files(pendrel_pack, stub, work, name, f"C:\\{name}", asked=f"C:\\{name}-asked\\asked.txt")
    log = f"C:\\{name}.log"
    run = run_with_robot(px, robot_exe, [px.windows_path(exe), "-log", log], f"""
        wait-window Welcome 20000
        sheet-button next
        wait-window "Newer there" 60000
        press "&Cancel"
        {LAST_MESSAGE}
        {shot(px, work, name + "-" + px.arch)}
        press OK
        exit-code 1602 60000
        """, timeout=180)
    run.check()
    lines = log_lines(px, log)
    copied = sum(1 for line in lines if line in ("  copied", "  replaced"))
    assert copied == MANY // 2, (copied, lines[-40:])
    assert "step rollback: done: the system is as it was" in lines, lines[-40:]
    assert tree(os.path.dirname(asked)) == asked_before
    if older:
        assert tree(host) == before
    else:
        assert not os.path.exists(host), sorted(os.listdir(host))


def test_cancel_on_the_progress_page_over_a_fresh_machine(px, robot_exe, pendrel_pack, stub, work, many_payload):
    """Cancel pressed while the files come (during the extraction or the
    rows, as the timing falls): no install folder stays."""
    name = "rb-cancel"
    exe = many_files(pendrel_pack, stub, work, name, f"C:\\{name}")
    log = f"C:\\{name}.log"
    run = run_with_robot(px, robot_exe, [px.windows_path(exe), "-log", log], f"""
        wait-window Welcome 20000
        sheet-button next
        wait-page 1
        sheet-button cancel
        wait-window {q(CONFIRM)} 10000
        press "&Yes"
        {LAST_MESSAGE}
        press OK
        exit-code 1602 60000
        """, timeout=180)
    run.check()
    lines = log_lines(px, log)
    assert "step rollback: done: the system is as it was" in lines, lines[-40:]
    assert not os.path.exists(px.drive_c(name)), sorted(os.listdir(px.drive_c(name)))


@pytest.mark.parametrize("older", [True, False], ids=["over-older", "fresh"])
@pytest.mark.parametrize("silent", [True, False], ids=["silent", "answered"])
def test_file_that_does_not_fit(px, package, robot_exe, silent, older):
    """A 300 KB drive and two files of 200,000 bytes, over an older
    installation or onto an empty folder (where the files are written
    straight to the drive, the second one failing half-way): silently, the
    run fails (1603) and the drive is as it was; where a person answered OK
    (go on without it), the run completes and the log names the file."""
    try:
        drive_cm = px.small_drive("d", 300)
        drive = drive_cm.__enter__()
    except winerig.SmallDriveUnavailable as e:
        pytest.skip(f"no small file system can be mounted here: {e}")
    try:
        os.makedirs(os.path.join(drive, "app"))
        for name in ("one.bin", "two.bin") if older else ():
            with open(os.path.join(drive, "app", name), "wb") as f:
                f.write(b"old " + name.encode())
            os.utime(os.path.join(drive, "app", name), (OLD, OLD))
        before = tree(drive)
        exe = package({"one.bin": os.urandom(200_000), "two.bin": os.urandom(200_000)},
                      {"replace_mode": 0, "silent_install": 1 if silent else 0},
                      {"file_list": [row("\\one.bin", "D:\\app\\one.bin"), row("\\two.bin", "D:\\app\\two.bin")]})
        log = "C:\\rb-full.log"
        if silent:
            code = px.wine([exe, "-log", log], timeout=120).returncode
        else:
            r = run_with_robot(px, robot_exe, [px.windows_path(exe), "-log", log], """
                wait-window "E11 Copy" 30000
                press &OK
                exit-code 1 30000
                """)
            r.check()
            code = 1
        lines = log_lines(px, log)
        if silent:
            assert code == FAILED, lines
            assert "step rollback: done: the system is as it was" in lines, lines
            assert tree(drive) == before
        else:
            assert "  not installed (the answer was to go on without it): D:\\app\\two.bin" in lines, lines
            got = tree(drive)
            assert got.get(os.path.join("app", "two.bin")) == before.get(os.path.join("app", "two.bin"))
            assert len(got[os.path.join("app", "one.bin")][0]) == 200_000
            assert not [n for n in got if "~p" in n], sorted(got)
    finally:
        drive_cm.__exit__(None, None, None)


def kill_once_files_are_kept_aside(px, exe, host):
    """Starts `exe` and ends it from outside as soon as its list of files
    kept aside appears in `host` (or after a minute); the list's path."""
    journal = os.path.join(host, "~pdaside.lst")
    proc = px.start([exe])
    deadline = time.monotonic() + 60
    while not os.path.exists(journal) and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.005)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait(timeout=30)
    return journal


def test_killed_run_then_run_again_leaves_nothing_aside(px, package):
    """A run ended from outside while it replaces an older installation's
    files leaves files aside and their list; the next run of the package
    completes and deletes them."""
    name = "rb-kill"
    folder, host = f"C:\\{name}", px.drive_c(name)
    os.makedirs(host)
    count = 600
    for i in range(count):
        with open(os.path.join(host, f"f{i:04}.txt"), "w") as f:
            f.write(f"old {i}\n")
    exe = package({f"f{i:04}.txt": f"new {i}\n" * 50 for i in range(count)},
                  {"destination_folder": folder, "silent_install": 1, "replace_mode": 0},
                  {"file_list": [row(f"\\f{i:04}.txt", f"<InstallFolder>\\f{i:04}.txt") for i in range(count)]})
    kill_once_files_are_kept_aside(px, exe, host)
    left = [n for n in os.listdir(host) if n.lower().startswith("~pk")]
    if not left:
        pytest.skip("the run ended before it was killed")
    code, lines = run_logged(px, exe, f"C:\\{name}.log")
    assert code == 1, lines
    assert any(line.startswith("files an earlier run left aside") for line in lines), lines
    names = sorted(os.listdir(host))
    assert names == [f"f{i:04}.txt" for i in range(count)], [n for n in names if not n.startswith("f")]
    for i in (0, count // 2, count - 1):
        with open(os.path.join(host, f"f{i:04}.txt")) as f:
            assert f.read() == f"new {i}\n" * 50


# ---- The post-install actions, a damaged cabinet, the uninstaller after a kill ----

def actions_product(work, name, folder, files, version, wizard=False, slow_server=None):
    """A product with every kind of post-install action and its uninstaller
    registered in Add/Remove Programs: the Path, a group shortcut and a
    desktop shortcut, INI entries (one over an existing entry), a service,
    registry values (one over an existing value); with `wizard`, the pages
    Welcome, Setup Progress and Setup Complete, else
    silent; `slow_server` (a program) is registered as a COM server, which
    keeps the actions waiting until its window is closed."""
    import packages
    payload = os.path.join(work, f"{name}-{version}-payload")
    for rel, data in dict(files, **({"slow.exe": slow_server} if slow_server else {})).items():
        path = os.path.join(payload, *rel.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(data, str) and os.path.isfile(data):
            with open(data, "rb") as f:
                data = f.read()
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.utime(path, (NEW, NEW))
    lists = {
        "file_list": {"destination": "<InstallFolder>"},
        "path_folders": ["<InstallFolder>\\bin"],
        "group_shortcuts": [{"label": "", "target": "<InstallFolder>\\app.exe", "name": name,
                             "show_command": "normal"}],
        "desktop_shortcuts": [{"target": "<InstallFolder>\\app.exe", "name": name}],
        "ini_entries": [{"section": "Settings", "keys": {"Folder": "<InstallFolder>", "Version": version}},
                        {"section": "User", "keys": {"Name": "installer"}}],
        "service_files": [{"source": "\\app.exe", "service_name": name.replace(" ", "") + "Svc",
                           "display_name": name}],
        "registry": [{"key": f"HKCU\\Software\\{name}", "values": [{"name": "Version", "data": version},
                                                                   {"name": "Theme", "data": "green"}]},
                     {"key": f"HKLM\\Software\\{name}\\Deep", "name": "Installed", "data": version}],
    }
    if slow_server:
        lists["com_server_files"] = [{"source": "\\slow.exe", "is_64bit": False}]
    desc = {
        "settings": {"destination_folder": folder, "replace_mode": 0, "overwrite_read_only": 1,
                     "payload_source": "resources", "ini_file_path": f"C:\\{name} Data\\settings.ini"},
        "strings": {"product_name": name, "product_version": version, "caption_yes": "&Yes", "caption_no": "&No",
                    "caption_ok": "&OK", "caption_cancel": "&Cancel", "caption_finish": "&Done"},
        "messages": {"confirm_exit": {"title": CONFIRM, "text": "%s is not set up yet. Exit?"}},
        "uninstaller": {"path": "<InstallFolder>\\uninst.exe", "registration": {"key_name": name}},
        "lists": lists,
        "payload": {"folder": payload, "compression": "mszip"},
    }
    if wizard:
        desc["settings"].update({"background_mode": 2, "wizard_style": 2})
        desc["pages"] = [WELCOME, PROGRESS, COMPLETE]
    else:
        desc["settings"]["silent_install"] = 1
    return packages.pack(packages.pendrel_pack(os.environ["PENDREL_NATIVE_DIR"]), desc, os.environ["PENDREL_STUB"],
                         os.path.join(work, f"{name}-{version}"), name="setup")


def user_data(px, name):
    """A value and an INI file of the user's that the product's actions
    write over."""
    px.wine(["reg", "add", f"HKCU\\Software\\{name}", "/v", "Theme", "/d", "blue", "/f"], check=True)
    os.makedirs(px.drive_c(f"{name} Data"), exist_ok=True)
    with open(px.drive_c(f"{name} Data", "settings.ini"), "wb") as f:
        f.write(b"[User]\r\nName=me\r\n")
    os.utime(px.drive_c(f"{name} Data", "settings.ini"), (OLD, OLD))


def sysinfo_exe():
    return os.path.join(os.environ["PENDREL_WINDOWS_DIR"], "tests", "wine", "rig-sysinfo.exe")


@pytest.mark.parametrize("older", [False, True], ids=["fresh", "over-older"])
def test_cancel_during_the_post_install_actions(px, robot_exe, work, tmp_path, older):
    """Cancel while the actions wait for a COM server program: the Path,
    shortcuts, uninstaller files, INI entries, service, registry values and
    Add/Remove Programs entry written so far and after are undone; the
    files and the exported registry are as before, and over an older
    installation its program still starts, its files with their old
    content and times."""
    name = f"Actions {'Older' if older else 'Fresh'} {px.arch}"
    folder = f"C:\\rb-actions-{'older' if older else 'fresh'}"
    host = px.drive_c(folder[3:])
    user_data(px, name)
    if older:
        v1 = actions_product(work, name, folder, {"app.exe": sysinfo_exe(), "bin\\core.dll": "old core"}, "1.0")
        assert px.wine([v1], timeout=180).returncode == 1
        assert os.path.isfile(os.path.join(host, "uninst.exe"))
    before, files_before = snapshot(px, str(tmp_path)), tree(host) if older else None
    ini_before = tree(px.drive_c(f"{name} Data"))
    theme_before = px.reg_query(f"HKCU\\Software\\{name}", "Theme").stdout
    assert ("green" if older else "blue") in theme_before
    v2 = actions_product(work, name, folder, {"app.exe": "new app", "bin\\core.dll": "new core",
                                              "bin\\new.dll": "new"}, "2.0", wizard=True,
                         slow_server=os.path.join(os.environ["PENDREL_WINDOWS_DIR"], "tests", "hosts",
                                                  "slow_server.exe"))
    log = f"C:\\rb-actions-{px.arch}-{older}.log"
    run = run_with_robot(px, robot_exe, [px.windows_path(v2), "-log", log], f"""
        wait-window Welcome 20000
        sheet-button next
        wait-window "Slow Server" 60000
        wait-window "Setup Progress" 5000
        sheet-button cancel
        wait-window {q(CONFIRM)} 10000
        press "&Yes"
        wait-window "Slow Server" 5000
        close
        wait-window {q(name)} 60000
        expect-text 65535 {q(UNDONE)}
        wait-painted
        {shot(px, work, f"rollback-actions-{px.arch}")}
        press OK
        exit-code 1602 60000
        """, timeout=240)
    lines = log_lines(px, log)
    os.remove(c_path(px, log))
    run.check()
    assert "step rollback: done: the system is as it was" in lines, lines[-60:]
    assert any(line.startswith("  not undone exactly: ") and "slow.exe ran to register itself" in line
               for line in lines), lines[-60:]
    assert_same(before, snapshot(px, str(tmp_path)))
    assert tree(px.drive_c(f"{name} Data")) == ini_before
    assert px.reg_query(f"HKCU\\Software\\{name}", "Theme").stdout == theme_before
    if older:
        assert tree(host) == files_before
        result = px.wine([os.path.join(host, "app.exe")], timeout=60)
        assert result.returncode == 0 and "platform=" in result.stdout, result
    else:
        assert not os.path.exists(host), sorted(os.listdir(host))


def damaged_in_its_second_half(exe, file_count):
    """The payload cabinet (the cabinet header in the program that holds
    `file_count` files) with a byte three quarters in flipped."""
    with open(exe, "rb") as f:
        data = bytearray(f.read())
    found = []
    at = data.find(b"MSCF")
    while at >= 0:
        size = int.from_bytes(data[at + 8:at + 12], "little")
        if (data[at + 4:at + 8] == bytes(4) and data[at + 24:at + 26] == b"\x03\x01"
                and int.from_bytes(data[at + 28:at + 30], "little") == file_count and at + size <= len(data)):
            found.append((at, size))
        at = data.find(b"MSCF", at + 4)
    assert len(found) == 1, found
    start, size = found[0]
    # One byte: the blocks' checksum is an XOR of words, which equal flips
    # of whole words would cancel.
    data[start + size * 3 // 4] ^= 0x5A
    with open(exe, "wb") as f:
        f.write(data)


@pytest.mark.parametrize("older", [False, True], ids=["fresh", "over-older"])
def test_cabinet_damaged_in_its_second_half(px, package, tmp_path, older):
    """A quiet run whose payload cabinet is damaged three quarters in: it
    fails (1603) and the machine is as before (an older installation whole,
    with its old content and times)."""
    name = f"rb-damaged-{'older' if older else 'fresh'}"
    folder, host = f"C:\\{name}", px.drive_c(name)
    if older:
        older_installation(px, host)
    files = {f"part{i}.bin": os.urandom(40_000) for i in range(8)}
    files.update({"app.exe": "new app", "bin\\core.dll": "new core"})
    exe = package(files, {"destination_folder": folder, "replace_mode": 0, "overwrite_read_only": 1},
                  {"file_list": [row(f"\\{n}", f"<InstallFolder>\\{n}") for n in files]})
    damaged_in_its_second_half(exe, len(files))
    before, files_before = snapshot(px, str(tmp_path)), tree(host)
    log = f"C:\\{name}.log"
    code = px.wine([exe, "/S", "-log", log], timeout=120).returncode
    lines = log_lines(px, log)
    os.remove(px.drive_c(f"{name}.log"))
    assert code == FAILED, lines
    assert tree(host) == files_before
    assert_same(before, snapshot(px, str(tmp_path)))


def test_run_without_the_wizard_tells_it_rolled_back(px, package, robot_exe, work):
    """A run that asks questions but shows no pages, failing half-way over
    an older installation: rolled back, and the last message says so under
    the product's name."""
    name = "rb-nowizard"
    folder, host = f"C:\\{name}", px.drive_c(name)
    older_installation(px, host)
    files_before = tree(host)
    exe = package(FILES, {"destination_folder": folder, "replace_mode": 0, "overwrite_read_only": 1},
                  {"file_list": rows("<InstallFolder>")})
    log = f"C:\\{name}.log"
    run = run_with_robot(px, robot_exe, [px.windows_path(exe), "-log", log], f"""
        wait-window "Pendrel Test" 30000
        expect-text 65535 {q(UNDONE)}
        press OK
        exit-code 1603 30000
        """)
    run.check()
    lines = log_lines(px, log)
    assert "step rollback: done: the system is as it was" in lines, lines
    assert tree(host) == files_before


def system_file(px, name, view64):
    """The Linux path of C:\\Windows\\System32\\NAME as a 32-bit program sees
    it with redirection on (view 0) or off (view 1)."""
    folder = "syswow64" if px.arch == "win64" and not view64 else "system32"
    return px.drive_c("windows", folder, name)


def test_files_left_aside_come_back_in_their_view(px, package, tmp_path):
    """A list of files kept aside that a killed run left, naming files in
    the system folder in the 32-bit and the 64-bit view, each with its
    destination gone: the next run puts each back in its own view (the
    64-bit system folder is another folder in the 64-bit prefix)."""
    name = "rb-view"
    folder, host = f"C:\\{name}", px.drive_c(name)
    os.makedirs(host)
    lines = []
    for view64 in (0, 1):
        dll = f"rbview{view64}.dll"
        aside = system_file(px, f"~pk{view64 + 1}.tmp", view64)
        with open(aside, "wb") as f:
            f.write(b"kept aside in view %d" % view64)
        lines.append(f"{view64}\tC:\\windows\\system32\\{dll}\tC:\\windows\\system32\\~pk{view64 + 1}.tmp")
    with open(os.path.join(host, "~pdaside.lst"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    exe = package({"app.exe": "app"}, {"destination_folder": folder, "silent_install": 1},
                  {"file_list": [row("\\app.exe", f"{folder}\\app.exe")]})
    code, log = run_logged(px, exe, f"C:\\{name}.log")
    assert code == 1, log
    for view64 in (0, 1):
        with open(system_file(px, f"rbview{view64}.dll", view64), "rb") as f:
            assert f.read() == b"kept aside in view %d" % view64
        os.remove(system_file(px, f"rbview{view64}.dll", view64))
        assert not os.path.exists(system_file(px, f"~pk{view64 + 1}.tmp", view64))
    assert sorted(os.listdir(host)) == ["app.exe"]


def test_killed_upgrade_then_the_uninstaller_leaves_nothing(px, package):
    """An upgrade ended from outside while it replaces the older version's
    files, then the older version's uninstaller: it settles what the run
    left aside first, then removes the product, so nothing stays."""
    from test_uninstall import wait_for_self_removal
    name = "rb-kill-uninstall"
    folder, host = f"C:\\{name}", px.drive_c(name)
    count = 600
    listed = {"file_list": [row(f"\\f{i:04}.txt", f"<InstallFolder>\\f{i:04}.txt") for i in range(count)]}
    extra = {"uninstaller": {"path": "<InstallFolder>\\uninst.exe", "registration": {"key_name": name}}}
    settings = {"destination_folder": folder, "silent_install": 1, "replace_mode": 0}
    older = package({f"f{i:04}.txt": f"old {i}\n" for i in range(count)}, settings, listed,
                    strings={"product_name": name, "product_version": "1.0"}, extra=extra)
    code, lines = run_logged(px, older, f"C:\\{name}-1.log")
    assert code == 1, lines
    newer = package({f"f{i:04}.txt": f"new {i}\n" * 50 for i in range(count)}, settings, listed,
                    strings={"product_name": name, "product_version": "2.0"}, extra=extra)
    journal = kill_once_files_are_kept_aside(px, newer, host)
    # The list is there while files are kept aside (the run deletes it at its
    # end).
    if not os.path.exists(journal):
        pytest.skip("the run ended before it was killed")
    log = f"C:\\{name}-u.log"
    result = px.wine([os.path.join(host, "uninst.exe"), "/S", "-log", log], timeout=180)
    with open(c_path(px, log), encoding="latin-1") as f:
        text = f.read()
    os.remove(c_path(px, log))
    assert result.returncode == 0, text
    assert "files an earlier run left aside" in text, text
    wait_for_self_removal(px, text)
    assert not os.path.exists(host), sorted(os.listdir(host))[:20]
