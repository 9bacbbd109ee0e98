"""How a run ends, as a script sees it: the stub's exit code and the run log
of "-log FILE", read back under Wine. A silent install that succeeds, one
that stops before its first file, one cancelled through the robot, one whose
rows are partly skipped, one that leaves files for a restart; a log path
that cannot be written; the log beside the continuation run's "-s ".
Wine hands Linux only the low 8 bits of an exit code, so the codes are read
by the exit_code host (or the robot's exit-code step) inside the prefix."""

import os
import re
import tempfile

import pytest

from robot import run_with_robot
from test_install import OLD, Packager, c_path, put, read, row, wait_until_held

LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d\d\d (.*)$")


@pytest.fixture(scope="module")
def p32(module_prefix32):
    return module_prefix32


@pytest.fixture(scope="module")
def package(pendrel_pack, stub, work):
    """package(files, settings, lists, strings=None) -> the packed stub."""
    packager = Packager(pendrel_pack, stub, work)
    return lambda files, settings, lists, strings=None: packager(files, settings, lists, strings, on=stub)


@pytest.fixture(scope="module")
def exit_code_exe(built_host):
    return built_host("exit_code.exe")


def run(prefix, exit_code_exe, exe, *args):
    """Runs the package (no window is expected) and returns its exit code."""
    result = prefix.wine([exit_code_exe, prefix.windows_path(exe)] + list(args), timeout=120)
    m = re.search(r"exit_code=(\d+)", result.stdout)
    assert m, result.stdout + result.stderr
    return int(m.group(1))


def log_lines(prefix, windows):
    """The log's lines without their times; every line has its time."""
    with open(c_path(prefix, windows), "rb") as f:
        text = f.read().decode("cp1252")
    assert text.endswith("\r\n"), text[-200:]
    lines = text[:-2].split("\r\n")
    bare = []
    for line in lines:
        m = LINE.match(line)
        assert m, f"not a log line: {line!r}"
        bare.append(m.group(1))
    return bare


def assert_in_order(lines, expected):
    """Each expected line (a text, or a compiled pattern) appears in this
    order."""
    at = 0
    for want in expected:
        for i in range(at, len(lines)):
            if (want.fullmatch(lines[i]) if isinstance(want, re.Pattern) else lines[i] == want):
                at = i + 1
                break
        else:
            raise AssertionError(f"not found after line {at}: {want!r}\n" + "\n".join(lines))


def test_silent_install_that_succeeds(p32, package, exit_code_exe):
    folder = "C:\\rl-ok"
    exe = package({"app.txt": "app", "docs\\readme.txt": "readme", "svc.exe": "svc"},
                {"destination_folder": folder, "silent_install": 1},
                {"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt"),
                               row("\\docs\\readme.txt", "<InstallFolder>\\docs\\readme.txt"),
                               row("\\svc.exe", "<InstallFolder>\\svc.exe"),
                               {"folder": "<InstallFolder>\\logs"}],
                 "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelRunLog", "name": "Folder",
                               "data": "<InstallFolder>"}],
                 "desktop_shortcuts": [{"label": "l", "target": "<InstallFolder>\\app.txt",
                                        "name": "Run Log App"}],
                 "service_files": [{"source": "\\svc.exe", "service_name": "PdLogSvc",
                                    "display_name": "Pd Log", "account": ".\\pdlog",
                                    "password": "Secret-Pw-123"}]},
                # Package texts are data in the log, never a format.
                strings={"product_name": "Run %s %n %x Log"})
    assert run(p32, exit_code_exe, exe, "-log", "C:\\rl-ok.log") == 1
    lines = log_lines(p32, "C:\\rl-ok.log")
    assert_in_order(lines, [
        "setup started: -log C:\\rl-ok.log",
        "step setup data: start", "step setup data: done",
        re.compile(r"product Run %s %n %x Log; os_index=\d+ admin=1 wow64=0"),
        re.compile(r"silent=1 pages=0 wizard_style=\d+ component_menu=0 payload_source=0 replace_mode=\d+"),
        "step payload join: start", "step payload join: done",
        "step install files: start", "install folder C:\\rl-ok", "step extraction: start", "step extraction: done",
        "file \\app.txt -> C:\\rl-ok\\app.txt", "  copied",
        "file \\docs\\readme.txt -> C:\\rl-ok\\docs\\readme.txt", "  copied",
        "file \\svc.exe -> C:\\rl-ok\\svc.exe", "  copied",
        "folder C:\\rl-ok\\logs: made",
        "step install files: done",
        "step post-install actions: start",
        re.compile(r"shortcut Run Log App \(C:\\users\\.*\\Desktop\\Run Log App\.lnk\) -> "
                   r"<InstallFolder>\\app\.txt: made"),
        re.compile(r"service PdLogSvc: (created|not created)"),
        "registry HKEY_LOCAL_MACHINE\\Software\\PendrelRunLog \"Folder\": written",
        "step post-install actions: done",
        "step clean-up: start", "step clean-up: done",
    ])
    assert lines[-1] == "exit code 1"
    assert not any("Secret-Pw-123" in line for line in lines)
    # What the log claims happened.
    assert read(p32, folder + "\\app.txt") == b"app"
    assert read(p32, folder + "\\docs\\readme.txt") == b"readme"
    assert os.path.isdir(c_path(p32, folder + "\\logs"))
    query = p32.reg_query("HKLM\\Software\\PendrelRunLog", "Folder")
    assert query.returncode == 0 and folder.lower() in query.stdout.lower(), query.stdout


