"""The dialogs of the previous-installation search under the robot: the
locate-folder dialog (a typed and a browsed folder, Cancel, skipped in a
silent install) and the search dialog (the namespace search and the
folder-list search, with "<Path>", subfolders and a 64-bit folder token;
searches that find, that find nothing and go on with the next entry, and
that are cancelled). Drive Z: maps the host's whole file system: in these
prefixes it is a removable drive, which the namespace search leaves out
(the robot and its scripts still come from there); the packages run from
C:."""

import os
import shutil
import textwrap

import pytest

import packages
import winerig
from robot import folder_picker_steps, run_with_robot

FRESH = "C:\\Fresh"
LOCATE = "3;Locate Acme;Where is %s installed?|"
CAPTIONS = {"caption_ok": "OK", "caption_cancel": "Cancel", "caption_browse": "&Browse...",
            "browse_dialog_title": "Choose the Acme folder"}


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    with winerig.Prefix(request.param, name=f"dialogs-{request.param}") as p:
        p.wine(["reg", "add", r"HKLM\Software\Wine\Drives", "/v", "z:", "/d", "floppy", "/f"], check=True)
        p.restart_server()  # the mount manager reads the types when it starts
        yield p


def c_path(px, windows_path):
    assert windows_path[:3].upper() == "C:\\"
    return px.drive_c(*windows_path[3:].split("\\"))


def put_file(px, windows_path, text="x\n"):
    path = c_path(px, windows_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def installed_in(px, folder):
    return os.path.isfile(os.path.join(c_path(px, folder), "app.txt"))


def setup_on_c(px, pendrel_pack, stub, tmp_path, search, name, settings=None):
    """Packs a package with `search` and copies it to C:\\NAME.exe."""
    description = {
        "settings": {"destination_folder": FRESH, "background_mode": 2, "use_previous_folder": 1,
                     **(settings or {})},
        "strings": {"product_name": "Acme", "previous_install_search": search, **CAPTIONS},
        "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"}]},
        "payload": {"folder": str(payload_folder(tmp_path))},
    }
    exe = packages.pack(pendrel_pack, description, stub, str(tmp_path), name=name)
    shutil.copy(exe, px.drive_c(name + ".exe"))
    return f"C:\\{name}.exe"


def payload_folder(tmp_path):
    folder = tmp_path / "payload"
    folder.mkdir(exist_ok=True)
    (folder / "app.txt").write_text("new app\n")
    return folder


def run_setup(px, robot_exe, exe, script, timeout=90):
    run = run_with_robot(px, robot_exe, [exe], script, timeout=timeout)
    run.check()
    return run


# ---- the locate-folder dialog -------------------------------------------------

def test_locate_folder_typed(px, pendrel_pack, stub, robot_exe, tmp_path):
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, LOCATE, "locate_typed")
    run = run_setup(px, robot_exe, exe, """
        wait-window "Locate Acme" 30000
        expect-text 11254 "Where is Acme installed?"
        expect-buttons "&Browse...|OK|Cancel"
        expect-read-only 11021 no
        set-text 11021 "C:\\Acme Typed"
        press OK
        """)
    assert run.program_rc == 1, run.report()
    assert installed_in(px, "C:\\Acme Typed")


def test_locate_folder_browsed(px, pendrel_pack, stub, robot_exe, tmp_path):
    os.makedirs(c_path(px, "C:\\Acme Browsed"), exist_ok=True)
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, LOCATE, "locate_browsed")
    shot = px.windows_path(os.path.join(os.environ.get("PENDREL_SHOTS", str(tmp_path)), "picker.bmp"))
    run = run_setup(px, robot_exe, exe, textwrap.dedent("""
        wait-window "Locate Acme" 30000
        press "&Browse..."
        wait-window "Browse for Folder" 10000
        """) + textwrap.dedent(folder_picker_steps("Acme Browsed")) + textwrap.dedent(f"""
        screenshot {shot} window
        press OK
        wait-window "Locate Acme" 10000
        expect-text 11021 "C:\\Acme Browsed"
        press OK
        """))
    assert run.program_rc == 1, run.report()
    assert installed_in(px, "C:\\Acme Browsed")


