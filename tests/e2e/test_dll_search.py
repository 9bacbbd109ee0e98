"""A setup program started from a downloads folder must not load a DLL
planted beside it. Planted DLLs leave "<name>.loaded" behind when anything
loads them. Wine takes its own builtin DLLs even from the program's folder
unless told to prefer native ones, so every test here tells it to, as
Windows would."""

import os
import shutil
import subprocess

import pytest

import packages
import winerig

# Loaded at run time by the stub (by full path in the system folder).
RUN_TIME_DLLS = ("mpr.dll", "psapi.dll", "riched32.dll")
# Pulled in by the common controls; the stub must not pick these up either.
PLANTED = RUN_TIME_DLLS + ("comctl32.dll", "uxtheme.dll")

# The DLLs a program may import: the system always takes them from its own
# folder (the known DLLs), whatever lies beside the program.
KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
              "ole32.dll", "oleaut32.dll", "comdlg32.dll", "msvcrt.dll", "shlwapi.dll",
              "ntdll.dll", "rpcrt4.dll"}


def plant(folder, hosts_dir, program):
    """Copies the program and every planted DLL into folder."""
    shutil.copy(program, folder)
    for name in PLANTED:
        shutil.copy(os.path.join(hosts_dir, "markers", name), folder)
    return folder / os.path.basename(program)


def loaded_markers(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".loaded"))


@pytest.fixture(scope="module", params=winerig.ARCHES)
def native_first(request):
    """A prefix of each architecture, with Wine preferring the planted DLLs
    as Windows would. The file's tests share it: each runs its programs from
    its own folder and looks only there."""
    with winerig.Prefix(request.param, name=f"dll-search-{request.param}") as prefix:
        names = ",".join(os.path.splitext(n)[0] for n in PLANTED)
        prefix.env["WINEDLLOVERRIDES"] += f";{names}=n,b"
        yield prefix


def host_lines(result):
    assert result.returncode == 0, result.stderr
    return [line.split("|") for line in result.stdout.splitlines() if "|" in line]


@pytest.mark.parametrize("program", ["pendrel-stub.exe", "pendrel-uninstall.exe"])
def test_stub_imports_only_known_dlls(stub, program):
    """The stub, and the uninstaller that runs from the temporary folder."""
    path = os.path.join(os.path.dirname(stub), program)
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], check=True,
                          capture_output=True, text=True).stdout
    imports = {line.split(":", 1)[1].strip().lower()
               for line in dump.splitlines() if "DLL Name:" in line}
    assert imports, "no import table found"
    assert imports <= KNOWN_DLLS, f"imports beyond the known DLLs: {imports - KNOWN_DLLS}"


def test_the_marker_dlls_work_when_searched_as_usual(native_first, hosts_dir, tmp_path):
    host = plant(tmp_path, hosts_dir, os.path.join(hosts_dir, "pendrel-probe-host.exe"))
    lines = host_lines(native_first.wine([native_first.windows_path(host), "plain-load",
                                          "mpr.dll"]))
    assert lines == [["module", "mpr.dll", native_first.windows_path(tmp_path / "mpr.dll")]]
    assert loaded_markers(tmp_path) == ["mpr.dll.loaded"]


def test_stub_loads_no_planted_dll(native_first, stub, pendrel_pack, hosts_dir, tmp_path):
    # A packed package runs through its start (rich edit, common controls,
    # setup data) to the clean-up and exit code 1.
    description = {"settings": {"background_mode": 2}, "strings": {"product_name": "Planted"}}
    packed = packages.pack(pendrel_pack, description, stub, str(tmp_path / "build"))
    exe = plant(tmp_path, hosts_dir, packed)
    result = native_first.wine([native_first.windows_path(exe)], timeout=60)
    assert result.returncode == 1, result.stderr
    assert loaded_markers(tmp_path) == []


