"""The payload under Wine: the numbered "IDR_CAB" pieces joined into the
working folder, the extraction phase into "~pd30" (file times, attributes,
subfolders, cabinet sets, cancel), its error messages (missing pieces, a
corrupt cabinet, hostile entry names), cabinets and uncompressed files on
a floppy drive whose content the test swaps while the robot answers the
volume prompts, and the stub's own join step.

The payload host (tests/hosts/payload_host.cpp) is packed with
pendrel-pack like a setup program and prints what each step gave."""

import os
import shutil
import struct
import subprocess
import time

import pytest

import packages
import winerig
from robot import q, run_with_robot

DRIVE = "t:"  # the floppy drive of the module's prefix
EMPTY_DRIVE = "u:"  # a floppy drive without a disk until a test puts one in
WORK = "C:\\work\\"

# Every message the payload can show gets a title of its own, so that the
# robot can tell them apart.
TEXTS = {
    "path_not_created": "The path below could not be created.",
    "out_of_memory": "Not enough memory.",
    "extraction_aborted": "The extraction was aborted.",
    "file_not_extracted": "The file below could not be extracted.",
    "internal_error": "Setup has internal error %u. Please contact your software provider for help.",
    "insert_volume": "Please insert Volume Number %d into the removable drive.",
    "wrong_volume": "You have inserted the wrong Volume.  Please check the media and try again.",
    "disk_not_ready": "The disk is not ready for access.",
}
MESSAGES = {name: {"title": "Payload " + name, "text": text} for name, text in TEXTS.items()}
CAPTIONS = {"caption_ok": "&OK", "caption_cancel": "&Cancel", "caption_yes": "&Yes",
            "caption_no": "&No", "product_name": "Payload Product"}


def internal_error(number):
    return TEXTS["internal_error"].replace("%u", str(number))


def description(payload=None, lists=None, **settings):
    out = {"settings": dict({"background_mode": 2}, **settings),
           "strings": dict(CAPTIONS), "messages": MESSAGES}
    if payload is not None:
        out["payload"] = payload
    if lists is not None:
        out["lists"] = lists
    return out


def write_tree(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def tree(folder):
    """{stored name: bytes} of every file below folder."""
    out = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder).replace(os.sep, "\\")] = f.read()
    return out


def values(output):
    out = {}
    for line in output.splitlines():
        name, sep, value = line.partition("=")
        if sep:
            out.setdefault(name.strip(), []).append(value.rstrip("\r"))
    return out


def stored_cabinet(files, method=0, block=None):
    """A one-folder cabinet made here, byte by byte (MS-CAB): `block`
    replaces the data block's bytes, for a cabinet whose data is broken."""
    names = [name.encode("latin-1") + b"\0" for name, _ in files]
    data = b"".join(d for _, d in files)
    block = data if block is None else block
    entries_at = 36 + 8
    data_at = entries_at + sum(16 + len(n) for n in names)
    size = data_at + 8 + len(block)
    out = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, size, 0, entries_at, 0, 3, 1, 1, len(files), 0,
                                0x4242, 0)
    out += struct.pack("<IHH", data_at, 1, method)
    offset = 0
    for (name, payload), raw in zip(files, names):
        out += struct.pack("<IIHHHH", len(payload), offset, 0, 0x5A21, 0x6000, 0x20) + raw
        offset += len(payload)
    return out + struct.pack("<IHH", 0, len(block), len(data)) + block


@pytest.fixture(scope="module")
def host_prefix(tmp_path_factory):
    """One 32-bit prefix for the module, with a floppy drive T: whose
    folder the tests fill."""
    media = tmp_path_factory.mktemp("floppy")
    # A second floppy drive whose folder exists only while its disk is in.
    second = os.path.join(str(tmp_path_factory.mktemp("second")), "disk")
    with winerig.Prefix("win32", name="payload") as p:
        for letter, folder in ((DRIVE, str(media)), (EMPTY_DRIVE, second)):
            os.symlink(folder, os.path.join(p.path, "dosdevices", letter))
            p.wine(["reg", "add", r"HKLM\Software\Wine\Drives", "/v", letter, "/d", "floppy",
                    "/f"], check=True)
        p.restart_server()  # the mount manager reads the drive types when it starts
        p.media = str(media)
        p.second_media = second
        yield p