def test_silent_install_that_stops_before_its_first_file(p32, package, exit_code_exe):
    folder = "C:\\rl-stop"
    exe = package({"a.txt": "a", "b.txt": "b"}, {"destination_folder": folder, "silent_install": 1},
                # The builder refuses a row without a destination: given as raw text.
                {"file_list": ["\\a.txt;;0;0;0;;;;;0", row("\\b.txt", "<InstallFolder>\\b.txt")],
                 "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelRunLogStop", "name": "X",
                               "data": "x"}]})
    assert run(p32, exit_code_exe, exe, "-log", "C:\\rl-stop.log") == 1603
    lines = log_lines(p32, "C:\\rl-stop.log")
    assert_in_order(lines, ["step install files: start", "file \\a.txt: no destination: stop",
                            "step install files: failed", "step clean-up: done"])
    assert lines[-1] == "exit code 1603"
    # Nothing after the stop is claimed, nor done.
    assert not [line for line in lines if line.startswith(("  copied", "file \\b.txt", "registry", "step post"))]
    assert read(p32, folder + "\\b.txt") is None
    assert p32.reg_query("HKLM\\Software\\PendrelRunLogStop", "X").returncode != 0


def test_install_cancelled_at_a_question(p32, package, robot_exe):
    folder = "C:\\rl-cancel"
    put(p32, folder + "\\asked.txt", "old", OLD)
    # What a cancel leaves in the older behaviour, which the package keeps.
    exe = package({"first.txt": "first", "asked.txt": "new", "after.txt": "after"},
                {"destination_folder": folder, "replace_mode": 3, "keep_files_on_cancel": 1},
                {"file_list": [row("\\first.txt", "<InstallFolder>\\first.txt"),
                               row("\\asked.txt", "<InstallFolder>\\asked.txt"),
                               row("\\after.txt", "<InstallFolder>\\after.txt")]})
    r = run_with_robot(p32, robot_exe, [exe, "-log", "C:\\rl-cancel.log"], """
        wait-window "Q1 Exists" 30000
        expect-text 11021 "C:\\rl-cancel\\asked.txt"
        press "&Cancel"
        exit-code 1602 30000
    """)
    r.check()
    lines = log_lines(p32, "C:\\rl-cancel.log")
    assert_in_order(lines, [
        "file \\first.txt -> C:\\rl-cancel\\first.txt", "  copied",
        "file \\asked.txt -> C:\\rl-cancel\\asked.txt",
        "message 1 shown: \"Q1 Exists\" \"Q1 Exists text\" C:\\rl-cancel\\asked.txt",
        "answer 2", "  cancelled",
        "step install files: cancelled",
    ])
    assert lines[-1] == "exit code 1602"
    assert not [line for line in lines if "after.txt" in line or line.startswith("step post")]
    assert read(p32, folder + "\\first.txt") == b"first"
    assert read(p32, folder + "\\asked.txt") == b"old"
    assert read(p32, folder + "\\after.txt") is None


def test_silent_install_with_rows_partly_skipped(p32, package, exit_code_exe):
    folder = "C:\\rl-skip"
    put(p32, folder + "\\kept.txt", "old", OLD)
    exe = package({"kept.txt": "new", "only64.txt": "64", "new.txt": "new"},
                {"destination_folder": folder, "silent_install": 1, "replace_mode": 3},
                {"file_list": [row("\\kept.txt", "<InstallFolder>\\kept.txt"),
                               row("\\only64.txt", "<InstallFolder>\\only64.txt", only_64bit=True),
                               row("\\new.txt", "<InstallFolder>\\new.txt")]})
    assert run(p32, exit_code_exe, exe, "-log", "C:\\rl-skip.log") == 1
    lines = log_lines(p32, "C:\\rl-skip.log")
    assert_in_order(lines, [
        "file \\kept.txt -> C:\\rl-skip\\kept.txt",
        "message 1 not shown (silent): \"Q1 Exists\" \"Q1 Exists text\" C:\\rl-skip\\kept.txt",
        "  kept (silent)",
        "file \\only64.txt: skipped (other Windows)",
        "file \\new.txt -> C:\\rl-skip\\new.txt", "  copied",
        "step install files: done",
    ])
    assert lines[-1] == "exit code 1"
    # One account per row, none of them twice.
    assert sum(line.startswith("file ") for line in lines) == 3
    assert read(p32, folder + "\\kept.txt") == b"old"
    assert read(p32, folder + "\\only64.txt") is None
    assert read(p32, folder + "\\new.txt") == b"new"


