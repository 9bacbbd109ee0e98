"""The install loop under Wine through the install host, packed with
pendrel-pack so that it carries real setup data and a real payload cabinet:
file and folder rows, per-version and 64/32-bit rows, <Sys64> under WOW64,
attributes, SharedDLLs counts, the collected lists, every replacement mode
with the questions answered by the robot or suppressed by silent mode,
backups, files in use, and the previous installation's copies and deletes."""

import os
import re
import shutil
import stat
import tempfile
import time

import pytest

import packages
import winerig
from robot import run_with_robot

OLD = 946684800   # 2000-01-01: an existing file older than the payload's
NEW = 1262304000  # 2010-01-01
NEWER = 1577836800  # 2020-01-01: an existing file newer than the payload's

TITLES = {"file_exists": "Q1 Exists", "file_exists_read_only": "Q2 Read-only",
          "file_newer_exists": "Q3 Newer", "path_not_created": "E4 Path",
          "file_not_extracted": "E11 Copy", "internal_error": "E16 Internal",
          "extraction_aborted": "E10 Aborted", "out_of_memory": "E9 Memory",
          "restart_request": "Q15 Restart"}


@pytest.fixture(scope="module")
def p32():
    with winerig.Prefix("win32", name="install32") as p:
        yield p


@pytest.fixture(scope="module")
def p64():
    with winerig.Prefix("win64", name="install64") as p:
        yield p


@pytest.fixture(scope="module")
def install_host(built_host):
    return built_host("install_host.exe")


@pytest.fixture(scope="module")
def versions_dir(hosts_dir):
    return os.path.join(hosts_dir, "versions")


