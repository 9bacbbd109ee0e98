"""The stub's start with packages built by pendrel-pack: the setup data
loads exactly as the builder wrote it (the loader host prints what it
loaded), a normal package runs to its clean-up, and the early failures end
with internal errors 100 and 101, the 64-bit refusal and their exit codes;
the RunOnce value "Pendrel" is deleted at every start; "-s " on the command
line starts the continuation run."""

import ctypes
import ctypes.util
import glob
import os
import re
import struct
import subprocess

import pytest

import packages
from robot import q, run_with_robot

RUNONCE = r"HKLM\Software\Microsoft\Windows\CurrentVersion\RunOnce"
INTERNAL_ERROR = "Setup has internal error {}. Please contact your software provider for help."
NEEDS_64BIT = "This installation is only for 64-bit Windows. Please contact your software provider for help."

# A small normal package: nothing in it gets beyond the start yet.
PLAIN = {
    "settings": {"destination_folder": "<ProgramFiles>\\Plain", "background_mode": 2},
    "strings": {"product_name": "Plain Product"},
    "messages": {"needs_64bit_windows": {"title": "Plain Product - Error", "text": NEEDS_64BIT}},
}


def with_settings(description, **settings):
    out = dict(description)
    out["settings"] = dict(description["settings"], **settings)
    return out


def temp_folder(prefix):
    """The prefix's system temporary folder on the host."""
    found = [p for p in glob.glob(prefix.drive_c("users", "*", "Temp"))
             if os.sep + "Public" + os.sep not in p]
    assert len(found) == 1, found
    return found[0]


class FolderWatch:
    """Records the names created in a host folder (inotify), so that a test
    sees folders that a program makes and removes again while it runs."""
    IN_CREATE = 0x100
    IN_ISDIR = 0x40000000
    IN_NONBLOCK = 0o4000

    def __init__(self, folder):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        assert self.libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_CREATE) >= 0

    def created_folders(self):
        names = []
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return names
            at = 0
            while at < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                if mask & self.IN_ISDIR:
                    names.append(name)
                at += 16 + length

    def close(self):
        os.close(self.fd)


