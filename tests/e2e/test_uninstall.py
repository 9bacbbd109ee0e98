"""The uninstaller, pendrel-uninstall.exe, carried by real packages: an
install and its uninstall leave the prefix's files and registry as they
were; shared libraries go with their last user; a file in use goes at the
restart, a user's file keeps its folder; an upgrade's record holds both
versions; the confirmation (robot), its cancel, `wine uninstaller
--remove`; damaged records and records naming places outside the install (`..`,
another drive, a link).
One prefix per architecture for the module; each case uses products of its
own."""

import glob
import os
import re
import shutil
import struct
import subprocess
import time
import zlib

import pytest

import packages
import winerig
from robot import q, run_with_robot

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SHARED_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs"
ENV_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
SERVICES_KEY = r"HKLM\System\CurrentControlSet\Services"
# Keys that Wine itself updates (wine-notes): left out of the comparison.
NOISE = re.compile(r"\\Explorer|MountPoints|\\Wine\\|\\Wine\]|Fonts|RunOnce|ShellNew|Cryptography\\RNG|"
                   r"Windows NT\\CurrentVersion\\Time|Perflib", re.I)
# Low 8 bits of the exit codes, as Wine hands them to Linux.
REMOVED, RESTART, CANCELLED, FAILED = 0, 3010 & 255, 1602 & 255, 1603 & 255


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    with winerig.Prefix(request.param, name=f"uninstall-{request.param}") as p:
        yield p


@pytest.fixture(scope="module")
def uninstaller():
    path = os.path.join(os.environ["PENDREL_WINDOWS_DIR"], "driver", "pendrel-uninstall.exe")
    assert os.path.isfile(path), path
    return path


@pytest.fixture(scope="module")
def hosts():
    return os.path.join(os.environ["PENDREL_WINDOWS_DIR"], "tests", "hosts")


def program_files(px):
    return "C:\\Program Files (x86)" if px.arch == "win64" else "C:\\Program Files"


def c_path(px, windows):
    assert windows[:3].upper() == "C:\\", windows
    return px.drive_c(*windows[3:].split("\\"))


def description(name, uninstaller, payload, version="1.0", extra_lists=None, settings=None, folder=None):
    """A silent package of `payload` (a folder) into <ProgramFiles>\\NAME
    with its uninstaller and Add/Remove Programs key."""
    arp = f"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{name}"
    lists = {
        "file_list": {"destination": "<InstallFolder>"},
        "registry": [{"key": arp, "values": [
            {"name": "DisplayName", "data": name},
            {"name": "DisplayVersion", "data": version},
            {"name": "InstallLocation", "data": "<InstallFolder>"},
            {"name": "UninstallString", "data": "\"<InstallFolder>\\uninst.exe\""},
            {"name": "QuietUninstallString", "data": "\"<InstallFolder>\\uninst.exe\" /S"}]}],
    }
    lists.update(extra_lists or {})
    return {
        "settings": dict({"destination_folder": folder or f"<ProgramFiles>\\{name}", "silent_install": 1,
                          "payload_source": "resources"}, **(settings or {})),
        "strings": {"product_name": name, "product_version": version},
        "messages": {"confirm_exit": {"title": f"{name} Setup", "text": "Exit?"}},
        "uninstaller": {"path": "<InstallFolder>\\uninst.exe", "program": {"file": uninstaller}},
        "lists": lists,
        "payload": {"folder": payload, "compression": "mszip"},
    }