@pytest.fixture
def media(host_prefix):
    """The floppy's folder, emptied for the test."""
    for name in os.listdir(host_prefix.media):
        path = os.path.join(host_prefix.media, name)
        shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
    return host_prefix.media


@pytest.fixture
def work(host_prefix):
    """The host's working folder (C:\\work) on the Linux side, emptied."""
    path = host_prefix.drive_c("work")
    shutil.rmtree(path, ignore_errors=True)
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def payload_host(built_host):
    return built_host("payload_host.exe")


@pytest.fixture
def pack(pendrel_pack, payload_host, tmp_path):
    """pack(description, folder=None, on=None, options=()) -> the packed program."""
    def run(desc, folder=None, name="setup", on=None, options=()):
        return packages.pack(pendrel_pack, desc, on or payload_host, folder or str(tmp_path),
                             name=name, options=options)
    return run


def run_host(prefix, exe, *args, timeout=60):
    """Runs the host where no message may appear; its "name=value" lines."""
    windows_exe = exe if exe[1:2] == ":" else prefix.windows_path(exe)
    try:
        result = prefix.wine([windows_exe] + list(args), timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail("the host waited (a message was shown?)")
    return result.returncode, values(result.stdout)


def with_robot(prefix, robot_exe, exe, args, script):
    windows_exe = exe if exe[1:2] == ":" else prefix.windows_path(exe)
    run = run_with_robot(prefix, robot_exe, [windows_exe] + list(args), script, timeout=60)
    run.check()
    return run, values(run.program_out)


def box(title, text, press="OK"):
    """Robot steps: a message box with that title and text, answered."""
    return f"""
        wait-window {q(title)} 20000
        expect-text 65535 {q(text)}
        press {q(press)}
    """


def request(title, field=None, press="&OK"):
    """Robot steps: the request dialog with that title (and path field)."""
    return f"""
        wait-window {q(title)} 20000
        {f"expect-text 11021 {q(field)}" if field is not None else ""}
        press {q(press)}
    """


def filetime_of_dos(date, time_word):
    """The FILETIME of an MS-DOS local date and time, taken as local time of
    the prefix (which follows the machine's time zone)."""
    local = (1980 + (date >> 9), (date >> 5) & 15, date & 31, time_word >> 11, (time_word >> 5) & 63,
             (time_word & 31) * 2, 0, 0, -1)
    return (int(time.mktime(local)) + 11644473600) * 10_000_000


# ---- join and extraction ----------------------------------------------------

FILES = {"app.txt": b"application " * 300, "docs\\readme.txt": b"read me\r\n" * 50,
         "a\\b\\deep.bin": bytes(range(256)) * 40, "empty.dat": b""}


@pytest.mark.parametrize("compression", ["mszip", "lzx:16", "none"])
def test_pieces_join_and_extract_with_subfolders(host_prefix, pack, tmp_path, work, compression):
    write_tree(str(tmp_path / "payload"), FILES)
    exe = pack(description({"folder": "payload", "compression": compression, "piece_size": 700}))
    rc, out = run_host(host_prefix, exe, "--progress", "join", "extract")
    assert (rc, out["join"], out["extract"]) == (0, ["0"], ["1"]), out
    assert tree(os.path.join(work, "~pd30")) == FILES
    # One step per file: each file sets the count of those finished before it.
    assert out["progress"] == [str(len(FILES) - 1)]
    assert os.path.isfile(os.path.join(work, "pendrel1.cab"))  # the joined cabinet stays


@pytest.mark.parametrize("compression", ["lzx:21/1", "mszip"])
def test_payload_of_several_folders_compressed_on_threads(host_prefix, pack, tmp_path, work, compression):
    # Past one compression segment (4 MiB for LZX, 1 MiB for MSZIP), in
    # folders of about 2 MiB: the stub's reader takes the cabinet whole.
    files = {f"part{i}\\data{i}.bin": (b"%07d payload line\r\n" % n for n in range(i * 9000, i * 9000 + 120000))
             for i in range(3)}
    files = {name: b"".join(lines) for name, lines in files.items()}
    files["part1\\noise.bin"] = os.urandom(300000)
    write_tree(str(tmp_path / "payload"), files)
    exe = pack(description({"folder": "payload", "compression": compression, "piece_size": 1 << 20}),
               options=["--threads", "3", "--folder-size", str(2 << 20)])
    rc, out = run_host(host_prefix, exe, "join", "extract")
    assert (rc, out["join"], out["extract"]) == (0, ["0"], ["1"]), out
    assert tree(os.path.join(work, "~pd30")) == files


def test_times_and_attributes_of_extracted_files(host_prefix, pack, work):
    date, time_word = 0x5A8F, 0x7BCE  # 2025-04-15 15:30:28
    entries = [
        {"name": "plain.txt", "data": {"text": "plain"}, "date": date, "time": time_word,
         "attributes": 0x20},
        # 0x40 (run after extraction) is not a file attribute.
        {"name": "marked.txt", "data": {"text": "marked"}, "date": date, "time": time_word,
         "attributes": 0x21 | 0x40},
        {"name": "sub\\hidden.txt", "data": {"text": "hidden"}, "date": date, "time": time_word,
         "attributes": 0x22},
    ]
    exe = pack(description({"files": entries}))
    paths = [WORK + "~pd30\\" + e["name"] for e in entries]
    args = ["join", "extract"]
    for path in paths:
        args += ["stat", path]
    rc, out = run_host(host_prefix, exe, *args)
    assert rc == 0, out
    stats = {line.split("|")[0]: line.split("|")[1:] for line in out["stat"]}
    expected_time = filetime_of_dos(date, time_word)
    for path, attributes in zip(paths, [0x20, 0x21, 0x22]):
        attrs, written = stats[path]
        assert int(attrs) & 0x67 == attributes, (path, attrs)
        assert int(written, 16) == expected_time, path


def test_cancel_skips_the_remaining_files_and_the_phase_succeeds(host_prefix, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), FILES)
    exe = pack(description({"folder": "payload"}))
    rc, out = run_host(host_prefix, exe, "--cancel", "join", "extract")
    assert (rc, out["extract"], out["cancel_requested"]) == (0, ["1"], ["1"]), out
    assert tree(os.path.join(work, "~pd30")) == {}