def listing(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


@pytest.fixture
def build(pendrel_pack, stub, tmp_path):
    """build(description, name=..., raw_setup_data=..., on=stub) -> package path."""
    def run(description, name="setup", raw_setup_data=None, on=None):
        return packages.pack(pendrel_pack, description, on or stub, str(tmp_path), name=name,
                             raw_setup_data=raw_setup_data)
    return run


def expect_box(prefix, robot_exe, args, title, text, exit_code):
    """Runs args; the robot finds the message box, checks it and presses OK."""
    run = run_with_robot(prefix, robot_exe, args, f"""
        wait-window {q(title)} 20000
        expect-buttons "OK"
        expect-text 65535 {q(text)}
        press "OK"
        exit-code {exit_code}
    """)
    run.check()
    assert run.program_rc == exit_code, run.report()
    return run


# ---- the round trip through the loader host --------------------------------

COUNTED_ROWS = {"group_shortcuts": 1, "desktop_shortcuts": 2, "sendto_shortcuts": 3,
                "start_menu_shortcuts": 1, "startup_shortcuts": 2, "quick_launch_shortcuts": 1,
                "programs_shortcuts": 2, "taskbar_pins": 1, "start_menu_pins": 2, "start_pins": 3}
COUNT_FIELDS = {"program_count", "page_count", "cabinet_count"} | {
    name.replace("_shortcuts", "_shortcut_count").replace("_pins", "_pin_count")
    for name in COUNTED_ROWS}
PAGE_ARRAYS = {"page_type": "type", "page_text_generated": "text_generated",
               "page_text_is_rtf": "text_is_rtf", "page_text_white": "text_white",
               "page_no_back": "no_back"}
PROGRAM_ARRAYS = {"program_use_batch": "use_batch", "program_show_command": "show_command",
                  "program_wait": "wait", "program_install_condition": "install_condition",
                  "program_os_condition": "os_condition",
                  "program_before_install": "before_install", "program_embedded": "embedded"}
FONT = {"height": -13, "width": 2, "escapement": 3, "orientation": 4, "weight": 700,
        "italic": 1, "underline": 1, "strike_out": 0, "charset": 238, "out_precision": 3,
        "clip_precision": 2, "quality": 5, "pitch_and_family": 34, "face_name": "Tahoma"}
CABINETS = ["first.cab", "second.cab", "third.cab"]
BLOCKS = {  # every block as bytes; the skipped ones are not kept
    "skipped_block_0": b"\x01\x02", "skipped_block_1": b"skip",
    "background_image_block": bytes(range(40)), "page_document_block": b"\x03\x00\x00\x00doc",
    "registry_block": b"HKEY_CURRENT_USER\\Software\\S;N;d;String;N|\x00",
    "uninstaller_program_block": b"MZ\x90\x00", "uninstaller_data_block": b"\xff" * 9,
    "component_name_block": b"A\x00B\x00", "component_description_block": b"da\x00db\x00",
    "component_icon_block": b"|a.ico\x00|b.ico\x00",
    "component_program_block": b"0||a.exe||\x00",
}


def escaped(data):
    """The loader host's form of a text: bytes outside ' '..'~' as \\xHH."""
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b <= 0x7E:
            out.append(chr(b))
        else:
            out.append(f"\\x{b:02x}")
    return "".join(out)


def text(value):
    return escaped(value.encode("cp1252"))


def icon_file(size=16):
    """A size x size, 32-bit .ico file with one image (the builder's input)."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    colors = bytes((x * 16) % 256 for x in range(size * size * 4))
    mask = bytes(size * ((size + 31) // 32 * 4))
    image = header + colors + mask
    return struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


def fields(pendrel_pack):
    out = subprocess.run([pendrel_pack, "--fields"], check=True, capture_output=True,
                         text=True).stdout
    # name, offset, size and kind lead each line; the meaning follows.
    return [(n, int(o), int(s), k) for n, o, s, k in (line.split()[:4] for line in out.splitlines())]


def single_slots(pendrel_pack):
    out = subprocess.run([pendrel_pack, "--slots"], check=True, capture_output=True,
                         text=True).stdout
    return [line for line in out.splitlines() if " " not in line]


def round_trip_package(pendrel_pack, tmp_path):
    """A description that gives every setting, slot, message and block a
    value of its own, and the lines the loader host must print for it."""
    settings, expected = {}, {}
    pages = [{"type": 3 * i + 1, "title": f"Title {i}", "subtitle": f"Sub {i} %s",
              "text": f"Text {i}", "help_label": f"Help {i}", "help_file": f"h{i}.chm",
              "text_generated": i, "text_is_rtf": i + 1, "text_white": i + 2, "no_back": i + 3}
             for i in range(3)]
    programs = [{"path": f"<InstallFolder>\\p{i}.exe", "document": f"d{i}.txt",
                 "arguments": f"/a{i}", "wait": i + 1, "show_command": i + 2, "use_batch": i + 3,
                 "install_condition": i + 4, "os_condition": i + 5, "before_install": i + 6,
                 "embedded": i + 7} for i in range(2)]
    derived = {"program_count": len(programs), "page_count": len(pages),
               "cabinet_count": len(CABINETS)}
    for name, rows in COUNTED_ROWS.items():
        derived[name.replace("_shortcuts", "_shortcut_count").replace("_pins", "_pin_count")] = rows

    for i, (name, offset, size, kind) in enumerate(fields(pendrel_pack)):
        key = f"setting {name}"
        if name in COUNT_FIELDS:
            expected[key] = str(derived[name])
        elif name in PAGE_ARRAYS or name in PROGRAM_ARRAYS:
            rows, item = (pages, PAGE_ARRAYS[name]) if name in PAGE_ARRAYS else \
                (programs, PROGRAM_ARRAYS[name])
            values = [row[item] for row in rows] + [0] * (size // 4 - len(rows))
            expected[key] = ",".join(str(v) for v in values)
        elif name == "component_count":
            settings[name] = 2
            expected[key] = "2"
        elif name == "per_user_install":
            # A per-user package refuses much of what the other values ask
            # for (test_unattended.py packs one): left at 0.
            expected[key] = "0"
        elif kind in ("int32", "flag"):
            value = (i * 7919 + 13) * (-1 if i % 2 else 1) if kind == "int32" else i + 2
            settings[name] = value
            expected[key] = str(value)
        elif kind == "short":
            settings[name] = 0x10000 + i  # all 32 bits travel; readers take the low 16
            expected[key] = str(0x10000 + i)
        elif kind == "uint32":
            settings[name] = 0x80000000 + i
            expected[key] = str(0x80000000 + i)
        elif kind == "text":
            value = (f"{name} \u00e9\\" + "x" * size)[:size - 1]  # the longest text that fits
            settings[name] = value
            expected[key] = text(value)
        elif kind == "logfont":
            settings[name] = FONT
            expected[key] = ",".join(str(FONT[k]) for k in list(FONT)[:-1]) + "," + FONT["face_name"]
        elif kind == "reserved":
            data = bytes((i + k) % 256 for k in range(size))
            settings[name] = " ".join(f"{b:02x}" for b in data)
            expected[key] = data.hex()
        else:
            raise AssertionError(f"unknown kind {kind} of {name}")

    strings = {}
    for n, slot in enumerate(single_slots(pendrel_pack) + ["program_group_name"]):
        strings[slot] = f"{slot} {n} \u00fc"
        expected[f"slot {slot}"] = text(strings[slot])
    for i, page in enumerate(pages):
        for item in ("title", "subtitle", "text", "help_label", "help_file"):
            expected[f"slot page_{item}[{i}]"] = text(page[item])
    for i, program in enumerate(programs):
        for item in ("path", "document", "arguments"):
            expected[f"slot program_{item}[{i}]"] = text(program[item])

    messages = {}
    for k in range(22):
        # An empty title silences an entry, except entries 14 and 15.
        title = "" if k in (3, 15, 16) else f"Title {k} \u00e4"
        messages[str(k)] = {"title": title, "text": f"Text {k} %s"}
        expected[f"message {k} title"] = text(title)
        expected[f"message {k} text"] = text(f"Text {k} %s")
        expected[f"message {k} state"] = "2" if k in (3, 16) else "1"
    expected["message 0 argument"] = text(strings["product_name"])

    lists = {}
    for name, rows in COUNTED_ROWS.items():
        lists[name] = [f"{name} row {j};x" for j in range(rows)]
        for j, row in enumerate(lists[name]):
            expected[f"slot {name}[{j}]"] = text(row)
    lists["cabinet_names"] = CABINETS
    for j, name in enumerate(CABINETS):
        expected[f"slot cabinet_names[{j}]"] = name

    blocks = {name: {"hex": " ".join(f"{b:02x}" for b in data)} for name, data in BLOCKS.items()}
    for name, data in BLOCKS.items():
        if not name.startswith("skipped"):
            expected[f"block {name}"] = data.hex()
    (tmp_path / "app.ico").write_bytes(icon_file())
    expected["icon"] = "16x16"

    description = {"string_encoding": "cp1252", "settings": settings, "strings": strings,
                   "messages": messages, "programs": programs, "pages": pages, "lists": lists,
                   "blocks": blocks, "icon": {"file": "app.ico"}}
    return description, expected


def host_values(output):
    out = {}
    for line in output.splitlines():
        key, sep, value = line.rstrip("\r").partition("=")
        assert sep, f"not a host line: {line!r}"
        assert key not in out, f"printed twice: {key}"
        out[key] = value
    return out


def test_loader_host_loads_every_setting_and_slot_the_builder_wrote(
        module_prefix32, pendrel_pack, loader_host, tmp_path):
    description, expected = round_trip_package(pendrel_pack, tmp_path)
    exe = packages.pack(pendrel_pack, description, loader_host, str(tmp_path), name="roundtrip")
    before = listing(temp_folder(module_prefix32))
    result = module_prefix32.wine([exe], timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
    values = host_values(result.stdout)
    assert values.pop("extract") == "1"
    assert values.pop("setup_data_file") == "pdsetup.dat"
    assert values.pop("load") == "1"
    missing = sorted(set(expected) - set(values))
    extra = sorted(set(values) - set(expected))
    wrong = sorted(k for k in expected if k in values and values[k] != expected[k])
    assert not missing and not extra and not wrong, (
        f"missing {missing}\nextra {extra}\n" +
        "\n".join(f"{k}: got {values[k]!r}, want {expected[k]!r}" for k in wrong))
    # The ".dat" cabinet and the unpacked file are gone.
    assert listing(temp_folder(module_prefix32)) == before


# ---- the stub ----------------------------------------------------------------

def test_normal_package_ends_with_1_and_leaves_nothing_in_temp(module_prefix32, build):
    exe = build(PLAIN)
    temp = temp_folder(module_prefix32)
    before = listing(temp)
    watch = FolderWatch(temp)
    try:
        result = module_prefix32.wine([exe], timeout=60)
        made = watch.created_folders()
    finally:
        watch.close()
    assert result.returncode == 1
    # The dated run folder was made, and the clean-up removed it with the
    # setup data file and the cabinet file.
    assert len(made) == 1 and re.fullmatch(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d", made[0]), made
    assert listing(temp) == before


def test_package_without_setup_data_shows_internal_error_100(module_prefix32, robot_exe, stub):
    expect_box(module_prefix32, robot_exe, [stub], "Error", INTERNAL_ERROR.format(100), 0)


def test_setup_data_cabinet_with_an_unsafe_name_shows_internal_error_100(
        module_prefix32, robot_exe, build, tmp_path):
    exe = build(PLAIN)
    data = open(exe, "rb").read()
    # The setup data cabinet's entry name, changed in place to climb out of
    # the temporary folder.
    assert data.count(b"pdsetup.dat\x00") == 1
    with open(exe, "wb") as f:
        f.write(data.replace(b"pdsetup.dat\x00", b"..\\setup.da\x00"))
    expect_box(module_prefix32, robot_exe, [exe], "Error", INTERNAL_ERROR.format(100), 0)
    users = os.path.dirname(temp_folder(module_prefix32))
    assert not os.path.exists(os.path.join(users, "setup.da"))


def damaged_setup_data(kind, good):
    """Setup data that unpacks but does not load."""
    blocks_end = 0
    for _ in range(12):
        (length,) = struct.unpack_from("<I", good, blocks_end)
        blocks_end += 4 + length
    if kind == "no-string-table":
        return good[:blocks_end + 7928]
    if kind == "short-record":
        return good[:blocks_end + 7000]
    if kind == "block-past-the-end":
        return struct.pack("<I", 0) * 3 + struct.pack("<I", len(good)) + good[16:]
    if kind == "empty-file":
        return b""
    raise AssertionError(kind)


@pytest.mark.parametrize("kind", ["no-string-table", "short-record", "block-past-the-end",
                                  "empty-file"])
def test_setup_data_that_does_not_load_shows_internal_error_101(
        module_prefix32, robot_exe, build, pendrel_pack, tmp_path, kind):
    good = packages.setup_data_of(pendrel_pack, PLAIN, str(tmp_path))
    exe = build(PLAIN, raw_setup_data=damaged_setup_data(kind, good))
    temp = temp_folder(module_prefix32)
    expect_box(module_prefix32, robot_exe, [exe], "Error", INTERNAL_ERROR.format(101), 0)
    # After a failed load the unpacked file stays where it was unpacked.
    left = os.path.join(temp, "pdsetup.dat")
    assert os.path.isfile(left)
    os.unlink(left)


# (Under WOW64 the same package runs on: test_stub_starts.py, which has a
# 64-bit prefix anyway.)
def test_64bit_package_is_refused_on_32bit_windows(module_prefix32, robot_exe, build):
    exe = build(with_settings(PLAIN, is_64bit_package=1))
    temp = temp_folder(module_prefix32)
    expect_box(module_prefix32, robot_exe, [exe], "Plain Product - Error", NEEDS_64BIT, 0)
    left = os.path.join(temp, "pdsetup.dat")
    assert os.path.isfile(left)
    os.unlink(left)


def runonce_values(prefix):
    out = prefix.reg_query(RUNONCE).stdout
    return {line.split()[0] for line in out.splitlines() if "REG_" in line}


@pytest.mark.parametrize("arguments", [[], ["-s", r"C:\pending.dat"]], ids=["normal", "continuation"])
def test_runonce_value_pendrel_is_deleted_at_start(module_prefix32, build, arguments):
    exe = build(PLAIN)
    # "Pendrel-sfx12" is another package's continuation waiting for the
    # restart: no run but its own takes it away.
    for name in ("Pendrel", "Other", "Pendrel-sfx12"):
        module_prefix32.wine(["reg", "add", RUNONCE, "/v", name, "/d", r"C:\x.exe -s C:\p",
                              "/f"], check=True)
    assert {"Pendrel", "Other", "Pendrel-sfx12"} <= runonce_values(module_prefix32)
    result = module_prefix32.wine([exe] + arguments, timeout=60)
    # The continuation run's file is not there: it fails (1603, of which
    # Wine hands Linux the low 8 bits).
    assert result.returncode == (1603 % 256 if arguments else 1)
    values = runonce_values(module_prefix32)
    assert "Pendrel" not in values
    assert "Other" in values and "Pendrel-sfx12" in values
    for name in ("Other", "Pendrel-sfx12"):
        module_prefix32.wine(["reg", "delete", RUNONCE, "/v", name, "/f"], check=True)


@pytest.mark.parametrize("arguments,exit_code", [(["-s", r"C:\pending.dat"], 1603),
                                                 (["/x", "-s", "C:\\a b\\p.dat"], 1603)],
                         ids=["switch", "switch-later"])
def test_dash_s_and_a_blank_start_the_continuation_run(module_prefix32, robot_exe, stub,
                                                       arguments, exit_code):
    # The bare stub has no setup data: the continuation run never looks for
    # it and shows nothing. A file that is no pending-operations file (or
    # none at all) cannot be replayed: 1603, and the file stays.
    pending = module_prefix32.drive_c("pending.dat")
    with open(pending, "wb") as f:
        f.write(b"pending")
    try:
        run = run_with_robot(module_prefix32, robot_exe, [stub] + arguments, """
            expect-no-window "Error" 1500
        """)
        kept = os.path.exists(pending)
    finally:
        os.remove(pending)
    run.check()
    assert run.program_rc == exit_code % 256, run.report()  # Wine hands Linux the low 8 bits
    assert kept


def test_dash_s_without_a_blank_is_a_normal_run(module_prefix32, robot_exe, stub):
    expect_box(module_prefix32, robot_exe, [stub, "-s"], "Error", INTERNAL_ERROR.format(100), 0)