class Packager:
    """Builds one package per call: payload files, settings and lists."""

    def __init__(self, pack_exe, host, work):
        self.pack_exe, self.host, self.work, self.count = pack_exe, host, work, 0

    def __call__(self, files, settings=None, lists=None, strings=None, on=None, payload_options=None, extra=None):
        self.count += 1
        folder = os.path.join(self.work, f"pkg{self.count}")
        payload = os.path.join(folder, "payload")
        os.makedirs(payload)
        for name, content in files.items():
            mtime = NEW
            if isinstance(content, tuple):
                content, mtime = content
            path = os.path.join(payload, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if isinstance(content, str) and os.path.isfile(content):
                shutil.copyfile(content, path)
            else:
                with open(path, "wb") as f:
                    f.write(content if isinstance(content, bytes) else content.encode())
            os.utime(path, (mtime, mtime))
        description = {
            "settings": dict({"payload_source": 0, "page_count": 0}, **(settings or {})),
            "strings": dict({"product_name": "Pendrel Test", "caption_ok": "&OK",
                             "caption_cancel": "&Cancel", "caption_yes": "&Yes",
                             "caption_no": "&No", "caption_yes_to_all": "Yes To &All"},
                            **(strings or {})),
            "messages": {k: {"title": v, "text": f"{v} text"} for k, v in TITLES.items()},
            "lists": lists or {},
        }
        description.update(extra or {})
        if files:
            description["payload"] = dict({"folder": "payload", "compression": "mszip",
                                           "cabinet_name": "pendrel1.cab"}, **(payload_options or {}))
        return packages.pack(self.pack_exe, description, on or self.host, folder)


@pytest.fixture(scope="module")
def package(pendrel_pack, install_host, work):
    return Packager(pendrel_pack, install_host, work)


def parse(output):
    values = {}
    for line in output.splitlines():
        m = re.match(r"^([a-z_]+)=(.*)$", line.strip())
        if m:
            values[m.group(1)] = m.group(2)
    return values


def run(prefix, exe, *args, script=None, robot_exe=None):
    """Runs a packed host; with a script, beside the robot. Returns the
    host's printed values (and checks the robot did every step)."""
    if script is None:
        result = prefix.wine([exe] + list(args), timeout=120)
        values = parse(result.stdout)
        assert "install" in values, result.stdout + result.stderr
        return values
    r = run_with_robot(prefix, robot_exe, [exe] + list(args), script)
    r.check()
    values = parse(r.program_out)
    assert "install" in values, r.report()
    return values


def c_path(prefix, windows):
    """The Linux path of a C:\\ path of the prefix."""
    assert windows[:3].upper() == "C:\\", windows
    return prefix.drive_c(*windows[3:].split("\\"))


def put(prefix, windows, content, mtime=NEW, read_only=False):
    path = c_path(prefix, windows)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        os.chmod(path, 0o644)
    with open(path, "wb") as f:
        f.write(content if isinstance(content, bytes) else content.encode())
    os.utime(path, (mtime, mtime))
    if read_only:
        os.chmod(path, 0o444)


def read(prefix, windows):
    path = c_path(prefix, windows)
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def wait_until_held(out):
    """Waits (20 s at most) until the hold_file program whose output goes to
    `out` holds its file."""
    deadline = time.time() + 20
    while time.time() < deadline:
        out.seek(0)
        if "held" in out.read():
            return
        time.sleep(0.05)
    pytest.fail("the holder did not open the file")


def is_read_only(prefix, windows):
    return not (os.stat(c_path(prefix, windows)).st_mode & stat.S_IWUSR)


def shared_count(prefix, path, view64=False):
    out = prefix.reg_query(r"HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs", path,
                           view64=view64).stdout
    m = re.search(r"REG_DWORD\s+0x([0-9a-fA-F]+)", out)
    return int(m.group(1), 16) if m else None


def row(source, destination, **fields):
    return dict({"source": source, "destination": destination}, **fields)


# ---- File rows, folder rows, per-version and 64/32-bit rows ---------------

@pytest.mark.parametrize("arch", ["win32", "win64"])
def test_file_list_in_both_prefixes(request, package, arch):
    prefix = request.getfixturevalue("p32" if arch == "win32" else "p64")
    wow64 = arch == "win64"
    base = "<ProgramFiles>\\PT\\rows"
    files = {"app.txt": "app", "sub\\deep\\data.txt": "data", "only64.txt": "64", "only32.txt": "32",
             "win7.txt": "seven", "sys64.dll": "sys64", "shared.dll": "shared", "same.txt": "same",
             "com.dll": "com", "svc.exe": "svc", "asm.dll": "asm"}
    lists = {
        "file_list": [
            row("\\app.txt", base + "\\app.txt", set_attributes=True, attributes=1),
            row("\\sub\\deep\\data.txt", base + "\\a\\b\\data.txt"),
            {"folder": base + "\\Empty"},
            {"folder": base + "\\Empty64", "only_64bit": True},
            row("\\only64.txt", base + "\\only64.txt", only_64bit=True),
            row("\\only32.txt", base + "\\only32.txt", only_32bit=True),
            row("\\win7.txt", base + "\\default.txt",
                newer_destinations=["", "", base + "\\win7.txt", "", ""]),
            row("\\sys64.dll", "<Sys64>\\pendrel_sys64.dll", shared=True),
            row("\\shared.dll", base + "\\shared.dll", shared=True),
            # The destination is the extracted file itself: nothing is
            # copied, the lists are still collected.
            row("\\same.txt", "<Temp>\\same.txt"),
            row("\\com.dll", base + "\\com.dll"),
            row("\\svc.exe", base + "\\svc.exe"),
            row("\\asm.dll", base + "\\bin\\asm.dll"),
        ],
        "com_server_files": [{"source": "\\com.dll", "is_64bit": True}, {"source": "\\same.txt"}],
        "service_files": [{"source": "\\svc.exe", "service_name": "PdSvc", "display_name": "Pd Service"}],
        "dotnet_assemblies": [{"path": "<InstallFolder>\\other.dll", "options": "o1", "flags": "1"},
                              {"path": "<InstallFolder>\\asm.dll", "options": "/codebase", "flags": "3"}],
    }
    exe = package(files, lists=lists)
    pf = "C:\\Program Files (x86)" if wow64 else "C:\\Program Files"
    folder = pf + "\\PT\\rows"
    for attempt in (1, 2):
        v = run(prefix, exe)
        assert v["install"] == "1", v
        # One count for each extracted file, then one for each row.
        assert v["progress"] == str(len(files) + len(lists["file_list"]))
        assert v["entered"] == "1" and v["running"] == "0"
        assert read(prefix, folder + "\\app.txt") == b"app"
        assert is_read_only(prefix, folder + "\\app.txt")
        assert read(prefix, folder + "\\a\\b\\data.txt") == b"data"
        assert os.path.isdir(c_path(prefix, folder + "\\Empty"))
        assert os.path.isdir(c_path(prefix, folder + "\\Empty64")) == wow64
        assert (read(prefix, folder + "\\only64.txt") == b"64") == wow64
        assert (read(prefix, folder + "\\only32.txt") == b"32") == (not wow64)
        assert read(prefix, folder + "\\win7.txt") == b"seven"  # Wine reports Windows 7
        assert read(prefix, folder + "\\default.txt") is None
        # <Sys64>: the 64-bit system folder, not the 32-bit one.
        assert read(prefix, "C:\\windows\\system32\\pendrel_sys64.dll") == b"sys64"
        if wow64:
            assert read(prefix, "C:\\windows\\syswow64\\pendrel_sys64.dll") is None
        # SharedDLLs: one more per install, in the 64-bit view for <Sys64>.
        assert shared_count(prefix, folder + "\\shared.dll") == attempt
        assert v["pending"] == ""
        assert shared_count(prefix, "C:\\windows\\system32\\pendrel_sys64.dll", view64=wow64) == attempt
        if wow64:
            # Only the 64-bit view holds the count.
            assert shared_count(prefix, "C:\\windows\\system32\\pendrel_sys64.dll") is None
        working = v["working_folder"]
        assert working.lower().endswith("\\~pd30")
        assert v["com"] == f"{working}\\same.txt;N|{folder}\\com.dll;Y|"
        assert v["services"] == f"{folder}\\svc.exe;PdSvc;Pd Service;;;0;2;0;0;|"
        assert v["dotnet"] == f"{folder}\\bin\\asm.dll|/codebase|3|"


def test_destination_follows_the_reported_windows_version(p32, package):
    # <Sys>\a.dll with ?<Win>\a.dll??: the Windows folder on Vista only;
    # index 3 and 2 rows by their own fields.
    rows = [row("\\a.dll", "<Sys>\\pt_ver_a.dll", newer_destinations="?<Win>\\pt_ver_a.dll??"),
            row("\\b.txt", "C:\\pt-ver\\b-default.txt", destination_index_3="C:\\pt-ver\\b-2000.txt",
                destination_index_2="C:\\pt-ver\\b-98.txt")]
    exe = package({"a.dll": "a", "b.txt": "b"}, lists={"file_list": rows})
    try:
        for version, a_in_win, b_name in (("vista", True, "b-default"), ("winxp", False, "b-default"),
                                          ("win2k", False, "b-2000"), ("win98", False, "b-98")):
            for f in ("windows\\pt_ver_a.dll", "windows\\system\\pt_ver_a.dll"):
                if os.path.exists(p32.drive_c(*f.split("\\"))):
                    os.remove(p32.drive_c(*f.split("\\")))
            shutil.rmtree(c_path(p32, "C:\\pt-ver"), ignore_errors=True)
            p32.set_version(version)
            v = run(p32, exe)
            assert v["install"] == "1", version
            assert (read(p32, "C:\\windows\\pt_ver_a.dll") == b"a") == a_in_win, version
            assert (read(p32, "C:\\windows\\system\\pt_ver_a.dll") == b"a") == (not a_in_win), version
            assert os.listdir(c_path(p32, "C:\\pt-ver")) == [b_name + ".txt"], version
    finally:
        p32.set_version("win7")


@pytest.mark.parametrize("install_setting, destination, installed", [
    # A token followed by a name without a backslash: the name follows the
    # folder as written.
    ("C:\\pt-join", "<InstallFolder>-a.txt", "C:\\pt-join-a.txt"),
    ("C:\\pt-join2\\", "<InstallFolder>a.txt", "C:\\pt-join2\\a.txt"),
    # A token and a backslash join with one backslash.
    ("C:\\pt-join3\\", "<InstallFolder>\\a.txt", "C:\\pt-join3\\a.txt"),
])
def test_destination_with_text_after_its_token(p32, package, install_setting, destination, installed):
    exe = package({"a.txt": "a"}, settings={"destination_folder": install_setting},
                  lists={"file_list": [row("\\a.txt", destination)]})
    v = run(p32, exe)
    assert v["install"] == "1", v
    assert read(p32, installed) == b"a"


def test_tokens_later_in_a_destination_are_expanded(p32, package):
    # What the service list records is the destination as expanded, with
    # the token in the middle replaced by its folder.
    exe = package({"svc.exe": "svc"}, settings={"destination_folder": "C:\\pt-inner", "silent_install": 1},
                  lists={"file_list": [row("\\svc.exe", "C:\\pt-outer\\<InstallFolder>\\svc.exe")],
                         "service_files": [{"source": "\\svc.exe", "service_name": "PdLater",
                                            "display_name": "Pd Later"}]})
    v = run(p32, exe)
    assert v["services"].startswith("C:\\pt-outer\\C:\\pt-inner\\svc.exe;"), v


def test_rows_that_end_the_loop(p32, package):
    base = "<ProgramFiles>\\PT\\stop"
    folder = "C:\\Program Files\\PT\\stop"
    # An over-long row ends the loop with 0 and nothing of it is copied;
    # the rows after it are not reached.
    long_dest = base + "\\" + "d" * 500 + ".txt"
    exe = package({"a.txt": "a", "b.txt": "b", "c.txt": "c"}, lists={"file_list":
                  f"\\a.txt;{base}\\a.txt;0;0;0;;;;;0|\\b.txt;{long_dest};0;0;0;;;;;0|"
                  f"\\c.txt;{base}\\c.txt;0;0;0;;;;;0|"})
    v = run(p32, exe)
    assert v["install"] == "0" and v["cancel"] == "0"
    assert read(p32, folder + "\\a.txt") == b"a"
    assert read(p32, folder + "\\c.txt") is None

    # An over-long source, and an empty destination, do the same.
    long_source = "\\" + "s" * 259
    exe = package({"a.txt": "a"}, lists={"file_list":
                  f"\\a.txt;{base}\\a2.txt;0;0;0;;;;;0|{long_source};{base}\\x.txt;0;0;0;;;;;0|"
                  f"\\a.txt;{base}\\a3.txt;0;0;0;;;;;0|"})
    v = run(p32, exe)
    assert v["install"] == "0"
    assert read(p32, folder + "\\a2.txt") == b"a" and read(p32, folder + "\\a3.txt") is None
    exe = package({"a.txt": "a"}, lists={"file_list": f"\\a.txt;;0;0;0;;;;;0|\\a.txt;{base}\\a4.txt|"})
    assert run(p32, exe)["install"] == "0"
    assert read(p32, folder + "\\a4.txt") is None

    # A last row without its '|' is not a row; an empty list extracts nothing.
    exe = package({"a.txt": "a"}, lists={"file_list": f"\\a.txt;{base}\\a5.txt;0;0;0;;;;;0|\\a.txt;{base}\\a6.txt"})
    v = run(p32, exe)
    assert v["install"] == "1" and v["progress"] == "2"
    assert read(p32, folder + "\\a5.txt") == b"a" and read(p32, folder + "\\a6.txt") is None
    exe = package({"a.txt": "a"}, lists={})
    v = run(p32, exe, "--working", "C:\\pt-empty")
    assert v["install"] == "1" and v["progress"] == "0"
    assert not os.path.exists(p32.drive_c("pt-empty", "~pd30"))


def test_progress_status_and_cancel(p32, package):
    rows = [row("\\a.txt", "C:\\pt-progress\\a.txt"), row("\\b.txt", "C:\\pt-progress\\b.txt"),
            {"folder": "C:\\pt-progress\\f"}]
    lists = {"file_list": rows, "carry_over_list": [{"file": "x.txt"}]}
    # Extracted payload: range 0..2 x (rows + carry-over rows); one counter
    # runs over both phases, so the position ends at the files extracted
    # plus the rows handled, carry-over rows included (one whose file is
    # missing too); the status line shows the last destination.
    exe = package({"a.txt": "a", "b.txt": "b"}, lists=lists)
    v = run(p32, exe, "--progress", "--previous", "C:\\pt-progress-old")
    assert v["install"] == "1"
    assert (v["progress_max"], v["progress_pos"], v["progress"]) == ("8", "6", "6")
    assert v["status"] == "C:\\pt-progress\\b.txt"

    # Cabinets beside the program (payload_source 1): 0..100 while
    # extracting, then 0..rows.
    exe = package({"a.txt": "a", "b.txt": "b"}, settings={"payload_source": 1}, lists=lists,
                  payload_options={"embed": False})
    v = run(p32, exe, "--progress")
    assert v["install"] == "1"
    assert (v["progress_max"], v["progress_pos"]) == ("4", "3")
    assert read(p32, "C:\\pt-progress\\b.txt") == b"b"

    # Files taken from the working folder as they are (payload_source 2).
    # A cancel asked for during the first pump stops before the first copy.
    for name in ("a.txt", "b.txt"):
        put(p32, "C:\\pt-progress-work\\" + name, name, NEW)
    exe = package({}, settings={"payload_source": 2}, lists={"file_list": rows})
    v = run(p32, exe, "--working", "C:\\pt-progress-work", "--progress", "--cancel")
    assert v["install"] == "0" and v["cancel"] == "1"
    assert v["progress_pos"] == "0"
    assert read(p32, "C:\\pt-progress\\a.txt") == b"a"  # from the first run only
    os.remove(c_path(p32, "C:\\pt-progress\\a.txt"))
    v = run(p32, exe, "--working", "C:\\pt-progress-work", "--cancel")
    assert v["install"] == "0"
    assert read(p32, "C:\\pt-progress\\a.txt") is None
    v = run(p32, exe, "--working", "C:\\pt-progress-work")
    assert v["install"] == "1" and v["working_folder"] == "C:\\pt-progress-work"
    assert read(p32, "C:\\pt-progress\\a.txt") == b"a.txt"


# ---- Replacement policy ---------------------------------------------------

def replace_case(prefix, package, name, settings, existing, new, rows_extra=None, script=None,
                 robot_exe=None, versions=None):
    """Installs `new` {file: content} over `existing` {file: (content, mtime,
    read_only)} in its own folder; returns (values, folder)."""
    folder = f"C:\\pt-replace\\{name}"
    for file, (content, mtime, ro) in existing.items():
        put(prefix, folder + "\\" + file, content, mtime, ro)
    file_rows = [row("\\" + f, f"{folder}\\{f}") for f in new]
    file_rows += rows_extra or []
    exe = package(new, settings=settings, lists={"file_list": file_rows})
    return run(prefix, exe, script=script, robot_exe=robot_exe), folder


# name, settings, existing, new, expected contents after
QUIET_CASES = [
    ("mode0", {"replace_mode": 0}, {"a": ("old", NEWER, False)}, {"a": "new"}, {"a": b"new"}),
    ("mode0_ro_allowed", {"replace_mode": 0, "overwrite_read_only": 1},
     {"a": ("old", OLD, True)}, {"a": "new"}, {"a": b"new"}),
    ("mode0_ro_kept", {"replace_mode": 0}, {"a": ("old", OLD, True)}, {"a": "new"}, {"a": b"old"}),
    ("mode3_ro_kept", {"replace_mode": 3}, {"a": ("old", OLD, True)}, {"a": "new"}, {"a": b"old"}),
    ("mode1", {"replace_mode": 1, "overwrite_read_only": 1}, {"a": ("old", OLD, False)}, {"a": "new"},
     {"a": b"old"}),
    ("negative", {"replace_mode": -1}, {"a": ("old", NEWER, False)}, {"a": "new"}, {"a": b"new"}),
    # By time: mode 2 keeps a newer file silently, replaces an older one.
    ("mode2_time", {"replace_mode": 2},
     {"newer": ("old", NEWER, False), "older": ("old", OLD, False)},
     {"newer": "new", "older": "new", "fresh": "new"},
     {"newer": b"old", "older": b"new", "fresh": b"new"}),
    # Mode 4 replaces what is not newer and not read-only without asking.
    ("mode4_older", {"replace_mode": 4}, {"a": ("old", OLD, False)}, {"a": "new"}, {"a": b"new"}),
    # Silent: a question is not asked, the file stays, the loop goes on.
    ("mode3_silent", {"replace_mode": 3, "silent_install": 1},
     {"a": ("old", OLD, False)}, {"a": "new", "b": "new"}, {"a": b"old", "b": b"new"}),
    ("mode4_silent", {"replace_mode": 4, "silent_install": 1, "overwrite_read_only": 1},
     {"a": ("old", NEWER, False), "r": ("old", OLD, True)}, {"a": "new", "r": "new"},
     {"a": b"old", "r": b"old"}),
]


@pytest.mark.parametrize("name,settings,existing,new,after", QUIET_CASES, ids=[c[0] for c in QUIET_CASES])
def test_replacement_without_questions(p32, package, name, settings, existing, new, after):
    v, folder = replace_case(p32, package, name, settings, existing, new)
    assert v["install"] == "1", v
    for file, content in after.items():
        assert read(p32, folder + "\\" + file) == content, file


def test_never_overwrite_and_folder_destinations(p32, package):
    folder = "C:\\pt-replace\\flags"
    put(p32, folder + "\\kept", "old", OLD)
    os.makedirs(c_path(p32, folder + "\\isdir"), exist_ok=True)
    rows = [row("\\kept", "C:\\pt-replace\\flags\\kept", never_overwrite=True),
            row("\\isdir", "C:\\pt-replace\\flags\\isdir", shared=True),
            row("\\fresh", "C:\\pt-replace\\flags\\fresh", never_overwrite=True)]
    exe = package({"kept": "new", "isdir": "new", "fresh": "new"}, settings={"replace_mode": 0},
                  lists={"file_list": rows})
    v = run(p32, exe)
    assert v["install"] == "1"
    assert read(p32, folder + "\\kept") == b"old"
    assert os.path.isdir(c_path(p32, folder + "\\isdir"))
    assert read(p32, folder + "\\fresh") == b"new"
    # A folder in the way counts as installed: its shared count rises.
    assert shared_count(p32, folder + "\\isdir") == 1


def test_replacement_by_version_resource(p32, package, versions_dir):
    def dll(version):
        return os.path.join(versions_dir, f"version_{version}.dll")
    with open(dll("2_0_0_0"), "rb") as f:
        v2 = f.read()
    with open(dll("1_5_0_0"), "rb") as f:
        v15 = f.read()
    with open(dll("2_0_0_1"), "rb") as f:
        v201 = f.read()
    # Mode 2. keep_higher: 2.0 stays although the 1.5 file is newer by time.
    # lower_but_later: 1.5 over 2.0 written later: the versions do not show
    # the existing file as newer, so the times decide and keep it.
    # equal_older: equal versions, existing older by time: replaced.
    # ls_word: 2.0.0.1 beats 2.0.0.0 by its least significant word.
    # no_version: a file without a version against a DLL: times decide.
    existing = {"keep_higher.dll": (v2, OLD, False), "lower_but_later.dll": (v15, NEWER, False),
                "equal_older.dll": (v2, OLD, False), "ls_word.dll": (v201, OLD, False),
                "upgrade.dll": (v15, OLD, False), "no_version.dll": (b"plain", NEWER, False)}
    new = {"keep_higher.dll": (dll("1_5_0_0"), NEWER), "lower_but_later.dll": (dll("2_0_0_0"), NEW),
           "equal_older.dll": (dll("2_0_0_0"), NEW), "ls_word.dll": (dll("2_0_0_0"), NEWER),
           "upgrade.dll": (dll("2_0_0_0"), NEW), "no_version.dll": (dll("2_0_0_0"), NEW)}
    v, folder = replace_case(p32, package, "versions", {"replace_mode": 2}, existing, new)
    assert v["install"] == "1"
    assert read(p32, folder + "\\keep_higher.dll") == v2
    assert read(p32, folder + "\\lower_but_later.dll") == v15
    assert read(p32, folder + "\\equal_older.dll") == v2
    assert read(p32, folder + "\\ls_word.dll") == v201
    assert read(p32, folder + "\\upgrade.dll") == v2
    assert read(p32, folder + "\\no_version.dll") == b"plain"


def test_questions_answered_by_the_robot(p32, package, robot_exe):
    # Mode 3: Yes replaces, No keeps; each file is asked about.
    script = """
        wait-window "Q1 Exists" 20000
        expect-buttons "&Yes|Yes To &All|&No|&Cancel"
        press &Yes
        wait-window "Q1 Exists" 20000
        press &No
        exit-code any 20000
    """
    v, folder = replace_case(p32, package, "yes_no", {"replace_mode": 3},
                             {"a": ("old", OLD, False), "b": ("old", OLD, False)},
                             {"a": "new", "b": "new"}, script=script, robot_exe=robot_exe)
    assert v["install"] == "1"
    assert read(p32, folder + "\\a") == b"new" and read(p32, folder + "\\b") == b"old"

    # Yes To All: one question, then every later file replaced, also one
    # that mode 4 would ask about (newer).
    script = """
        wait-window "Q3 Newer" 20000
        press "Yes To &All"
        expect-no-window "Q*" 1500
        exit-code any 20000
    """
    v, folder = replace_case(p32, package, "yes_to_all", {"replace_mode": 4, "overwrite_read_only": 1},
                             {"a": ("old", NEWER, False), "b": ("old", NEWER, False), "c": ("old", OLD, True)},
                             {"a": "new", "b": "new", "c": "new"}, script=script, robot_exe=robot_exe)
    assert v["install"] == "1"
    assert [read(p32, folder + "\\" + f) for f in "abc"] == [b"new", b"new", b"new"]

    # Mode 4, newer and read-only: message 3 (newer wins); read-only and
    # not newer: message 2. Cancel stops the loop.
    script = """
        wait-window "Q3 Newer" 20000
        press &No
        wait-window "Q2 Read-only" 20000
        press &Cancel
        exit-code any 20000
    """
    v, folder = replace_case(p32, package, "cancel", {"replace_mode": 4, "overwrite_read_only": 1},
                             {"a": ("old", NEWER, True), "b": ("old", OLD, True)},
                             {"a": "new", "b": "new", "c": "new"}, script=script, robot_exe=robot_exe)
    assert v["install"] == "0" and v["cancel"] == "1"
    assert read(p32, folder + "\\a") == b"old" and read(p32, folder + "\\b") == b"old"
    assert read(p32, folder + "\\c") is None


def test_backup_of_replaced_files(p32, package):
    put(p32, "C:\\pt-backup\\app\\a.txt", "old a", OLD)
    rows = [row("\\a.txt", "C:\\pt-backup\\app\\a.txt"), row("\\b.txt", "C:\\pt-backup\\app\\b.txt")]
    exe = package({"a.txt": "new a", "b.txt": "new b"},
                  settings={"replace_mode": 0, "backup_replaced_files": 1,
                            "destination_folder": "C:\\pt-backup\\app",
                            "backup_folder": "<InstallFolder>\\Saved"},
                  lists={"file_list": rows})
    v = run(p32, exe)
    assert v["install"] == "1"
    assert read(p32, "C:\\pt-backup\\app\\a.txt") == b"new a"
    assert read(p32, "C:\\pt-backup\\app\\Saved\\a.txt") == b"old a"
    assert read(p32, "C:\\pt-backup\\app\\Saved\\b.txt") is None  # nothing was replaced


def test_backup_folder_is_made_again_by_a_second_run_in_one_process(p32, package):
    # The second run finds the backup folder gone and makes it anew. The
    # files are taken from the working folder as they are (payload_source
    # 2), so that both runs find them there.
    put(p32, "C:\\pt-backup2\\app\\a.txt", "old a", OLD)
    put(p32, "C:\\pt-backup2-work\\a.txt", "new a", NEW)
    exe = package({}, settings={"payload_source": 2, "replace_mode": 0, "backup_replaced_files": 1,
                                "silent_install": 1, "destination_folder": "C:\\pt-backup2\\app",
                                "backup_folder": "<InstallFolder>\\Saved"},
                  lists={"file_list": [row("\\a.txt", "C:\\pt-backup2\\app\\a.txt")]})
    v = run(p32, exe, "--working", "C:\\pt-backup2-work", "--again")
    assert (v["install"], v["again"]) == ("1", "1"), v
    assert read(p32, "C:\\pt-backup2\\app\\Saved\\a.txt") == b"new a"


@pytest.mark.parametrize("arch", ["win32", "win64"])
def test_file_in_use_waits_for_the_restart(request, package, hosts_dir, work, arch):
    prefix = request.getfixturevalue("p32" if arch == "win32" else "p64")
    wow64 = arch == "win64"
    # A file held open without sharing, in a plain folder and (under WOW64)
    # in the 64-bit system folder.
    held = ["C:\\pt-inuse\\locked.dll"] + (["C:\\windows\\system32\\pt_locked64.dll"] if wow64 else [])
    dests = ["C:\\pt-inuse\\locked.dll"] + (["<Sys64>\\pt_locked64.dll"] if wow64 else [])
    for h in held:
        put(prefix, h, "old", OLD)
    release = os.path.join(work, f"release-{arch}")
    holders = []
    for h in held:
        out = tempfile.TemporaryFile("w+")
        # The holder is a 32-bit program: it reaches system32 as sysnative.
        h = re.sub(r"(?i)\\windows\\system32\\", r"\\windows\\sysnative\\", h)
        holders.append((prefix.start([os.path.join(hosts_dir, "hold_file.exe"), h,
                                      prefix.windows_path(release)], stdout=out), out))
    try:
        for proc, out in holders:
            wait_until_held(out)
        rows = [row(f"\\l{i}.dll", d, set_attributes=True, attributes=1) for i, d in enumerate(dests)]
        rows.append(row("\\free.txt", "C:\\pt-inuse\\free.txt"))
        exe = package({f"l{i}.dll": "new" for i in range(len(dests))} | {"free.txt": "free"},
                      settings={"replace_mode": 0}, lists={"file_list": rows})
        v = run(prefix, exe, "--working", f"C:\\pt-inuse-work-{arch}")
    finally:
        with open(release, "w"):
            pass
        for proc, out in holders:
            proc.wait(timeout=30)
            out.close()
    assert v["install"] == "1"
    pending = [p for p in v["pending"].split("|") if p]
    assert len(pending) == len(held)
    work_folder = f"C:\\pt-inuse-work-{arch}\\~pd30"
    for i, (h, p) in enumerate(zip(held, pending)):
        source, dest = p.split(";")
        assert source.lower() == f"{work_folder}\\l{i}.dll".lower()
        assert dest.lower() == h.lower()
        # The old file is untouched; the source waits in the extraction
        # folder with the row's attributes.
        assert read(prefix, h) == b"old"
        assert read(prefix, source) == b"new"
        assert is_read_only(prefix, source)
    assert read(prefix, "C:\\pt-inuse\\free.txt") == b"free"


def test_failures_are_reported_and_cancel_stops(p32, package, robot_exe):
    # A folder that cannot be created (no drive Q:): message 4, the loop
    # goes on. A failed copy (a file where the folder should be): message
    # 11, whose Cancel stops the loop.
    put(p32, "C:\\pt-fail\\blocker", "file", OLD)
    rows = [row("\\a.txt", "Q:\\nodrive\\a.txt"), row("\\b.txt", "C:\\pt-fail\\b.txt"),
            row("\\c.txt", "C:\\pt-fail\\blocker\\c.txt"), row("\\d.txt", "C:\\pt-fail\\d.txt")]
    exe = package({f: f for f in ("a.txt", "b.txt", "c.txt", "d.txt")}, lists={"file_list": rows})
    script = """
        wait-window "E4 Path" 20000
        expect-text 11021 "Q:\\nodrive\\"
        press &OK
        wait-window "E11 Copy" 20000
        expect-buttons "&OK|&Cancel"
        press &Cancel
        exit-code any 20000
    """
    v = run(p32, exe, script=script, robot_exe=robot_exe)
    assert v["install"] == "0" and v["cancel"] == "1"
    assert read(p32, "C:\\pt-fail\\b.txt") == b"b.txt"
    assert read(p32, "C:\\pt-fail\\d.txt") is None

    # Silent, in the older behaviour the package keeps: the same failures
    # show nothing and the loop goes on.
    exe = package({f: f for f in ("a.txt", "b.txt", "c.txt", "d.txt")},
                  settings={"silent_install": 1, "keep_files_on_cancel": 1}, lists={"file_list": rows})
    v = run(p32, exe)
    assert v["install"] == "1" and v["cancel"] == "0"
    assert read(p32, "C:\\pt-fail\\d.txt") == b"d.txt"

    # Silent otherwise: the first failure (no one answered it) ends the
    # loop as failed.
    os.remove(c_path(p32, "C:\\pt-fail\\d.txt"))
    exe = package({f: f for f in ("a.txt", "b.txt", "c.txt", "d.txt")}, settings={"silent_install": 1},
                  lists={"file_list": rows})
    v = run(p32, exe)
    assert v["install"] == "0" and v["cancel"] == "0"
    assert read(p32, "C:\\pt-fail\\d.txt") is None

    # A backup folder that cannot be created: message 4, the file stays.
    put(p32, "C:\\pt-fail\\kept.txt", "old", OLD)
    exe = package({"kept.txt": "new"}, settings={"backup_replaced_files": 1, "backup_folder": "Q:\\backup"},
                  lists={"file_list": [row("\\kept.txt", "C:\\pt-fail\\kept.txt")]})
    script = """
        wait-window "E4 Path" 20000
        press &OK
        exit-code any 20000
    """
    v = run(p32, exe, script=script, robot_exe=robot_exe)
    assert v["install"] == "1"
    assert read(p32, "C:\\pt-fail\\kept.txt") == b"old"


def test_sources_deleted_after_use(p32, package):
    # An extract folder of the package's own: each source is deleted once
    # it is copied; a source kept by the rules stays.
    put(p32, "C:\\pt-used\\kept.txt", "old", OLD)
    exe = package({"a.txt": "a", "kept.txt": "new"},
                  settings={"use_extract_folder": 1, "extract_folder": "C:\\pt-extract", "replace_mode": 1},
                  lists={"file_list": [row("\\a.txt", "C:\\pt-used\\a.txt"),
                                       row("\\kept.txt", "C:\\pt-used\\kept.txt")]})
    v = run(p32, exe)
    assert v["install"] == "1"
    assert v["working_folder"].lower() == "c:\\pt-extract\\~pd30"
    assert read(p32, "C:\\pt-used\\a.txt") == b"a"
    assert read(p32, "C:\\pt-extract\\~pd30\\a.txt") is None
    assert read(p32, "C:\\pt-extract\\~pd30\\kept.txt") == b"new"

    # Uncompressed files beside the executable (payload_source 3, no
    # volumes): deleted after use only with delete_payload_after_use.
    for delete in (0, 1):
        exe = package({}, settings={"payload_source": 3, "delete_payload_after_use": delete},
                      lists={"file_list": [row("\\loose.txt", f"C:\\pt-used\\loose{delete}.txt")]})
        beside = os.path.join(os.path.dirname(exe), "loose.txt")
        with open(beside, "w") as f:
            f.write("loose")
        v = run(p32, exe)
        assert v["install"] == "1"
        assert read(p32, f"C:\\pt-used\\loose{delete}.txt") == b"loose"
        assert os.path.exists(beside) == (not delete)


FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def test_fonts_are_registered(p32, package):
    if not os.path.isfile(FONT):
        pytest.skip(f"no TrueType font at {FONT} (package fonts-dejavu-core)")
    # Only the spellings <Fonts> and <fonts> mark a font.
    for dest, register, added in (("<Fonts>\\pt_font1.ttf", 1, "1"), ("<FONTS>\\pt_font2.ttf", 1, "0"),
                                  ("<fonts>\\pt_font3.ttf", 0, "0")):
        exe = package({"f.ttf": FONT}, settings={"register_fonts": register},
                      lists={"file_list": [row("\\f.ttf", dest)]})
        v = run(p32, exe)
        assert v["install"] == "1"
        assert v["fonts_added"] == added, dest
        assert os.path.isfile(p32.drive_c("windows", "Fonts", dest.split("\\")[-1]))


# ---- Previous installation ------------------------------------------------

def test_previous_installation_copies_and_deletes(p32, package):
    old = "C:\\pt-old"
    for f, c in {"a.txt": "a", "data\\x.dat": "x", "data\\sub\\y.dat": "y", "logs\\1.log": "1",
                 "logs\\2.txt": "2", "keep\\k.txt": "k", "nofolder\\n.txt": "n",
                 "del\\one.txt": "1", "del\\t1.tmp": "t", "del\\t2.tmp": "t", "del\\stay.txt": "s"}.items():
        put(p32, old + "\\" + f, c, OLD)
    os.makedirs(c_path(p32, old + "\\del\\emptydir"), exist_ok=True)
    lists = {
        "file_list": [row("\\app.txt", "<InstallFolder>\\app.txt"), {"folder": "<InstallFolder>\\keep"}],
        "carry_over_list": ["0;a.txt", {"file": "keep\\k.txt"}, {"file": "nofolder\\n.txt"},
                            {"file": "logs\\*.log"}, {"folder": "data"}],
        "previous_install_delete_list": [{"file": "del\\one.txt"}, {"file": "del\\*.tmp"},
                                         {"folder": "del\\emptydir"}],
    }
    exe = package({"app.txt": "app"}, settings={"destination_folder": "C:\\pt-new"}, lists=lists)
    v = run(p32, exe, "--previous", old)
    assert v["install"] == "1" and v["delete_previous"] == "1"
    assert v["progress"] == str(1 + 2 + 5)
    new = "C:\\pt-new"
    assert read(p32, new + "\\a.txt") == b"a"
    assert read(p32, new + "\\keep\\k.txt") == b"k"
    assert read(p32, new + "\\nofolder\\n.txt") is None
    assert read(p32, new + "\\logs\\1.log") == b"1" and read(p32, new + "\\logs\\2.txt") is None
    assert read(p32, new + "\\data\\x.dat") == b"x" and read(p32, new + "\\data\\sub\\y.dat") == b"y"
    assert read(p32, old + "\\del\\one.txt") is None
    assert read(p32, old + "\\del\\t1.tmp") is None and read(p32, old + "\\del\\t2.tmp") is None
    assert read(p32, old + "\\del\\stay.txt") == b"s"
    assert not os.path.exists(c_path(p32, old + "\\del\\emptydir"))

    # The install folder inside the copied folder: its own files only.
    # The same folder in another letter case: nothing is copied.
    top = "C:\\pt-top"
    put(p32, top + "\\t.txt", "t", OLD)
    put(p32, top + "\\sub\\s.txt", "s", OLD)
    exe = package({"app.txt": "app"}, settings={"destination_folder": top + "\\Inner"},
                  lists={"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt")], "carry_over_list": ["1;"]})
    assert run(p32, exe, "--previous", top)["install"] == "1"
    assert read(p32, top + "\\Inner\\t.txt") == b"t"
    assert read(p32, top + "\\Inner\\sub\\s.txt") is None
    exe = package({"app.txt": "app"}, settings={"destination_folder": "C:\\PT-SAME"},
                  lists={"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt")],
                         "carry_over_list": ["1;sub"]})
    put(p32, "C:\\pt-same\\sub\\q.txt", "q", OLD)
    assert run(p32, exe, "--previous", "c:\\pt-same")["install"] == "1"
    assert read(p32, "C:\\pt-same\\sub\\sub\\q.txt") is None