def test_delete_after_use_removes_the_joined_cabinet(host_prefix, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), {"x.txt": b"x"})
    exe = pack(description({"folder": "payload"}, delete_payload_after_use=1))
    rc, out = run_host(host_prefix, exe, "join", "extract")
    assert (rc, out["extract"]) == (0, ["1"]), out
    assert os.listdir(work) == ["~pd30"]


def test_extract_folder_beside_the_executable(host_prefix, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), {"x.txt": b"x"})
    exe = pack(description({"folder": "payload"}, use_extract_folder=1,
                           extract_folder="<Exe>\\unpacked"))
    rc, out = run_host(host_prefix, exe, "join", "extract")
    assert (rc, out["extract"]) == (0, ["1"]), out
    assert out["working_folder"][0].endswith("\\unpacked")
    assert set(tree(str(tmp_path / "unpacked"))) == {"pendrel1.cab", "~pd30\\x.txt"}


def test_gac_helper_is_unpacked_into_the_temporary_folder(host_prefix, pack, tmp_path, work):
    (tmp_path / "gachelper.exe").write_bytes(b"MZ helper")
    desc = description()
    desc["resources"] = [{"type": "IDR_GAC", "cabinet_of": ["gachelper.exe"]}]
    exe = pack(desc)
    rc, out = run_host(host_prefix, exe, "gac")
    assert (rc, out["gac"]) == (0, ["1"]), out
    program = out["gac_program"][0]
    assert program.lower().endswith("\\gachelper.exe")
    rc, out = run_host(host_prefix, exe, "stat", program)
    assert out["stat"][0].split("|")[1] != "missing"


# ---- failures -----------------------------------------------------------------

def test_missing_first_piece_fails_the_join_and_leaves_nothing(host_prefix, pack, work):
    exe = pack(description(lists={"cabinet_names": ["pendrel1.cab"]}))
    rc, out = run_host(host_prefix, exe, "join")
    assert (rc, out["join"]) == (1, ["97"]), out
    assert not os.path.exists(os.path.join(work, "pendrel1.cab"))