def test_install_that_leaves_files_for_a_restart(p32, package, robot_exe, hosts_dir, work):
    # "Restart later": the run is complete but for what waits for the restart.
    folder = "C:\\rl-restart"
    put(p32, folder + "\\locked.dll", "old", OLD)
    release = os.path.join(work, "release")
    out = tempfile.TemporaryFile("w+")
    holder = p32.start([os.path.join(hosts_dir, "hold_file.exe"), folder + "\\locked.dll",
                        p32.windows_path(release)], stdout=out)
    try:
        wait_until_held(out)
        exe = package({"locked.dll": "new", "free.txt": "free"},
                    {"destination_folder": folder, "replace_mode": 0},
                    {"file_list": [row("\\locked.dll", "<InstallFolder>\\locked.dll"),
                                   row("\\free.txt", "<InstallFolder>\\free.txt")],
                     "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelRunLogLater", "name": "X",
                                   "data": "x"}]})
        r = run_with_robot(p32, robot_exe, [exe, "-log", "C:\\rl-restart.log"], """
            wait-window "Q15 Restart" 60000
            select-radio 11096
            press "&OK"
            exit-code 3010 60000
        """, timeout=120)
        r.check()
    finally:
        with open(release, "w"):
            pass
        holder.wait(timeout=30)
        out.close()
    lines = log_lines(p32, "C:\\rl-restart.log")
    assert_in_order(lines, [
        "file \\locked.dll -> C:\\rl-restart\\locked.dll", "  deferred to the restart (in use)",
        "file \\free.txt -> C:\\rl-restart\\free.txt", "  copied",
        "step post-install actions: done; the rest waits for the restart",
    ])
    assert lines[-1] == "exit code 3010"
    # The registry list waits for the continuation run.
    assert not [line for line in lines if line.startswith("registry")]
    assert p32.reg_query("HKLM\\Software\\PendrelRunLogLater", "X").returncode != 0
    assert read(p32, folder + "\\locked.dll") == b"old"


def test_a_log_that_cannot_be_written_is_told_once_and_the_run_goes_on(p32, package, exit_code_exe, robot_exe):
    folder = "C:\\rl-nolog"
    lists = {"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt")]}
    silent = package({"app.txt": "app"}, {"destination_folder": folder, "silent_install": 1},
                   lists)
    assert run(p32, exit_code_exe, silent, "-log", "C:\\no-such-folder\\x.log") == 1
    assert read(p32, folder + "\\app.txt") == b"app"
    os.remove(c_path(p32, folder + "\\app.txt"))
    # With windows, a box says so once.
    shown = package({"app.txt": "app"}, {"destination_folder": folder}, lists)
    r = run_with_robot(p32, robot_exe, [shown, "-log", "C:\\no-such-folder\\x.log"], """
        wait-window "Setup" 30000
        expect-buttons "OK"
        read-text 65535
        press "OK"
        expect-no-window "Setup" 1500
        exit-code 1 30000
    """)
    r.check()
    assert "C:\\no-such-folder\\x.log" in r.robot_out, r.report()
    assert read(p32, folder + "\\app.txt") == b"app"
    assert not os.path.exists(c_path(p32, "C:\\no-such-folder"))


def test_log_beside_the_continuation_run(p32, exit_code_exe, stub):
    # The continuation run after a restart adds to the log of the run
    # before it; "-s " keeps its rule in the rest of the line (a quoted log
    # path may hold that text).
    log = "C:\\rl -s continue.log"
    with open(c_path(p32, log), "wb") as f:
        f.write(b"00:00:00.000 the run before\r\n")
    pending = "C:\\rl-pending.dat"
    assert run(p32, exit_code_exe, stub, "-log", log, "-s", pending) == 1603  # the file is not there
    lines = log_lines(p32, log)
    assert_in_order(lines, ["the run before", "step continuation: start",
                            f"pending-operations file: {pending}",
                            "step continuation: failed: the file cannot be read"])
    assert lines[-1] == "exit code 1603"
    # A file that is there but no pending-operations file fails the same
    # way, and the log grows again.
    with open(c_path(p32, pending), "wb") as f:
        f.write(b"pending")
    assert run(p32, exit_code_exe, stub, "-log", log, "-s", pending) == 1603
    again = log_lines(p32, log)
    assert again[:len(lines)] == lines and again[-2:] == [
        "step continuation: failed: the file cannot be read", "exit code 1603"]
