"""The previous-installation phase of the stub, run on real packages in one
prefix per architecture: the registry and INI methods (both registry views,
folder tokens, quotes, cuts, malformed entries), the stop conditions with
and without a caption, the deletion list, and the previous folder taken as
the install folder, into which the package's files then go."""

import os
import time

import pytest

import packages
import winerig

FRESH = "C:\\Fresh"  # the package's own destination
HKLM = "HKEY_LOCAL_MACHINE\\Software\\PendrelPrevious"


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    """One prefix per architecture: each case uses its own keys and folders."""
    with winerig.Prefix(request.param, name=f"previous-{request.param}") as p:
        yield p


def linux_path(px, windows_path):
    """Where a C: path of the prefix lies on the host."""
    assert windows_path[:3].upper() == "C:\\"
    return px.drive_c(*windows_path[3:].split("\\"))


def describe(payload, search, settings=None, strings=None, lists=None):
    description = {
        "settings": {"destination_folder": FRESH, "background_mode": 2,
                     "use_previous_folder": 1, **(settings or {})},
        "strings": {"product_name": "Acme", "previous_install_search": search, **(strings or {})},
        "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"}],
                  **(lists or {})},
        "payload": {"folder": str(payload)},
    }
    return description


@pytest.fixture(scope="module")
def payload(tmp_path_factory):
    folder = tmp_path_factory.mktemp("payload")
    (folder / "app.txt").write_text("new app\n")
    return folder


def run_setup(px, pendrel_pack, stub, tmp_path, description, name="setup"):
    exe = packages.pack(pendrel_pack, description, stub, str(tmp_path), name=name)
    result = px.wine([px.windows_path(exe)], timeout=120)
    return result.returncode


def reg_add(px, key, name, data, view64=False):
    args = ["reg", "add", key, "/v", name, "/d", data, "/f"]
    if view64:
        args.append("/reg:64")
    px.wine(args, check=True)


def installed_in(px, folder):
    return os.path.isfile(os.path.join(linux_path(px, folder), "app.txt"))


# ---- registry and INI methods ------------------------------------------------

# name, the entries, values to set first (key suffix, value name, data, 64-bit view), where app.txt goes
REGISTRY_CASES = [
    ("folder", "0;{k}\\A;Folder;0|", [("A", "Folder", "C:\\Acme A", False)], "C:\\Acme A"),
    ("quoted", "0;{k}\\B;Folder;0|", [("B", "Folder", '"C:\\Acme B" --flag', False)], "C:\\Acme B"),
    ("unclosed_quote_ends_search", "0;{k}\\C;Folder;0|0;{k}\\A;Folder;0|",
     [("C", "Folder", '"C:\\Acme C', False), ("A", "Folder", "C:\\Acme A", False)], FRESH),
    ("file_path", "0;{k}\\D;Program;1|", [("D", "Program", "C:\\Acme D\\bin\\acme.exe", False)],
     "C:\\Acme D\\bin"),
    ("missing_then_next", "0;{k}\\Missing;Folder;0|0;{k}\\A;Folder;0|",
     [("A", "Folder", "C:\\Acme A", False)], "C:\\Acme A"),
    ("unknown_root_ends_search", "0;HKEY_NOWHERE\\X;Folder;0|0;{k}\\A;Folder;0|",
     [("A", "Folder", "C:\\Acme A", False)], FRESH),
    ("missing_separator_ends_search", "0;{k}\\A;Folder|0;{k}\\A;Folder;0|",
     [("A", "Folder", "C:\\Acme A", False)], FRESH),
    ("view64", "0;{k}\\E;Folder;0;Y|", [("E", "Folder", "C:\\Acme E", True)], "C:\\Acme E"),
    ("other_methods_ignored", "7;whatever|0;{k}\\A;Folder;0|", [("A", "Folder", "C:\\Acme A", False)],
     "C:\\Acme A"),
]


