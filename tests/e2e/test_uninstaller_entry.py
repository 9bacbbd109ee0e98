"""A package that asks for an uninstaller and names no program: pendrel-pack
carries its own, registers the product in Add/Remove Programs (Wine's
`uninstaller --list` shows it, in the view of the package's bitness), and
the next version finds the earlier installation through that entry and
installs into its folder: given by the first version's settings, or typed
on its folder page, which the next version's folder page then proposes."""

import os

import pytest

import packages
import winerig
from robot import q, run_with_robot

UNINSTALL = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall"
CUSTOM = "C:\\Apps\\Tiny App"


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    with winerig.Prefix(request.param, name=f"uninstaller-entry-{request.param}") as p:
        yield p


@pytest.fixture(scope="module")
def stub_with_uninstaller(stub, tmp_path_factory):
    return packages.stub_with_uninstaller(stub, str(tmp_path_factory.mktemp("stub")))


def payload(tmp_path, version, files):
    folder = tmp_path / f"payload-{version}"
    folder.mkdir()
    for name, size in files.items():
        (folder / name).write_bytes(version.encode() * size)
    return str(folder)


def description(version, payload_folder, settings=None):
    return {
        "settings": {"destination_folder": "<ProgramFiles>\\Tiny App", "background_mode": 2, **(settings or {})},
        "strings": {"product_name": "Tiny App", "product_version": version, "company_name": "Tiny Co",
                    "web_address": "https://tiny.invalid/"},
        "lists": {"file_list": {"destination": "<InstallFolder>"}},
        "payload": {"folder": payload_folder},
        "uninstaller": {},
    }


def values_of(px, key, view64=False):
    """The values of a key as reg prints them: name -> (type, data)."""
    out = px.reg_query(key, view64=view64)
    values = {}
    for line in out.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) == 3:
            values[parts[0]] = (parts[1], parts[2])
    return values


def test_entry_lists_the_product_and_the_next_version_installs_over_it(px, pendrel_pack, stub_with_uninstaller,
                                                                        tmp_path):
    # 1.0 into a folder of its own choice; 1.1 proposes Program Files and
    # finds 1.0's folder through its entry.
    wow = px.arch == "win64"
    is64 = {"is_64bit_package": 1} if wow else {}
    first = packages.pack(pendrel_pack, description("1.0", payload(tmp_path, "1.0", {"app.txt": 100, "old.txt": 10}),
                                                   {"destination_folder": CUSTOM, **is64}),
                          stub_with_uninstaller, str(tmp_path), name="tiny-1.0")
    assert px.wine([px.windows_path(first)], timeout=120).returncode == 1
    folder = px.drive_c("Apps", "Tiny App")
    assert os.path.isfile(os.path.join(folder, "uninstall.exe"))
    key = UNINSTALL + "\\Tiny App"
    values = values_of(px, key, view64=wow)
    assert values["DisplayName"] == ("REG_SZ", "Tiny App"), values
    assert values["DisplayVersion"] == ("REG_SZ", "1.0")
    assert values["Publisher"] == ("REG_SZ", "Tiny Co")
    assert values["InstallLocation"] == ("REG_SZ", CUSTOM)
    assert values["UninstallString"] == ("REG_SZ", f'"{CUSTOM}\\uninstall.exe"')
    assert values["QuietUninstallString"] == ("REG_SZ", f'"{CUSTOM}\\uninstall.exe" /S')
    assert values["DisplayIcon"] == ("REG_SZ", f"{CUSTOM}\\uninstall.exe")
    assert values["EstimatedSize"] == ("REG_DWORD", "0x1")  # 330 bytes, rounded up to 1 KB
    assert values["NoModify"] == ("REG_DWORD", "0x1") and values["NoRepair"] == ("REG_DWORD", "0x1")
    assert values["URLInfoAbout"] == values["HelpLink"] == ("REG_SZ", "https://tiny.invalid/")
    if wow:
        # A 64-bit package's entry is in the 64-bit view only.
        assert values_of(px, key) == {}, "not in the 32-bit view"
    listed = px.wine(["uninstaller", "--list"], timeout=60).stdout
    assert "Tiny App" in listed, listed

    # 1.1 drops old.txt through its deletion list; the log tells the search.
    upgrade = description("1.1", payload(tmp_path, "1.1", {"app.txt": 100, "new.txt": 2000}), is64)
    upgrade["lists"]["previous_install_delete_list"] = [{"file": "old.txt"}]
    second = packages.pack(pendrel_pack, upgrade, stub_with_uninstaller, str(tmp_path), name="tiny-1.1")
    assert os.path.isfile(os.path.join(folder, "old.txt"))
    assert px.wine([px.windows_path(second), "-log", "C:\\tiny-1.1.log"], timeout=120).returncode == 1
    assert not os.path.exists(os.path.join(folder, "old.txt"))
    with open(px.drive_c("tiny-1.1.log"), encoding="cp1252") as f:
        log = f.read()
    for line in (f"previous installation: found {CUSTOM}\n",
                 f"previous installation: delete {CUSTOM}\\old.txt: done\n",
                 f"install folder {CUSTOM} (the previous installation's)\n"):
        assert line in log, log
    with open(os.path.join(folder, "app.txt"), "rb") as f:
        assert f.read() == b"1.1" * 100
    assert os.path.isfile(os.path.join(folder, "new.txt"))
    program_files = px.drive_c("Program Files")
    assert not os.path.exists(os.path.join(program_files, "Tiny App")), "no second copy in Program Files"
    values = values_of(px, key, view64=wow)
    assert values["DisplayVersion"] == ("REG_SZ", "1.1")
    assert values["InstallLocation"] == ("REG_SZ", CUSTOM)
    assert values["EstimatedSize"] == ("REG_DWORD", "0x7")  # 6300 bytes