def write_payload(folder, files):
    for rel, data in files.items():
        path = os.path.join(folder, *rel.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
    return folder


def build(work, name, desc):
    return packages.pack(packages.pendrel_pack(os.environ["PENDREL_NATIVE_DIR"]), desc,
                         os.environ["PENDREL_STUB"], os.path.join(work, name + "-package"), name="setup")


def install(px, exe):
    result = px.wine([exe], timeout=180)
    assert result.returncode == 1, result


def uninstall(px, folder, *args, expect=REMOVED):
    """Runs the uninstaller of the product in `folder` (a Windows path)
    with a log; returns the log's text once the batch file that removes
    the uninstaller's own files has run."""
    log = new_log_path()
    result = px.wine([c_path(px, folder + "\\uninst.exe"), *args, "-log", log], timeout=180)
    text = read_log(px, log)
    assert result.returncode == expect, (result, text)
    wait_for_self_removal(px, text)
    return text


def new_log_path():
    return "C:\\uninstall-" + str(time.monotonic_ns()) + ".log"


def read_log(px, log):
    text = ""
    if os.path.exists(c_path(px, log)):
        with open(c_path(px, log), encoding="latin-1") as f:
            text = f.read()
        os.remove(c_path(px, log))
    return text


def wait_for_self_removal(px, log_text, timeout=30):
    """The batch file that removes the uninstaller (and the folders that
    held only it) runs after it ends and deletes itself last."""
    m = re.search(r"own files removed after the end: (.*\.bat)", log_text)
    assert m, log_text
    path = c_path(px, m.group(1).strip())
    deadline = time.time() + timeout
    while os.path.exists(path) and time.time() < deadline:
        time.sleep(0.1)
    # The temporary copy the uninstaller ran from went with it.
    assert not glob.glob(os.path.join(os.path.dirname(path), "pdu*.tmp")), os.listdir(os.path.dirname(path))


def files_of(px):
    """Every file and folder below drive_c but Windows', the temporary
    folders and the call log of the test DLL."""
    root = px.drive_c()
    seen = set()
    for here, dirs, names in os.walk(root):
        rel = os.path.relpath(here, root)
        parts = [] if rel == "." else rel.split(os.sep)
        if parts and parts[0].lower() == "windows":
            dirs[:] = []
            continue
        dirs[:] = [d for d in dirs if d.lower() != "temp" and not (not parts and d.lower() == "windows")]
        for d in dirs:
            seen.add("/".join(parts + [d]) + "/")
        for n in names:
            if n.lower().startswith("uninstall-") or n == "pendrel-calls.log":
                continue
            seen.add("/".join(parts + [n]))
    return seen


def registry_of(px, tmp):
    """The exported HKLM\\Software, HKCU\\Software and the machine
    Environment: a set of (key, line) without Wine's own noise."""
    lines = set()
    for i, key in enumerate(("HKLM\\Software", "HKCU\\Software", ENV_KEY, SERVICES_KEY)):
        out = os.path.join(tmp, f"reg{i}.reg")
        result = px.wine(["reg", "export", key, px.windows_path(out), "/y"], timeout=120)
        assert result.returncode == 0, result
        with open(out, "rb") as f:
            text = f.read().decode("utf-16").replace("\r", "")
        current = ""
        for line in text.replace("\\\n  ", "").split("\n"):
            if line.startswith("["):
                current = line
            if not line.strip() or NOISE.search(current):
                continue
            lines.add((current, line))
    return lines


def snapshot(px, tmp):
    return files_of(px), registry_of(px, tmp)


def assert_same(before, after):
    gone_files, new_files = sorted(before[0] - after[0]), sorted(after[0] - before[0])
    gone_reg, new_reg = sorted(before[1] - after[1]), sorted(after[1] - before[1])
    assert (gone_files, new_files, gone_reg, new_reg) == ([], [], [], []), \
        f"files lost {gone_files} added {new_files}; registry lost {gone_reg} added {new_reg}"


def shared_count(px, path):
    out = px.reg_query(SHARED_KEY, path).stdout
    m = re.search(r"REG_DWORD\s+0x([0-9a-fA-F]+)", out)
    return int(m.group(1), 16) if m else None


# ---- A record written the way the stub writes it, for the tampered cases ----

def record_bytes(entries):
    """entries: (kind, view, flags, number, aux, [texts])."""
    body = b""
    for kind, view, flags, number, aux, texts in entries:
        body += struct.pack("<BBHII", kind, view, flags, number, aux)
        for t in texts:
            b = t.encode("latin-1")
            body += struct.pack("<I", len(b)) + b
    data = b"PDRC" + struct.pack("<II", 1, len(entries)) + body
    return data + struct.pack("<I", zlib.crc32(data) & 0xFFFFFFFF)


def read_record(path):
    """The entries of a record file as (kind, view, flags, number, aux, texts)."""
    counts = {1: 1, 2: 1, 3: 2, 4: 1, 5: 1, 6: 1, 7: 1, 8: 3, 9: 1, 10: 3, 11: 1, 12: 1, 13: 4, 14: 1, 15: 1, 16: 1}
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"PDRC" and zlib.crc32(data[:-4]) & 0xFFFFFFFF == struct.unpack("<I", data[-4:])[0]
    count = struct.unpack("<I", data[8:12])[0]
    at, out = 12, []
    for _ in range(count):
        kind, view, flags, number, aux = struct.unpack("<BBHII", data[at:at + 12])
        at += 12
        texts = []
        for _ in range(counts[kind]):
            n = struct.unpack("<I", data[at:at + 4])[0]
            texts.append(data[at + 4:at + 4 + n].decode("latin-1"))
            at += 4 + n
        out.append((kind, view, flags, number, aux, texts))
    return out


FILE, FOLDER, SHARED, ASSEMBLY, PIN = 3, 2, 4, 8, 16


# ---- The cases -----------------------------------------------------------

def test_every_kind_of_change_is_undone(px, uninstaller, hosts, work, tmp_path):
    """Files (one shared, one elsewhere, one in the 64-bit system folder, a font), a folder row, registry values in
    new and existing keys (one replaced, put back; one in the 64-bit view), shortcuts and an
    internet shortcut, INI entries in a file that was there, a Path entry,
    a COM server, a service: after the quiet uninstall the prefix is as before."""
    name = "Every Kind"
    payload = write_payload(os.path.join(work, "every-" + px.arch), {
        "app.exe": "app", "bin\\core.dll": "core", "bin\\common.dll": "common", "sys\\everykind.dll": "64", "fonts\\everykind.fon": "not a real font", "docs\\deep\\readme.txt": "r"})
    shutil.copy(os.path.join(hosts, "com_test_dll.dll"), os.path.join(payload, "server.dll"))
    # A value the package overwrites and a file the INI entries go into.
    px.wine(["reg", "add", r"HKCU\Software\Every Kind Co", "/v", "Theme", "/d", "blue", "/f"], check=True)
    os.makedirs(px.drive_c("Every Kind Data"), exist_ok=True)
    with open(px.drive_c("Every Kind Data", "settings.ini"), "wb") as f:
        f.write(b"[User]\r\nName=me\r\n")
    desc = description(name, uninstaller, payload, settings={
        "ini_file_path": "C:\\Every Kind Data\\settings.ini", "register_fonts": 1}, extra_lists={
        "file_list": {"destination": "<InstallFolder>", "files": {
            "bin\\common.dll": {"destination": "<CommonFiles>\\Every Kind Co\\common.dll", "shared": True},
            "sys\\everykind.dll": {"destination": "<Sys64>\\everykind.dll"},
            "fonts\\everykind.fon": {"destination": "<Fonts>\\everykind.fon"}},
            "rows": [{"folder": "<InstallFolder>\\logs\\old"}]},
        "com_server_files": [{"source": "\\server.dll", "is_64bit": False}],
        "service_files": [{"source": "\\app.exe", "service_name": "EveryKindSvc", "display_name": "Every Kind"}],
        "group_shortcuts": [
            {"label": "", "target": "<InstallFolder>\\app.exe", "name": "Every Kind", "show_command": "normal"},
            {"label": "", "target": "https://example.invalid/", "name": "Every Kind Web", "show_command": "normal"}],
        "desktop_shortcuts": [{"target": "<InstallFolder>\\app.exe", "name": "Every Kind"}],
        "ini_entries": [{"section": "Settings", "keys": {"Folder": "<InstallFolder>"}},
                        {"section": "User", "keys": {"Name": "installer"}}],
        "path_folders": ["<InstallFolder>\\bin"],
    })
    desc["lists"]["registry"].append({"key": "HKCU\\Software\\Every Kind Co", "values": [
        {"name": "Theme", "data": "green"}, {"name": "Flags", "data": [1, 0, 2], "type": "Binary/Hex"}]})
    desc["lists"]["registry"].append({"key": "HKLM\\Software\\Every Kind Co\\Deep\\Deeper", "name": "N", "data": "1"})
    # The 64-bit view (a row skipped on 32-bit Windows).
    desc["lists"]["registry"].append({"key": "HKLM\\Software\\Every Kind Co 64", "name": "N", "data": "1",
                                      "view64": True})
    exe = build(work, "every-" + px.arch, desc)

    before = snapshot(px, str(tmp_path))
    install(px, exe)
    folder = program_files(px) + "\\" + name
    assert os.path.isfile(c_path(px, folder + "\\uninst.rec"))
    assert "green" in px.reg_query(r"HKCU\Software\Every Kind Co", "Theme").stdout
    assert shared_count(px, program_files(px) + "\\Common Files\\Every Kind Co\\common.dll") == 1
    assert px.reg_query(SERVICES_KEY + "\\EveryKindSvc").returncode == 0
    # <Sys64> is the 64-bit system folder: system32 itself in both prefixes.
    sys64 = px.drive_c("windows", "system32", "everykind.dll")
    assert os.path.isfile(sys64)
    font = px.drive_c("windows", "Fonts", "everykind.fon")
    assert os.path.isfile(font)
    if px.arch == "win64":
        assert px.reg_query(r"HKLM\Software\Every Kind Co 64", "N", view64=True).returncode == 0

    log = uninstall(px, folder, "/S")
    assert "unregistered|" in open(px.drive_c("pendrel-calls.log"), encoding="latin-1").read()
    assert "refused" not in log, log
    # A key is told kept only when it stays: not the SharedDLLs key that the
    # shared count's removal empties and deletes later.
    kept = re.findall(r"registry key kept \(not empty\): (.*)", log)
    assert not [k for k in kept if f"registry key {k}: deleted" in log], log
    assert_same(before, snapshot(px, str(tmp_path)))
    assert "blue" in px.reg_query(r"HKCU\Software\Every Kind Co", "Theme").stdout
    assert not os.path.exists(sys64) and not os.path.exists(font)
    with open(px.drive_c("Every Kind Data", "settings.ini"), "rb") as f:
        assert f.read().replace(b"\r\n", b"\n").strip() == b"[User]\nName=me"


def test_shared_library_goes_with_its_last_product(px, uninstaller, work):
    common = {"bin\\lib.dll": {"destination": "<CommonFiles>\\Shared Co\\lib.dll", "shared": True}}
    folders = []
    for name in ("Share One", "Share Two"):
        payload = write_payload(os.path.join(work, f"{name}-{px.arch}"), {"a.exe": name, "bin\\lib.dll": "lib"})
        install(px, build(work, f"{name}-{px.arch}", description(name, uninstaller, payload, extra_lists={
            "file_list": {"destination": "<InstallFolder>", "files": common}})))
        folders.append(program_files(px) + "\\" + name)
    lib = program_files(px) + "\\Common Files\\Shared Co\\lib.dll"
    assert shared_count(px, lib) == 2

    uninstall(px, folders[0], "/S")
    assert os.path.isfile(c_path(px, lib)) and shared_count(px, lib) == 1
    assert not os.path.exists(c_path(px, folders[0]))
    uninstall(px, folders[1], "/quiet")
    assert not os.path.exists(c_path(px, lib)) and shared_count(px, lib) is None
    assert not os.path.exists(c_path(px, program_files(px) + "\\Common Files\\Shared Co"))


def test_upgrade_then_uninstall_removes_both_versions(px, uninstaller, work):
    name = "Tiny Upgrade"
    v1 = write_payload(os.path.join(work, f"v1-{px.arch}"), {"app.exe": "1.0", "old.dll": "old", "keep\\a.txt": "a"})
    v2 = write_payload(os.path.join(work, f"v2-{px.arch}"), {"app.exe": "1.1", "new.dll": "new", "keep\\a.txt": "a",
                                                             "plugins\\p.dll": "p"})
    folder = "C:\\Apps\\Tiny Upgrade"
    for version, payload in (("1.0", v1), ("1.1", v2)):
        install(px, build(work, f"tiny-{version}-{px.arch}", description(
            name, uninstaller, payload, version=version, folder=folder, settings={"replace_mode": 0})))
    entries = read_record(c_path(px, folder + "\\uninst.rec"))
    paths = [e[5][0] for e in entries if e[0] == FILE]
    assert len(paths) == len(set(p.lower() for p in paths)), paths  # nothing twice
    assert {folder + "\\old.dll", folder + "\\new.dll", folder + "\\plugins\\p.dll"} <= set(paths)
    # The first run's facts stay: app.exe was not there before the product.
    assert [e[2] for e in entries if e[0] == FILE and e[5][0] == folder + "\\app.exe"] == [0]
    assert "Tiny Upgrade" in [e[5][0] for e in entries if e[0] == 1]

    log = uninstall(px, folder, "/S")
    assert not os.path.exists(c_path(px, folder))
    assert not os.path.exists(px.drive_c("Apps")), "the install made C:\\Apps too"
    # They held only the uninstaller, which the batch file removes after it
    # ends: the log says so, and keeps none of them.
    for gone in (folder, "C:\\Apps"):
        assert "folder removed with the uninstaller, after it ends: " + gone + "\n" in log, log
    assert "folder kept" not in log, log


def test_user_file_keeps_its_folder_and_a_file_in_use_goes_at_the_restart(px, uninstaller, hosts, work):
    """Files held open go at the restart, and so does a folder that holds
    nothing else; a folder with the user's own file stays."""
    name = "Held Product"
    payload = write_payload(os.path.join(work, f"held-{px.arch}"), {"app.exe": "a", "data\\held.dat": "h",
                                                                    "data\\other.dat": "o", "only\\held.dll": "d"})
    install(px, build(work, f"held-{px.arch}", description(name, uninstaller, payload)))
    folder = program_files(px) + "\\" + name
    with open(c_path(px, folder + "\\data\\mine.txt"), "w") as f:
        f.write("the user's")

    release = px.drive_c("release-held")
    holders = []
    with px.output_file() as out:
        for held in ("app.exe", "only\\held.dll"):
            holders.append(px.start([os.path.join(hosts, "hold_file.exe"), folder + "\\" + held,
                                     px.windows_path(release)], stdout=out))
        deadline = time.time() + 20
        while time.time() < deadline:
            out.seek(0)
            if out.read().count("held") == 2:
                break
            time.sleep(0.05)
        log = uninstall(px, folder, "/S", expect=RESTART)
        open(release, "w").close()
        for holder in holders:
            holder.wait(timeout=30)
    os.remove(release)
    assert "in use, deleted at the restart: " + folder + "\\app.exe" in log, log
    assert "folder removed at the restart: " + folder + "\\only" in log, log
    assert "folder kept (it holds other files): " + folder + "\\data" in log, log
    assert "folder kept (it holds other files): " + folder + "\n" in log, log
    assert os.path.isfile(c_path(px, folder + "\\data\\mine.txt"))
    assert not os.path.exists(c_path(px, folder + "\\data\\held.dat"))
    assert os.path.isfile(c_path(px, folder + "\\app.exe"))

    px.wine(["wineboot", "-r"], timeout=180)
    assert not os.path.exists(c_path(px, folder + "\\app.exe"))
    assert not os.path.exists(c_path(px, folder + "\\only"))
    assert os.path.isfile(c_path(px, folder + "\\data\\mine.txt"))
    shutil.rmtree(c_path(px, folder))


def test_confirmation_cancel_and_wine_uninstaller(px, uninstaller, robot_exe, work):
    """The robot answers the confirmation: No removes nothing (1602), Yes
    removes the product and the last message names it; then `wine
    uninstaller --remove` runs the quiet string of another product."""
    name = "Asked Product"
    payload = write_payload(os.path.join(work, f"asked-{px.arch}"), {"app.exe": "a"})
    exe = build(work, f"asked-{px.arch}", description(name, uninstaller, payload))
    install(px, exe)
    folder = program_files(px) + "\\" + name
    program = c_path(px, folder + "\\uninst.exe")
    title = f"{name} Setup"
    shots = os.path.join(os.environ["PENDREL_NATIVE_DIR"], "uninstall-shots")
    os.makedirs(shots, exist_ok=True)
    run = run_with_robot(px, robot_exe, [program], f"""
        wait-window "{title}" 20000
        expect-buttons &Yes|&No
        wait-painted
        screenshot {q(px.windows_path(os.path.join(shots, f"confirm-{px.arch}.bmp")))}
        press &No
        """)
    assert run.robot_rc == 0, run.report()
    assert run.program_rc == CANCELLED, run.report()
    assert os.path.isfile(c_path(px, folder + "\\app.exe"))
    assert os.path.isfile(program)

    log = new_log_path()
    run = run_with_robot(px, robot_exe, [program, "-log", log], f"""
        wait-window "{title}" 20000
        press &Yes
        wait-window "{title}" 20000
        wait-painted
        screenshot {q(px.windows_path(os.path.join(shots, f"removed-{px.arch}.bmp")))}
        press OK
        """)
    assert run.robot_rc == 0, run.report()
    assert run.program_rc == REMOVED, run.report()
    wait_for_self_removal(px, read_log(px, log))
    assert not os.path.exists(c_path(px, folder))

    quiet = description("Listed Product", uninstaller, payload)
    log = new_log_path()
    quiet["lists"]["registry"][0]["values"][3]["data"] = f"\"<InstallFolder>\\uninst.exe\" /S -log {log}"
    install(px, build(work, f"listed-{px.arch}", quiet))
    listed = px.wine(["uninstaller", "--list"]).stdout
    assert "Listed Product" in listed, listed
    px.wine(["uninstaller", "--remove", "Listed Product"], timeout=120)
    wait_for_self_removal(px, read_log(px, log))
    assert not os.path.exists(c_path(px, program_files(px) + "\\Listed Product"))
    assert "Listed Product" not in px.wine(["uninstaller", "--list"]).stdout


def test_damaged_and_tampered_records(px, uninstaller, work):
    name = "Tampered Product"
    payload = write_payload(os.path.join(work, f"tampered-{px.arch}"), {"app.exe": "a", "b.txt": "b"})
    exe = build(work, f"tampered-{px.arch}", description(name, uninstaller, payload))
    install(px, exe)
    folder = program_files(px) + "\\" + name
    record = c_path(px, folder + "\\uninst.rec")
    with open(record, "rb") as f:
        good = f.read()

    # Cut, flipped and missing: nothing at all is removed.
    for bad in (good[:len(good) // 2], good[:20] + bytes([good[20] ^ 0x55]) + good[21:], None):
        if bad is None:
            os.remove(record)
        else:
            with open(record, "wb") as f:
                f.write(bad)
        log = uninstall(px, folder, "/S", expect=FAILED)
        assert ("missing" if bad is None else "damaged" if len(bad) == len(good) else "truncated") in log, log
        assert os.path.isfile(c_path(px, folder + "\\app.exe"))
        assert os.path.isfile(c_path(px, folder + "\\uninst.exe"))

    # Entries outside the install are refused, the others undone; a link in
    # the install folder (Wine shows a Linux symbolic link as one) leads
    # elsewhere.
    victim = px.drive_c("victim.txt")
    with open(victim, "w") as f:
        f.write("keep me")
    elsewhere = os.path.join(work, f"elsewhere-{px.arch}")
    os.makedirs(elsewhere, exist_ok=True)
    with open(os.path.join(elsewhere, "victim.txt"), "w") as f:
        f.write("keep me")
    os.symlink(elsewhere, c_path(px, folder + "\\link"))
    entries = [(FILE, 0, 0, 0, 0, [folder + "\\app.exe", ""]),
               (FILE, 0, 0, 0, 0, [folder + "\\link\\victim.txt", ""]),
               (FOLDER, 0, 0, 0, 0, [folder + "\\link"]),
               (FILE, 0, 0, 0, 0, [folder + "\\..\\..\\victim.txt", ""]),
               (FILE, 0, 0, 0, 0, ["Z:" + os.path.abspath(victim).replace("/", "\\"), ""]),
               (FOLDER, 0, 0, 0, 0, [folder + "\\."]),
               # Wine's shell has no pin verbs: the unpin verb is looked up and not found.
               (PIN, 0, 0, 5387, 0, [folder + "\\app.exe"]),
               (PIN, 0, 0, 5387, 0, ["C:\\windows\\..\\victim.txt"]),
               (10, 0, 0, 0x80000002, 0, ["", "DisplayName", ""])]
    with open(record, "wb") as f:
        f.write(record_bytes(entries))
    log = uninstall(px, folder, "/S", expect=FAILED)
    assert log.count("refused") >= 7, log
    assert "pin of " + folder + "\\app.exe: not there" in log, log
    assert os.path.isfile(victim) and os.path.isfile(os.path.join(elsewhere, "victim.txt"))
    assert not os.path.exists(c_path(px, folder + "\\app.exe"))
    # b.txt was not in the record: it stays, and so does its folder.
    assert os.path.isfile(c_path(px, folder + "\\b.txt"))
    os.remove(victim)
    os.remove(c_path(px, folder + "\\link"))
    shutil.rmtree(c_path(px, folder))


def test_running_product_program_is_ended_first(px, uninstaller, hosts, work):
    """The program the package's search looks for among the running
    processes is closed (it ends on WM_CLOSE) before its files go."""
    name = "Running Product"
    payload = write_payload(os.path.join(work, f"running-{px.arch}"), {"readme.txt": "r"})
    shutil.copy(os.path.join(hosts, "product_program.exe"), os.path.join(payload, "runprod.exe"))
    desc = description(name, uninstaller, payload)
    desc["strings"]["previous_install_search"] = "5;RUNPROD.EXE|"
    install(px, build(work, f"running-{px.arch}", desc))
    folder = program_files(px) + "\\" + name
    ready = c_path(px, folder + "\\ready")
    product = px.start([c_path(px, folder + "\\runprod.exe"), "closes", folder + "\\ready"])
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        assert product.poll() is None and time.monotonic() < deadline, "the product did not start"
        time.sleep(0.05)
    time.sleep(0.3)
    os.remove(ready)
    log = uninstall(px, folder, "/S")
    assert "running program runprod.exe: ended" in log.lower(), log
    product.wait(timeout=10)
    assert product.returncode == 7
    assert not os.path.exists(c_path(px, folder))


def test_replaced_file_is_put_back_from_its_backup(px, uninstaller, work):
    """A file that was there before the install and was backed up when the
    install replaced it comes back; the backup folder goes; a file the
    package never named stays."""
    name = "Backed Product"
    folder = "C:\\Backed Product"
    os.makedirs(c_path(px, folder), exist_ok=True)
    for file in ("config.txt", "plain.txt"):
        with open(c_path(px, folder + "\\" + file), "w") as f:
            f.write("the user's " + file)
    payload = write_payload(os.path.join(work, f"backed-{px.arch}"), {"config.txt": "new", "app.exe": "a"})
    desc = description(name, uninstaller, payload, folder=folder, settings={
        "replace_mode": 0, "backup_replaced_files": 1, "backup_folder": "<InstallFolder>\\Backup"})
    install(px, build(work, f"backed-{px.arch}", desc))
    with open(c_path(px, folder + "\\config.txt")) as f:
        assert f.read() == "new"
    assert os.path.isfile(c_path(px, folder + "\\Backup\\config.txt"))

    uninstall(px, folder, "/S")
    with open(c_path(px, folder + "\\config.txt")) as f:
        assert f.read() == "the user's config.txt"
    assert not os.path.exists(c_path(px, folder + "\\Backup"))
    assert not os.path.exists(c_path(px, folder + "\\app.exe"))
    assert sorted(os.listdir(c_path(px, folder))) == ["config.txt", "plain.txt"]
    shutil.rmtree(c_path(px, folder))


def test_assemblies_are_unregistered_with_the_tools_the_install_used(px, uninstaller, hosts, work, tmp_path):
    """A .NET assembly registered for COM, put into the assembly cache with
    the package's cache helper, compiled to native images and run through
    its installers (stand-ins for the Framework's tools and the helper
    write the call log) is taken back with the same tools, backwards: the
    helper is the copy the install kept beside the uninstaller; afterwards
    the prefix is as before."""
    import call_log
    folder = px.drive_c("FakeNet", "v2.0.50727")
    os.makedirs(folder, exist_ok=True)
    for tool in ("regasm.exe", "ngen.exe", "installutil.exe"):
        shutil.copy(os.path.join(hosts, "call_recorder.exe"), os.path.join(folder, tool))
    px.wine(["reg", "add", "HKLM\\SOFTWARE\\Microsoft\\.NETFramework", "/v", "InstallRoot", "/t", "REG_SZ",
             "/d", "C:\\FakeNet\\", "/f"], check=True)
    name = "Managed Product"
    payload = write_payload(os.path.join(work, f"managed-{px.arch}"), {"m.dll": "assembly"})
    helper = os.path.join(work, f"gac-{px.arch}", "gachelp.exe")
    os.makedirs(os.path.dirname(helper), exist_ok=True)
    shutil.copy(os.path.join(hosts, "call_recorder.exe"), helper)
    desc = description(name, uninstaller, payload, extra_lists={
        "dotnet_assemblies": [{"path": "<InstallFolder>\\m.dll", "options": "M, Version=1.0", "flags": str(0xF)}]})
    desc["resources"] = [{"type": "IDR_GAC", "cabinet_of": [helper]}]
    exe = build(work, f"managed-{px.arch}", desc)
    call_log.clear_log(px)
    before = snapshot(px, str(tmp_path))
    install(px, exe)
    target = program_files(px) + "\\" + name
    assert len(call_log.read_log(px, expected=4)) == 4
    kept = target + "\\uninst.gac.exe"
    assert os.path.isfile(c_path(px, kept))
    assert [(e[5][0], e[5][1], e[5][2], e[3]) for e in read_record(c_path(px, target + "\\uninst.rec"))
            if e[0] == ASSEMBLY] == [(target + "\\m.dll", kept, "M, Version=1.0", 0xF)]
    call_log.clear_log(px)
    uninstall(px, target, "/S")
    tools = "C:\\FakeNet\\v2.0.50727\\"
    # Each tool is waited for before the next starts, and before the files go.
    assert call_log.read_log(px, expected=4, timeout=0) == [
        f'installutil.exe|"{tools}installutil.exe" /u /LogFile= "{target}\\m.dll"',
        f'ngen.exe|"{tools}ngen.exe" uninstall "M, Version=1.0" /silent',
        f'uninst.gac.exe|"{kept}" /u "M, Version=1.0"',
        f'regasm.exe|"{tools}regasm.exe" /u "{target}\\m.dll" /silent']
    assert not os.path.exists(c_path(px, target))
    assert_same(before, snapshot(px, str(tmp_path)))


def test_com_servers_of_every_kind_are_unregistered(px, uninstaller, hosts, work, tmp_path):
    """A server program in the install folder (/RegServer, /UnregServer),
    and under WOW64 a 64-bit library (the 64-bit regsvr32) and a 64-bit
    server program in the real system folder: each is unregistered the way
    it was registered, waited for, and the prefix is as before. A 32-bit prefix
    registers and unregisters no 64-bit server."""
    import call_log
    name = "Served Product"
    payload = write_payload(os.path.join(work, f"served-{px.arch}"), {"readme.txt": "r"})
    shutil.copy(os.path.join(hosts, "call_recorder.exe"), os.path.join(payload, "server.exe"))
    shutil.copy(os.path.join(hosts, "call_recorder.exe"), os.path.join(payload, "pdsrv64.exe"))
    shutil.copy(os.path.join(os.environ["PENDREL_WINDOWS64_DIR"], "com_test_dll64.dll"),
                os.path.join(payload, "srv64.dll"))
    desc = description(name, uninstaller, payload, extra_lists={
        "file_list": {"destination": "<InstallFolder>", "files": {"pdsrv64.exe": {"destination": "<Sys64>\\pdsrv64.exe"}}},
        "com_server_files": [{"source": "\\server.exe", "is_64bit": False},
                             {"source": "\\srv64.dll", "is_64bit": True},
                             {"source": "\\pdsrv64.exe", "is_64bit": True}]})
    exe = build(work, f"served-{px.arch}", desc)
    target = program_files(px) + "\\" + name
    system = "C:\\windows\\system32\\pdsrv64.exe"
    if px.arch == "win64":
        registered = [f'server.exe|"{target}\\server.exe" /REGSERVER', f"registered|{target}\\srv64.dll",
                      f'pdsrv64.exe|"{system}" /REGSERVER']
        unregistered = [f'pdsrv64.exe|"{system}" /UnregServer', f"unregistered|{target}\\srv64.dll",
                        f'server.exe|"{target}\\server.exe" /UnregServer']
    else:
        registered = [f'server.exe|"{target}\\server.exe" /REGSERVER']
        unregistered = [f'server.exe|"{target}\\server.exe" /UnregServer']
    call_log.clear_log(px)
    before = snapshot(px, str(tmp_path))
    install(px, exe)
    assert sorted(call_log.read_log(px, expected=len(registered))) == sorted(registered)
    assert os.path.isfile(px.drive_c("windows", "system32", "pdsrv64.exe"))
    call_log.clear_log(px)
    uninstall(px, target, "/S")
    assert sorted(call_log.read_log(px, expected=len(unregistered), timeout=2)) == sorted(unregistered)
    assert not os.path.exists(px.drive_c("windows", "system32", "pdsrv64.exe"))
    assert_same(before, snapshot(px, str(tmp_path)))


def test_progress_window_of_a_long_removal(px, uninstaller, hosts, robot_exe, work):
    """A removal of many entries shows its progress window after the
    confirmation (held on the screen while the product's program, which
    ignores being asked to close, is waited for; the test then ends it), and
    the last message after it. The robot keeps a picture of the window."""
    import threading
    name = "Long Product"
    files = {f"notes\\note{i:03}.txt": f"note {i}" for i in range(220)}
    payload = write_payload(os.path.join(work, f"long-{px.arch}"), files)
    shutil.copy(os.path.join(hosts, "product_program.exe"), os.path.join(payload, "longprod.exe"))
    desc = description(name, uninstaller, payload)
    desc["strings"]["previous_install_search"] = "5;LONGPROD.EXE|"
    install(px, build(work, f"long-{px.arch}", desc))
    folder = program_files(px) + "\\" + name
    ready = c_path(px, folder + "\\ready")
    product = px.start([c_path(px, folder + "\\longprod.exe"), "ignores", folder + "\\ready"])
    deadline = time.monotonic() + 30
    while not os.path.exists(ready):
        assert product.poll() is None and time.monotonic() < deadline, "the product did not start"
        time.sleep(0.05)
    os.remove(ready)
    shots = os.path.join(os.environ["PENDREL_NATIVE_DIR"], "uninstall-shots")
    os.makedirs(shots, exist_ok=True)
    shot = os.path.join(shots, f"progress-{px.arch}.bmp")
    if os.path.exists(shot):
        os.remove(shot)

    def end_product_after_the_picture():
        limit = time.monotonic() + 60
        while not os.path.exists(shot) and time.monotonic() < limit:
            time.sleep(0.1)
        time.sleep(0.5)  # the robot has written the whole picture
        product.kill()

    ender = threading.Thread(target=end_product_after_the_picture)
    ender.start()
    log = new_log_path()
    try:
        run = run_with_robot(px, robot_exe, [c_path(px, folder + "\\uninst.exe"), "-log", log], f"""
            wait-window "{name} Setup" 20000
            press &Yes
            wait-window "Removing {name}" 20000
            wait-painted
            screenshot {q(px.windows_path(shot))}
            wait-window "{name} Setup" 60000
            press OK
            """, timeout=90)
    finally:
        ender.join()
        product.wait(timeout=30)
    text = read_log(px, log)
    assert run.robot_rc == 0, run.report() + text
    assert run.program_rc == REMOVED, run.report() + text
    wait_for_self_removal(px, text)
    assert not os.path.exists(c_path(px, folder))