@pytest.mark.parametrize("case", REGISTRY_CASES, ids=[c[0] for c in REGISTRY_CASES])
def test_registry_entries(px, payload, pendrel_pack, stub, tmp_path, case):
    name, search, values, expected = case
    key = HKLM + "\\" + name
    for suffix, value_name, data, view64 in values:
        reg_add(px, key + "\\" + suffix, value_name, data, view64=view64)
    assert run_setup(px, pendrel_pack, stub, tmp_path, describe(payload, search.format(k=key))) == 1
    assert installed_in(px, expected), (expected, search)


def test_registry_view_is_the_one_asked_for(px, payload, pendrel_pack, stub, tmp_path):
    """A value only in the 64-bit view is not found through the 32-bit one
    (on 32-bit Windows there is one view, and both entries find it)."""
    key = HKLM + "\\views"
    reg_add(px, key, "Folder", "C:\\Acme View", view64=True)
    run_setup(px, pendrel_pack, stub, tmp_path, describe(payload, f"0;{key};Folder;0|"))
    assert installed_in(px, "C:\\Acme View") == (px.arch == "win32")


def test_value_too_long_for_its_buffer_is_not_found(px, payload, pendrel_pack, stub, tmp_path):
    key = HKLM + "\\long"
    reg_add(px, key, "Folder", "C:\\" + "x" * 600)
    reg_add(px, key, "Short", "C:\\Acme Short")
    run_setup(px, pendrel_pack, stub, tmp_path, describe(payload, f"0;{key};Folder;0|0;{key};Short;0|"))
    assert installed_in(px, "C:\\Acme Short")


INI_CASES = [
    # name, INI path in the entry, file the test writes (Windows path), value, where app.txt goes
    ("token_and_blank_cut", "<Win>\\acme.ini", "C:\\windows\\acme.ini", "C:\\AcmeIni more words",
     "C:\\AcmeIni"),
    ("token_without_backslash", "<Win>acme2.ini", "C:\\windows\\acme2.ini", '"C:\\Acme Ini 2" tail',
     "C:\\Acme Ini 2"),
    ("plain_path_file_mode", "C:\\acme3.ini", "C:\\acme3.ini", "C:\\AcmeIni3\\acme.exe", "C:\\AcmeIni3"),
    ("unclosed_quote", "C:\\acme4.ini", "C:\\acme4.ini", '"C:\\Acme Ini 4', FRESH),
    ("missing_file", "C:\\nowhere.ini", None, None, FRESH),
]


@pytest.mark.parametrize("case", INI_CASES, ids=[c[0] for c in INI_CASES])
def test_ini_entries(px, payload, pendrel_pack, stub, tmp_path, case):
    name, entry_path, file, value, expected = case
    mode = "1" if name == "plain_path_file_mode" else "0"
    if file is not None:
        with open(linux_path(px, file), "w", newline="\r\n") as f:
            f.write(f"[Acme]\nPath={value}\n")
    run_setup(px, pendrel_pack, stub, tmp_path, describe(payload, f"1;{entry_path};Acme;Path;{mode}|"))
    assert installed_in(px, expected)


def test_ini_in_the_64bit_system_folder(px, payload, pendrel_pack, stub, tmp_path):
    """<Sys64> reads the 64-bit system folder with redirection off."""
    with open(px.drive_c("windows", "system32", "acme64.ini"), "w", newline="\r\n") as f:
        f.write("[Acme]\nPath=C:\\AcmeSys64\n")
    run_setup(px, pendrel_pack, stub, tmp_path, describe(payload, "1;<Sys64>\\acme64.ini;Acme;Path;0|"))
    assert installed_in(px, "C:\\AcmeSys64")


# ---- stop conditions, deletion list -------------------------------------------

def message_box_robot(caption, text):
    return f"""
        wait-window "{caption}" 30000
        expect-text 65535 "{text}"
        press OK
        """


STOP_CASES = [
    # name, condition, found?, stops
    ("not_found_stops", 0, False, True),
    ("not_found_goes_on_when_found", 0, True, False),
    ("found_stops", 1, True, True),
    ("found_goes_on_when_not_found", 1, False, False),
    ("running_stops_only_with_program", 2, True, False),
    ("not_running_stops", 3, False, True),
    ("other_value_never_stops", 7, False, False),
]