# ---- The stub itself ------------------------------------------------------

@pytest.mark.parametrize("arch", ["win32", "win64"])
def test_stub_installs_a_package_without_pages(request, package, stub, robot_exe, arch):
    prefix = request.getfixturevalue("p32" if arch == "win32" else "p64")
    folder = "C:\\pt-stub"
    put(prefix, folder + "\\asked.txt", "old", OLD)
    rows = [row("\\app.txt", "<InstallFolder>\\app.txt", set_attributes=True, attributes=1),
            row("\\docs\\readme.txt", "<InstallFolder>\\docs\\readme.txt"),
            {"folder": "<InstallFolder>\\logs"},
            row("\\lib.dll", "<Sys64>\\pt_stub_lib.dll", shared=True),
            row("\\asked.txt", "<InstallFolder>\\asked.txt"),
            row("\\more.txt", "<InstallFolder>\\more.txt")]
    exe = package({"app.txt": "app", "docs\\readme.txt": "readme", "lib.dll": "lib", "asked.txt": "new",
                   "more.txt": "more"},
                  settings={"destination_folder": folder, "replace_mode": 3}, lists={"file_list": rows},
                  on=stub)
    # The one question, answered Yes To All, through the stub's own dialog.
    script = """
        wait-window "Q1 Exists" 30000
        expect-text 11021 "C:\\pt-stub\\asked.txt"
        press "Yes To &All"
        exit-code 1 30000
    """
    r = run_with_robot(prefix, robot_exe, [exe], script)
    r.check()
    assert read(prefix, folder + "\\app.txt") == b"app" and is_read_only(prefix, folder + "\\app.txt")
    assert read(prefix, folder + "\\docs\\readme.txt") == b"readme"
    assert os.path.isdir(c_path(prefix, folder + "\\logs"))
    assert read(prefix, folder + "\\asked.txt") == b"new"
    assert read(prefix, folder + "\\more.txt") == b"more"
    assert read(prefix, "C:\\windows\\system32\\pt_stub_lib.dll") == b"lib"
    assert shared_count(prefix, "C:\\windows\\system32\\pt_stub_lib.dll", view64=arch == "win64") == 1

    # Silent, again: nothing is asked, so every existing file stays; the
    # shared DLL, not installed this time, is not counted again.
    put(prefix, folder + "\\asked.txt", "old", OLD)
    exe = package({"app.txt": "app", "docs\\readme.txt": "readme", "lib.dll": "lib", "asked.txt": "new",
                   "more.txt": "more"},
                  settings={"destination_folder": folder, "replace_mode": 3, "silent_install": 1,
                            "overwrite_read_only": 1},
                  lists={"file_list": rows}, on=stub)
    result = prefix.wine([exe], timeout=120)
    assert result.returncode == 1
    assert read(prefix, folder + "\\asked.txt") == b"old"
    assert shared_count(prefix, "C:\\windows\\system32\\pt_stub_lib.dll", view64=arch == "win64") == 1