def test_pieces_after_a_gap_are_not_joined(host_prefix, robot_exe, pack, tmp_path, work):
    cab = stored_cabinet([("one.txt", b"1" * 300), ("two.txt", b"2" * 300)])
    thirds = [cab[:200], cab[200:400], cab[400:]]
    (tmp_path / "p1").write_bytes(thirds[0])
    (tmp_path / "p2").write_bytes(thirds[1])
    (tmp_path / "p4").write_bytes(thirds[2])
    exe = pack(description({"pieces": [{"number": 1, "data": {"file": "p1"}},
                                       {"number": 2, "data": {"file": "p2"}},
                                       {"number": 4, "data": {"file": "p4"}}]},
                           lists={"cabinet_names": ["pendrel1.cab"]}))
    # The reader's error, then the phase's own message 16.
    run, out = with_robot(host_prefix, robot_exe, exe, ["join", "extract"],
                          box("Payload internal_error", internal_error(201)) +
                          box("Payload internal_error", internal_error(201)) + "exit-code any")
    assert (out["join"], out["extract"]) == (["0"], ["0"]), run.report()
    with open(os.path.join(work, "pendrel1.cab"), "rb") as f:
        assert f.read() == thirds[0] + thirds[1]


def test_corrupt_cabinet_reports_internal_error_201(host_prefix, robot_exe, pack, tmp_path, work):
    (tmp_path / "bad.cab").write_bytes(
        stored_cabinet([("a.txt", b"a" * 1000)], method=1, block=b"CK" + b"\xff" * 40))
    exe = pack(description({"pieces": [{"number": 1, "data": {"file": "bad.cab"}}]},
                           lists={"cabinet_names": ["pendrel1.cab"]}, delete_payload_after_use=1))
    run, out = with_robot(host_prefix, robot_exe, exe, ["join", "extract"],
                          box("Payload internal_error", internal_error(201)) +
                          box("Payload internal_error", internal_error(201)) + "exit-code any")
    assert out["extract"] == ["0"], run.report()
    # Deleted after use, also after a failed extraction.
    assert not os.path.exists(os.path.join(work, "pendrel1.cab"))


@pytest.mark.parametrize("name,outside", [
    ("..\\escaped.txt", ["work\\escaped.txt"]),
    ("sub\\..\\..\\..\\escaped.txt", ["escaped.txt", "work\\escaped.txt"]),
    ("C:\\escaped.txt", ["escaped.txt"]),
    ("\\escaped.txt", ["escaped.txt"]),
    ("good.txt:stream", []),
], ids=["parent", "nested-parents", "drive", "absolute", "stream"])
def test_hostile_entry_names_write_nothing_outside(host_prefix, robot_exe, pack, work, name,
                                                   outside):
    entries = [{"name": "first.txt", "data": {"text": "first"}},
               {"name": name, "data": {"text": "hostile"}}]
    exe = pack(description({"files": entries}))
    target = WORK + "~pd30\\" + name
    run, out = with_robot(host_prefix, robot_exe, exe, ["join", "extract"],
                          request("Payload file_not_extracted", field=target) +
                          box("Payload internal_error", internal_error(201)) + "exit-code any")
    assert out["extract"] == ["0"], run.report()
    assert tree(os.path.join(work, "~pd30")) == {"first.txt": b"first"}
    for path in outside:
        assert not os.path.exists(host_prefix.drive_c(*path.split("\\"))), path


def test_folder_that_cannot_be_made_is_reported_then_the_abort(host_prefix, robot_exe, pack, work):
    exe = pack(description({"files": [{"name": "bad<folder\\x.txt", "data": {"text": "x"}}]}))
    run, out = with_robot(host_prefix, robot_exe, exe, ["join", "extract"],
                          request("Payload path_not_created", field=WORK + "~pd30\\bad<folder\\") +
                          box("Payload extraction_aborted", TEXTS["extraction_aborted"]) +
                          box("Payload internal_error", internal_error(201)) + "exit-code any")
    assert out["extract"] == ["0"], run.report()