@pytest.mark.parametrize("case", STOP_CASES, ids=[c[0] for c in STOP_CASES])
def test_stop_conditions(px, payload, pendrel_pack, stub, robot_exe, tmp_path, case):
    from robot import run_with_robot
    name, condition, found, stops = case
    key = HKLM + "\\stop\\" + name
    if found:
        reg_add(px, key, "Installed", "1")
    description = describe(payload, f"0;{key};Installed;2|",
                           settings={"previous_install_check": 1, "previous_install_cancel_condition": condition,
                                     "destination_folder": f"C:\\Stop {name}"},
                           strings={"previous_install_cancel_message": "Acme Setup|Setup stops here."})
    exe = packages.pack(pendrel_pack, description, stub, str(tmp_path))
    run = run_with_robot(px, robot_exe, [px.windows_path(exe)],
                         message_box_robot("Acme Setup", "Setup stops here.") if stops else None, timeout=60)
    if stops:
        run.check()
    assert run.program_rc == (0 if stops else 1), run.report()
    assert installed_in(px, f"C:\\Stop {name}") == (not stops)


def test_stop_message_without_caption_stops_silently(px, payload, pendrel_pack, stub, tmp_path):
    description = describe(payload, "0;HKEY_LOCAL_MACHINE\\Software\\Nothing;X;2|",
                           settings={"previous_install_check": 1, "previous_install_cancel_condition": 0,
                                     "destination_folder": "C:\\Silent stop"},
                           strings={"previous_install_cancel_message": "No caption here"})
    started = time.monotonic()
    assert run_setup(px, pendrel_pack, stub, tmp_path, description) == 0
    assert time.monotonic() - started < 30  # no message box waited for an answer
    assert not installed_in(px, "C:\\Silent stop")


def test_deletion_list_and_install_into_previous_folder(px, payload, pendrel_pack, stub, tmp_path):
    old = linux_path(px, "C:\\Acme Old")
    os.makedirs(os.path.join(old, "logs"), exist_ok=True)
    os.makedirs(os.path.join(old, "empty"), exist_ok=True)
    os.makedirs(os.path.join(old, "full"), exist_ok=True)
    for name in ["old.dll", "keep.txt", "app.txt", "logs\\a.log", "logs\\b.log", "logs\\c.txt", "full\\x"]:
        with open(os.path.join(old, *name.split("\\")), "w") as f:
            f.write("old\n")
    key = HKLM + "\\deleting"
    reg_add(px, key, "Folder", "C:\\Acme Old")
    lists = {"previous_install_delete_list": [{"file": "old.dll"}, {"file": "logs\\*.log"}, {"folder": "empty"},
                                              {"folder": "full"}, {"file": "missing.dll"}]}
    description = describe(payload, f"0;{key};Folder;0|", lists=lists)
    assert run_setup(px, pendrel_pack, stub, tmp_path, description) == 1
    left = sorted(os.path.relpath(os.path.join(d, f), old) for d, _, fs in os.walk(old) for f in fs)
    assert left == ["app.txt", "full/x", "keep.txt", "logs/c.txt"]
    assert not os.path.exists(os.path.join(old, "empty"))
    with open(os.path.join(old, "app.txt")) as f:
        assert f.read() == "new app\n"  # the package's file went into the previous folder


def test_previous_folder_kept_apart_without_use_previous_folder(px, payload, pendrel_pack, stub, tmp_path):
    key = HKLM + "\\apart"
    reg_add(px, key, "Folder", "C:\\Acme Apart")
    description = describe(payload, f"0;{key};Folder;0|",
                           settings={"use_previous_folder": 0, "destination_folder": "C:\\Apart"})
    assert run_setup(px, pendrel_pack, stub, tmp_path, description) == 1
    assert installed_in(px, "C:\\Apart")
    assert not installed_in(px, "C:\\Acme Apart")