def test_locate_folder_ok_with_empty_field_goes_on(px, pendrel_pack, stub, robot_exe, tmp_path):
    """OK with an empty field records no folder: the next entry is handled."""
    put_file(px, "C:\\windows\\acme-empty.ini", "[Acme]\nPath=C:\\AcmeAfterEmpty\n")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, LOCATE + "1;<Win>\\acme-empty.ini;Acme;Path;0|",
                     "locate_empty")
    run = run_setup(px, robot_exe, exe, """
        wait-window "Locate Acme" 30000
        press OK
        """)
    assert run.program_rc == 1, run.report()
    assert installed_in(px, "C:\\AcmeAfterEmpty")


def test_locate_folder_cancel_ends_the_search(px, pendrel_pack, stub, robot_exe, tmp_path):
    put_file(px, "C:\\windows\\acme-cancel.ini", "[Acme]\nPath=C:\\AcmeAfterCancel\n")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path,
                     LOCATE + "1;<Win>\\acme-cancel.ini;Acme;Path;0|", "locate_cancel")
    run = run_setup(px, robot_exe, exe, """
        wait-window "Locate Acme" 30000
        press Cancel
        """)
    # The user cancelled setup (1602; Wine hands Linux its low 8 bits).
    assert run.program_rc == 1602 % 256, run.report()
    assert not installed_in(px, "C:\\AcmeAfterCancel")


def test_locate_folder_skipped_when_silent(px, pendrel_pack, stub, robot_exe, tmp_path):
    put_file(px, "C:\\windows\\acme-silent.ini", "[Acme]\nPath=C:\\AcmeSilent\n")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, LOCATE + "1;<Win>\\acme-silent.ini;Acme;Path;0|",
                     "locate_silent", settings={"silent_install": 1})
    run = run_setup(px, robot_exe, exe, """
        expect-no-window "Locate Acme" 3000
        """)
    assert run.program_rc == 1, run.report()
    assert installed_in(px, "C:\\AcmeSilent")


# ---- the search dialog --------------------------------------------------------

def test_namespace_search_finds_the_file(px, pendrel_pack, stub, robot_exe, tmp_path):
    put_file(px, "C:\\AcmeNs\\acme-ns.dat")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, "2;ACME-NS.DAT;0;1;Searching;Looking for %s|", "ns_found")
    run = run_setup(px, robot_exe, exe, None)
    assert run.program_rc == 1, run.report()
    assert installed_in(px, "C:\\AcmeNs")


def test_namespace_search_depth_limit_then_next_entry(px, pendrel_pack, stub, robot_exe, tmp_path):
    """Depth limit 0 looks into C:\\ and its first-level folders only: the
    file two levels down is not found, and the next entry is handled."""
    put_file(px, "C:\\AcmeDeep\\level\\acme-deep.dat")
    put_file(px, "C:\\windows\\acme-next.ini", "[Acme]\nPath=C:\\AcmeNext\n")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path,
                     "2;acme-deep.dat;0;0;Searching;Looking|1;<Win>\\acme-next.ini;Acme;Path;0|", "ns_next")
    run = run_setup(px, robot_exe, exe, None, timeout=300)
    assert run.program_rc == 1, run.report()
    assert not installed_in(px, "C:\\AcmeDeep\\level")
    assert installed_in(px, "C:\\AcmeNext")