@pytest.mark.parametrize("command", ["load", "load-by-name"])
def test_system_dlls_come_from_the_system_folder(native_first, hosts_dir, tmp_path, command):
    """load_system_library (full path), and a load by name after the
    hardening, both take the system folder's DLL."""
    host = plant(tmp_path, hosts_dir, os.path.join(hosts_dir, "pendrel-probe-host.exe"))
    lines = host_lines(native_first.wine([native_first.windows_path(host), command]
                                         + list(RUN_TIME_DLLS)))
    assert lines[0] == ["hardening", "2"], "SetDefaultDllDirectories was not used"
    modules = {line[1]: line[2].lower() for line in lines[1:]}
    assert set(modules) == set(RUN_TIME_DLLS)
    for name, path in modules.items():
        assert path == "c:\\windows\\system32\\" + name, f"{name} came from {path}"
    assert loaded_markers(tmp_path) == []


def test_common_controls_imported_as_usual_pull_in_a_planted_dll(native_first, hosts_dir,
                                                                 tmp_path):
    """Why comctl32 is loaded at run time: loaded with the usual search, the
    DLLs it imports are looked for beside the program first."""
    host = plant(tmp_path, hosts_dir, os.path.join(hosts_dir, "pendrel-probe-host.exe"))
    host_lines(native_first.wine([native_first.windows_path(host), "plain-load", "comctl32.dll"]))
    assert "uxtheme.dll.loaded" in loaded_markers(tmp_path)


def test_load_common_controls_takes_nothing_from_beside_the_program(native_first, hosts_dir,
                                                                    tmp_path):
    host = plant(tmp_path, hosts_dir, os.path.join(hosts_dir, "pendrel-probe-host.exe"))
    lines = host_lines(native_first.wine([native_first.windows_path(host), "load-comctl"]))
    assert lines[0] == ["hardening", "2"]
    # The manifest's side-by-side version 6.
    assert "\\winsxs\\" in lines[1][2].lower() and "common-controls" in lines[1][2].lower()
    assert loaded_markers(tmp_path) == []


def test_uninstaller_loads_no_planted_dll(native_first, stub, pendrel_pack, hosts_dir, tmp_path):
    """The uninstaller runs from a copy in the temporary folder: DLLs planted
    there and beside the installed program stay unloaded, the process-status
    library of its running-program search included."""
    payload = tmp_path / "payload"
    payload.mkdir()
    (payload / "app.txt").write_text("app")
    description = {"settings": {"background_mode": 2, "destination_folder": "C:\\Planted Product",
                                "silent_install": 1},
                   "strings": {"product_name": "Planted Product", "previous_install_search": "5;PLANTED.EXE|"},
                   "uninstaller": {"path": "<InstallFolder>\\uninst.exe",
                                   "program": {"file": os.path.join(os.path.dirname(stub), "pendrel-uninstall.exe")}},
                   "lists": {"file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"}]},
                   "payload": {"folder": str(payload)}}
    exe = packages.pack(pendrel_pack, description, stub, str(tmp_path / "build"))
    assert native_first.wine([native_first.windows_path(exe)], timeout=60).returncode == 1
    installed = native_first.drive_c("Planted Product")
    user = [u for u in os.listdir(native_first.drive_c("users")) if u.lower() != "public"][0]
    temp = native_first.drive_c("users", user, "Temp")
    for folder in (installed, temp):
        for name in PLANTED:
            shutil.copy(os.path.join(hosts_dir, "markers", name), folder)
    try:
        result = native_first.wine([os.path.join(installed, "uninst.exe"), "/S"], timeout=60)
        assert result.returncode == 0, result.stderr
        assert [f for f in os.listdir(temp) if f.endswith(".loaded")] == []
        assert not os.path.exists(os.path.join(installed, "app.txt"))
        assert loaded_markers(installed) == []
    finally:
        for name in PLANTED:
            for folder in (installed, temp):
                for leftover in (name, name + ".loaded"):
                    if os.path.exists(os.path.join(folder, leftover)):
                        os.remove(os.path.join(folder, leftover))