# ---- cabinet sets beside the executable and on a floppy --------------------

SET_FILES = {"part1.bin": os.urandom(40000), "part2.bin": os.urandom(40000),
             "sub\\part3.bin": os.urandom(30000)}
SET_NAMES = ["disk1.cab", "disk2.cab", "disk3.cab"]


def set_description(folder, **settings):
    return description({"folder": str(folder), "compression": "none", "embed": False,
                        "set_size": 45000},
                       lists={"cabinet_names": SET_NAMES}, payload_source=1, **settings)


def test_cabinet_set_beside_the_executable(host_prefix, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), SET_FILES)
    exe = pack(set_description(tmp_path / "payload"))
    assert all(os.path.isfile(tmp_path / n) for n in SET_NAMES)
    rc, out = run_host(host_prefix, exe, "--progress", "extract")
    assert (rc, out["extract"]) == (0, ["1"]), out
    assert tree(os.path.join(work, "~pd30")) == SET_FILES
    # Reading the last cabinet places the bar within the last third.
    assert 66 <= int(out["progress"][0]) <= 100


def test_missing_cabinet_on_a_fixed_drive(host_prefix, robot_exe, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), SET_FILES)
    exe = pack(set_description(tmp_path / "payload"))
    os.remove(tmp_path / "disk2.cab")
    run, out = with_robot(host_prefix, robot_exe, exe, ["extract"],
                          box("Payload internal_error", internal_error(201)) + "exit-code any")
    assert out["extract"] == ["0"], run.report()


@pytest.mark.parametrize("missing", [[], ["disk2.cab", "disk3.cab"]])
def test_cancel_while_a_file_runs_on_ends_at_the_next_cabinet(host_prefix, pack, tmp_path, work,
                                                              missing):
    # The cancel comes while the first cabinet is read (the bar at 10 or
    # more), during the first file, whose data runs on into the second
    # cabinet: that cabinet is not looked for, whether it is there or not,
    # and no message comes.
    write_tree(str(tmp_path / "payload"), SET_FILES)
    exe = pack(set_description(tmp_path / "payload"))
    for name in missing:
        os.remove(tmp_path / name)
    rc, out = run_host(host_prefix, exe, "--progress", "--cancel-at", "10", "extract", timeout=30)
    assert (out["extract"], out["cancel_requested"]) == (["0"], ["1"]), out
    assert "part2.bin" not in tree(os.path.join(work, "~pd30"))