def test_namespace_search_cancelled(px, pendrel_pack, stub, robot_exe, tmp_path):
    put_file(px, "C:\\windows\\acme-after.ini", "[Acme]\nPath=C:\\AcmeAfterSearch\n")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path,
                     "2;no-such-file.dat;0;30;Searching Acme;Looking for %s|1;<Win>\\acme-after.ini;Acme;Path;0|",
                     "ns_cancel")
    shot = px.windows_path(os.path.join(os.environ.get("PENDREL_SHOTS", str(tmp_path)), "searching.bmp"))
    # The search must still run when Cancel is pressed, however fast it walks
    # C:. Two links back to their own folder make the tree below C:\AcmeLoop
    # endless to it (Wine shows such links as plain folders): only the
    # Cancel ends the search.
    loop = c_path(px, "C:\\AcmeLoop")
    os.makedirs(loop)
    try:
        os.symlink(".", os.path.join(loop, "a"))
        os.symlink(".", os.path.join(loop, "b"))
        run = run_setup(px, robot_exe, exe, f"""
            wait-window "Searching Acme" 30000
            expect-text 11254 "Looking for Acme"
            expect-buttons "Cancel"
            expect-read-only 11021 yes
            sleep 500
            screenshot {shot} window
            press Cancel
            """)
    finally:
        shutil.rmtree(loop)
    # The user cancelled setup (1602; Wine hands Linux its low 8 bits).
    assert run.program_rc == 1602 % 256, run.report()
    assert not installed_in(px, "C:\\AcmeAfterSearch")


FOLDER_LIST_CASES = [
    # name, file to put, the entry's folder list and recurse flag, where app.txt goes
    ("listed_token_folder", "C:\\windows\\AcmeList\\acme-list.dat", "C:\\Nowhere,<Win>\\AcmeList", 0,
     "C:\\windows\\AcmeList"),
    ("recursed", "C:\\AcmeTree\\a\\b\\acme-list.dat", "C:\\AcmeTree", 1, "C:\\AcmeTree\\a\\b"),
    ("not_recursed", "C:\\AcmeFlat\\a\\acme-list.dat", "C:\\AcmeFlat", 0, FRESH),
    ("first_listed_wins", "C:\\AcmeSecond\\acme-list.dat", "C:\\AcmeFirst,C:\\AcmeSecond", 0, "C:\\AcmeFirst"),
]


@pytest.mark.parametrize("case", FOLDER_LIST_CASES, ids=[c[0] for c in FOLDER_LIST_CASES])
def test_folder_list_search(px, pendrel_pack, stub, robot_exe, tmp_path, case):
    name, file, folders, recurse, expected = case
    for f in [file] + (["C:\\AcmeFirst\\acme-list.dat"] if name == "first_listed_wins" else []):
        put_file(px, f)
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, f"4;acme-list.dat;{folders};{recurse};Searching;Text|",
                     "list_" + name)
    run = run_setup(px, robot_exe, exe, None)
    assert run.program_rc == 1, run.report()
    assert installed_in(px, expected)
    if expected == FRESH:
        os.remove(os.path.join(c_path(px, FRESH), "app.txt"))


def test_folder_list_search_path_folders(px, pendrel_pack, stub, robot_exe, tmp_path):
    env = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"
    old = px.reg_query(env, "Path").stdout.split("REG_EXPAND_SZ")[-1].split("REG_SZ")[-1].strip()
    px.wine(["reg", "add", env, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", old + ";C:\\AcmeOnPath", "/f"],
            check=True)
    put_file(px, "C:\\AcmeOnPath\\acme-path.dat")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, "4;acme-path.dat;C:\\Nowhere,<Path>;0;Searching;Text|",
                     "list_path")
    run = run_setup(px, robot_exe, exe, None)
    assert run.program_rc == 1, run.report()
    assert installed_in(px, "C:\\AcmeOnPath")


def test_folder_list_search_64bit_token(px, pendrel_pack, stub, robot_exe, tmp_path):
    """<Sys64> is searched with redirection off: under WOW64 the file lies
    only in the 64-bit system folder. (The install into that folder is
    redirected, so the package's file lands in syswow64 there.)"""
    put_file(px, "C:\\windows\\system32\\AcmeSys\\acme-sys.dat")
    exe = setup_on_c(px, pendrel_pack, stub, tmp_path, "4;acme-sys.dat;<Sys64>\\AcmeSys;0;Searching;Text|",
                     "list_sys64")
    run = run_setup(px, robot_exe, exe, None)
    assert run.program_rc == 1, run.report()
    landed = "C:\\windows\\syswow64\\AcmeSys" if px.arch == "win64" else "C:\\windows\\system32\\AcmeSys"
    assert installed_in(px, landed)