@pytest.mark.parametrize("arch", ["win32", "win64"])
def test_stub_changes_the_system_after_the_files(request, package, stub, arch):
    # A package without pages: once its files are in place the stub runs the
    # post-install actions (here a registry value and a desktop shortcut).
    prefix = request.getfixturevalue("p32" if arch == "win32" else "p64")
    folder = "C:\\pt-actions"
    exe = package({"app.exe": "app"},
                  settings={"destination_folder": folder, "silent_install": 1},
                  lists={"file_list": [row("\\app.exe", "<InstallFolder>\\app.exe")],
                         "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelActions",
                                       "name": "Folder", "data": "<InstallFolder>"}],
                         "desktop_shortcuts": [{"label": "l", "target": "<InstallFolder>\\app.exe",
                                                "name": "Pendrel Actions"}]},
                  on=stub)
    assert prefix.wine([exe], timeout=120).returncode == 1
    assert read(prefix, folder + "\\app.exe") == b"app"
    query = prefix.reg_query("HKLM\\Software\\PendrelActions", "Folder")
    assert query.returncode == 0, query.stdout + query.stderr
    assert "REG_SZ" in query.stdout and folder.lower() in query.stdout.lower()
    desktops = [os.path.join(root, name) for root, _, names in os.walk(prefix.drive_c("users"))
                for name in names if name == "Pendrel Actions.lnk"]
    assert desktops, "no desktop shortcut was made"