def test_cabinet_set_on_a_floppy_asks_for_each_volume(host_prefix, robot_exe, pack, tmp_path,
                                                       media, work):
    write_tree(str(tmp_path / "payload"), SET_FILES)
    built = tmp_path / "built"
    exe = pack(set_description(tmp_path / "payload"), folder=str(built))
    shutil.copy(exe, os.path.join(media, "setup.exe"))
    shutil.copy(built / "disk1.cab", media)

    program = host_prefix.start(["T:\\setup.exe", "extract"], stdout=subprocess.PIPE)
    try:
        for volume in (2, 3):
            robot(host_prefix, robot_exe, f"""
                sleep 300
                wait-window "Payload insert_volume" 20000
                expect-text 11254 "Please insert Volume Number {volume} into the removable drive."
                expect-text 11021 "T:\\"
            """)
            # The user changes the disk: the earlier cabinet goes, the next comes.
            os.remove(os.path.join(media, SET_NAMES[volume - 2]))
            shutil.copy(built / SET_NAMES[volume - 1], media)
            robot(host_prefix, robot_exe, 'wait-window "Payload insert_volume"\npress "&OK"')
        output, _ = program.communicate(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()
    assert values(output.decode())["extract"] == ["1"], output
    assert tree(os.path.join(work, "~pd30")) == SET_FILES


def test_cancel_at_the_volume_prompt_ends_without_another_message(host_prefix, robot_exe, pack,
                                                                  tmp_path, media, work):
    write_tree(str(tmp_path / "payload"), SET_FILES)
    built = tmp_path / "built"
    exe = pack(set_description(tmp_path / "payload"), folder=str(built))
    shutil.copy(exe, os.path.join(media, "setup.exe"))
    shutil.copy(built / "disk1.cab", media)
    run, out = with_robot(host_prefix, robot_exe, "T:\\setup.exe", ["extract"],
                          request("Payload insert_volume", field="T:\\", press="&Cancel") +
                          'expect-no-window "Payload*" 1500\nexit-code any')
    # The Cancel is the user's cancel of the install.
    assert (out["extract"], out["cancel_requested"]) == (["0"], ["1"]), run.report()


def robot(prefix, robot_exe, script):
    """Runs one robot script against the windows already open."""
    path = os.path.join(prefix.path, "robot-script.txt")
    with open(path, "w") as f:
        f.write("\n".join(line.strip() for line in script.strip().splitlines()) + "\n")
    result = prefix.wine([robot_exe, prefix.windows_path(path)], timeout=60)
    assert result.returncode == 0, result.stdout


# ---- uncompressed payload on volumes ------------------------------------------

VOLUME_FILES = {"one.txt": b"volume one", "sub\\two.txt": b"also volume one",
                "three.txt": b"volume two"}


def volume_description(folder, **settings):
    return description({"folder": str(folder), "volume_folders": True},
                       lists={"volume_file_lists": [["\\one.txt", "\\sub\\two.txt"], [],
                                                    ["\\three.txt"]]},
                       payload_source=3, volume_count=2, **settings)


@pytest.fixture
def volumes(tmp_path, pack, media):
    """Builds the volume package; volume 1 and the program are on the floppy."""
    write_tree(str(tmp_path / "payload"), VOLUME_FILES)
    built = tmp_path / "built"

    def make(**settings):
        exe = pack(volume_description(tmp_path / "payload", **settings), folder=str(built))
        shutil.copy(exe, os.path.join(media, "setup.exe"))
        for name, data in tree(str(built / "volume1")).items():
            write_tree(media, {name: data})
        return built
    return make


def test_volumes_are_copied_with_a_prompt_for_the_second(host_prefix, robot_exe, volumes, media,
                                                          work):
    built = volumes()
    program = host_prefix.start(["T:\\setup.exe", "--work", WORK, "extract"],
                                stdout=subprocess.PIPE)
    try:
        robot(host_prefix, robot_exe, """
            wait-window "Payload insert_volume" 20000
            expect-text 11254 "Please insert Volume Number 2 into the removable drive."
            expect-text 11021 "T:\\"
        """)
        write_tree(media, tree(str(built / "volume2")))
        robot(host_prefix, robot_exe, 'wait-window "Payload insert_volume"\npress "&OK"')
        output, _ = program.communicate(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()
    out = values(output.decode())
    assert (out["extract"], out["install_progress_count"]) == (["1"], ["3"]), output
    assert {k: v for k, v in tree(work).items() if k != "~pd30"} == VOLUME_FILES


def test_edited_volume_path_becomes_the_root(host_prefix, robot_exe, volumes, media, work):
    built = volumes()
    write_tree(os.path.join(media, "second"), tree(str(built / "volume2")))
    run, out = with_robot(host_prefix, robot_exe, "T:\\setup.exe", ["--work", WORK, "extract"], """
        wait-window "Payload insert_volume" 20000
        set-text 11021 "T:\\second\\"
        press "&OK"
        exit-code any
    """)
    assert out["extract"] == ["1"], run.report()
    assert tree(work)["three.txt"] == b"volume two"


def test_wrong_volume_is_reported_until_cancelled(host_prefix, robot_exe, volumes, media, work):
    volumes()
    run, out = with_robot(host_prefix, robot_exe, "T:\\setup.exe", ["--work", WORK, "extract"],
                          request("Payload insert_volume") +
                          box("Payload wrong_volume", TEXTS["wrong_volume"]) +
                          box("Payload wrong_volume", TEXTS["wrong_volume"], press="Cancel") +
                          "exit-code any")
    assert (out["extract"], out["cancel_requested"]) == (["0"], ["1"]), run.report()
    assert "three.txt" not in tree(work)


def test_silent_install_stops_at_the_second_volume(host_prefix, volumes, work):
    volumes(silent_install=1)
    rc, out = run_host(host_prefix, "T:\\setup.exe", "--work", WORK, "extract")
    # Nothing was asked, so nobody cancelled.
    assert (out["extract"], out["cancel_requested"]) == (["0"], ["0"]), out
    assert set(tree(work)) == {"one.txt", "sub\\two.txt"}


def test_drive_not_ready_is_reported_until_the_disk_is_in(host_prefix, robot_exe, pack, tmp_path,
                                                          work):
    write_tree(str(tmp_path / "payload"), VOLUME_FILES)
    built = tmp_path / "built"
    exe = pack(volume_description(tmp_path / "payload"), folder=str(built))
    second = host_prefix.second_media
    shutil.rmtree(second, ignore_errors=True)
    program = host_prefix.start([host_prefix.windows_path(exe), "--exe-folder", "U:\\", "extract"],
                                stdout=subprocess.PIPE)
    try:
        robot(host_prefix, robot_exe, box("Payload disk_not_ready", TEXTS["disk_not_ready"]))
        robot(host_prefix, robot_exe, f"""
            sleep 300
            wait-window "Payload disk_not_ready" 20000
            expect-text 65535 {q(TEXTS["disk_not_ready"])}
        """)
        write_tree(second, tree(str(built / "volume1")))  # the disk goes in
        robot(host_prefix, robot_exe, 'wait-window "Payload disk_not_ready"\npress "OK"')
        robot(host_prefix, robot_exe, "sleep 300\n" + request("Payload insert_volume", field="U:\\",
                                                              press="&Cancel"))
        output, _ = program.communicate(timeout=60)
    finally:
        if program.poll() is None:
            program.kill()
        shutil.rmtree(second, ignore_errors=True)
    assert values(output.decode())["extract"] == ["0"], output
    assert set(tree(work)) == {"one.txt", "sub\\two.txt"}


def test_silent_install_stops_when_the_drive_is_not_ready(host_prefix, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), VOLUME_FILES)
    exe = pack(volume_description(tmp_path / "payload", silent_install=1))
    shutil.rmtree(host_prefix.second_media, ignore_errors=True)
    rc, out = run_host(host_prefix, exe, "--exe-folder", "U:\\", "extract")
    assert out["extract"] == ["0"], out
    assert not os.path.exists(work) or tree(work) == {}


def test_volumes_from_a_fixed_drive_copy_nothing(host_prefix, pack, tmp_path, work):
    write_tree(str(tmp_path / "payload"), VOLUME_FILES)
    exe = pack(volume_description(tmp_path / "payload"))
    rc, out = run_host(host_prefix, exe, "--work", WORK, "extract")
    assert (rc, out["extract"], out["install_progress_count"]) == (0, ["1"], ["0"]), out
    assert not os.path.exists(work) or tree(work) == {}


# ---- the stub ----------------------------------------------------------------

def test_stub_reports_internal_error_97_without_payload_pieces(host_prefix, robot_exe, stub, pack):
    exe = pack(description(lists={"cabinet_names": ["pendrel1.cab"]}), on=stub, name="stub-setup")
    run, _ = with_robot(host_prefix, robot_exe, exe, [],
                        box("Payload internal_error", internal_error(97)) + "exit-code 1603")
    assert run.program_rc == 1603 % 256, run.report()  # the robot read the whole code


def test_stub_joins_the_pieces_into_its_extract_folder(host_prefix, stub, pack, tmp_path):
    write_tree(str(tmp_path / "payload"), FILES)
    desc = description({"folder": "payload", "piece_size": 500}, use_extract_folder=1,
                       extract_folder="<Exe>\\unpacked")
    exe = pack(desc, on=stub, name="stub-setup")
    rc, _ = run_host(host_prefix, exe)
    assert rc == 1
    # The same pieces joined by the host give the same cabinet.
    joined = (tmp_path / "unpacked" / "pendrel1.cab").read_bytes()
    host_exe = pack(desc, name="host-setup")
    shutil.rmtree(tmp_path / "unpacked")
    rc, out = run_host(host_prefix, host_exe, "join")
    assert (rc, out["join"]) == (0, ["0"]), out
    assert (tmp_path / "unpacked" / "pendrel1.cab").read_bytes() == joined
    assert len(joined) > 500  # more than one piece
