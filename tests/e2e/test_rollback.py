"""A cancelled or failed install puts the machine back as it was: the files
it created go, the files it replaced come back with their old content,
times and attributes (kept aside beside them while the run lasts), the
folders it made and the shared counts it raised are taken back; a run that
completes leaves nothing aside. The package setting keep_files_on_cancel
keeps the older behaviour (what was installed so far stays). In the 32-bit
and the 64-bit prefix; one prefix per architecture for the module, each
case in folders of its own."""

import os
import re
import stat

import pytest

import winerig
from robot import q, run_with_robot
from test_install import NEW, NEWER, OLD, Packager, row
from test_run_end import log_lines
from test_uninstall import SHARED_KEY, assert_same, snapshot, shared_count
from test_wizard import CONFIRM, PROGRESS, COMPLETE, WELCOME, description, shot

# The last message of a rolled-back wizard (under the package's title of
# message 0).
UNDONE = "Setup has undone its changes: your computer is as it was before setup started."
LAST_MESSAGE = f"""
        wait-window {q(CONFIRM)} 60000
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
    return lambda files, settings, lists: packager(files, settings, lists, on=stub)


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


def test_killed_run_then_run_again_leaves_nothing_aside(px, package):
    """A run ended from outside while it replaces an older installation's
    files leaves files aside and their list; the next run of the package
    completes and deletes them."""
    import signal
    import time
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
    journal = os.path.join(host, "~pdaside.lst")
    proc = px.start([exe])
    deadline = time.monotonic() + 60
    while not os.path.exists(journal) and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.005)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait(timeout=30)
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