def test_run_without_pages_has_no_sheet_window(p32, package):
    # The desktop is no property sheet: the message pump must not offer it
    # the run's messages. A run without pages puts the background window in
    # the sheet's place (it owns every message of that run). The install
    # host runs the stub's own start-up and normal run.
    folder = "C:\\pt-no-sheet"
    exe = package({"app.txt": "app"}, settings={"destination_folder": folder, "silent_install": 1},
                  lists={"file_list": [row("\\app.txt", "<InstallFolder>\\app.txt")]})
    result = p32.wine([exe, "--normal-run"], timeout=120)
    v = parse(result.stdout)
    assert (v.get("run_code"), v.get("sheet")) == ("1", "other"), result.stdout + result.stderr
    assert read(p32, folder + "\\app.txt") == b"app"


@pytest.fixture
def small_drive_d(p32):
    """A 300 KB drive D: of the prefix; its Linux folder."""
    try:
        with p32.small_drive("d", 300) as folder:
            yield folder
    except winerig.SmallDriveUnavailable as e:
        pytest.skip(f"no small file system can be mounted here: {e}")


def test_existing_file_in_a_folder_too_deep_for_a_name_beside_it_is_replaced(p32, package):
    # A folder of 249 characters leaves no room for a temporary name beside
    # the file (the system needs 14): the new file is copied over the old one.
    folder = ["a" * 120, "b" * 125]
    host_folder = p32.drive_c(*folder)
    os.makedirs(host_folder, exist_ok=True)
    with open(os.path.join(host_folder, "f.bin"), "wb") as f:
        f.write(b"old")
    os.utime(os.path.join(host_folder, "f.bin"), (OLD, OLD))
    new = os.urandom(5_000)
    destination = "C:\\" + "\\".join(folder) + "\\f.bin"
    assert len(destination) == 255
    exe = package({"f.bin": new}, settings={"replace_mode": 0, "silent_install": 1},
                  lists={"file_list": [row("\\f.bin", destination)]})
    v = run(p32, exe)
    assert v["install"] == "1", v
    with open(os.path.join(host_folder, "f.bin"), "rb") as f:
        assert f.read() == new
    assert os.listdir(host_folder) == ["f.bin"]