def wizard(version, payload_folder):
    pages = [{"type": 3, "title": "Choose Setup Folder", "subtitle": "Where %s goes", "text": "Setup installs %s here.",
              "text_generated": 1, "text_is_rtf": 1},
             {"type": 7, "title": "Setup Progress", "subtitle": "Installing %s", "text_generated": 1, "text_is_rtf": 1},
             {"type": 10, "title": "Setup Complete", "subtitle": "%s is installed", "text_generated": 1,
              "text_is_rtf": 1}]
    desc = description(version, payload_folder, {"wizard_style": 2})
    desc["strings"]["product_name"] = "Typed App"
    desc["pages"] = pages
    return desc


def test_the_folder_page_of_the_next_version_proposes_the_folder_typed_before(px, pendrel_pack, stub_with_uninstaller,
                                                                              robot_exe, tmp_path):
    typed = "C:\\Typed\\Typed App"
    first = packages.pack(pendrel_pack, wizard("1.0", payload(tmp_path, "1.0", {"app.txt": 10})),
                          stub_with_uninstaller, str(tmp_path), name="typed-1.0")
    run = run_with_robot(px, robot_exe, [px.windows_path(first)], f"""
        wait-window "Choose Setup Folder" 20000
        wait-page 0
        set-text 11008 {q(typed)}
        sheet-button next
        wait-page 2 30000
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    assert os.path.isfile(px.drive_c("Typed", "Typed App", "app.txt")), run.report()
    second = packages.pack(pendrel_pack, wizard("1.1", payload(tmp_path, "1.1", {"app.txt": 10})),
                           stub_with_uninstaller, str(tmp_path), name="typed-1.1")
    run = run_with_robot(px, robot_exe, [px.windows_path(second)], f"""
        wait-window "Choose Setup Folder" 20000
        wait-page 0
        expect-text 11008 {q(typed)}
        sheet-button next
        wait-page 2 30000
        sheet-button finish
        exit-code 1 20000
        """)
    run.check()
    with open(px.drive_c("Typed", "Typed App", "app.txt"), "rb") as f:
        assert f.read() == b"1.1" * 10