@pytest.mark.parametrize("older", [False, True], ids=["new", "older_there"])
@pytest.mark.parametrize("silent", [True, False], ids=["silent", "answered"])
def test_full_disk_leaves_the_destination_as_it_was(p32, package, robot_exe, small_drive_d, older, silent):
    # Two 200,000-byte files onto a 300 KB drive D: the first lands, the
    # second does not fit. An older copy of it stays whole, and nothing of
    # the failed copy is left on the drive.
    drive = small_drive_d
    one, two = os.urandom(200_000), os.urandom(200_000)
    os.makedirs(os.path.join(drive, "app"))
    old = os.urandom(50_000)
    if older:
        with open(os.path.join(drive, "app", "two.bin"), "wb") as f:
            f.write(old)
        os.utime(os.path.join(drive, "app", "two.bin"), (OLD, OLD))
    # The older behaviour, where a silent run goes on without the file
    # (without the setting it fails and is rolled back: test_rollback.py).
    exe = package({"one.bin": one, "two.bin": two},
                  settings={"replace_mode": 0, "silent_install": 1 if silent else 0, "keep_files_on_cancel": 1},
                  lists={"file_list": [row("\\one.bin", "D:\\app\\one.bin"),
                                       row("\\two.bin", "D:\\app\\two.bin")]})
    script = None if silent else """
        wait-window "E11 Copy" 30000
        expect-text 11021 "D:\\app\\two.bin"
        press &OK
        exit-code any 30000
    """
    v = run(p32, exe, script=script, robot_exe=robot_exe)
    assert v["install"] == "1", v
    with open(os.path.join(drive, "app", "one.bin"), "rb") as f:
        assert f.read() == one
    assert sorted(os.listdir(os.path.join(drive, "app"))) == (["one.bin", "two.bin"] if older
                                                             else ["one.bin"])
    if older:
        with open(os.path.join(drive, "app", "two.bin"), "rb") as f:
            assert f.read() == old
