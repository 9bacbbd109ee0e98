"""A package that asks for an uninstaller and names no program: pendrel-pack
carries its own, registers the product in Add/Remove Programs (Wine's
`uninstaller --list` shows it, in the view of the package's bitness), and
the next version finds the earlier installation through that entry and
installs into its folder: given by the first version's settings, or typed
on its folder page, which the next version's folder page then proposes."""

import os
import shutil
import struct
import subprocess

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


def test_entry_lists_the_product_and_the_next_version_installs_over_it(px, pendrel_pack, stub,
                                                                        tmp_path):
    # 1.0 into a folder of its own choice; 1.1 proposes Program Files and
    # finds 1.0's folder through its entry.
    wow = px.arch == "win64"
    is64 = {"is_64bit_package": 1} if wow else {}
    first = packages.pack(pendrel_pack, description("1.0", payload(tmp_path, "1.0", {"app.txt": 100, "old.txt": 10}),
                                                   {"destination_folder": CUSTOM, **is64}),
                          stub, str(tmp_path), name="tiny-1.0")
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
    second = packages.pack(pendrel_pack, upgrade, stub, str(tmp_path), name="tiny-1.1")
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


def test_the_folder_page_of_the_next_version_proposes_the_folder_typed_before(px, pendrel_pack, stub,
                                                                              robot_exe, tmp_path):
    typed = "C:\\Typed\\Typed App"
    first = packages.pack(pendrel_pack, wizard("1.0", payload(tmp_path, "1.0", {"app.txt": 10})),
                          stub, str(tmp_path), name="typed-1.0")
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
                           stub, str(tmp_path), name="typed-1.1")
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


def version_resource(exe):
    """The version resource of a program, read without the builder's code:
    wrestool extracts it, and its tree is walked here (VS_VERSIONINFO:
    nodes of length, value length, type, UTF-16 key, value, children, each
    on a 32-bit boundary). Returns the fixed file and product versions and
    the strings."""
    raw = subprocess.run(["wrestool", "-x", "--raw", "--type=16", exe], capture_output=True, check=True).stdout

    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", raw, at)
        key_end = raw.index(b"\0\0", at + 6)
        while (key_end - at) % 2:
            key_end = raw.index(b"\0\0", key_end + 1)
        key = raw[at + 6:key_end].decode("utf-16-le")
        value = (key_end + 2 + 3) & ~3
        size = value_length * 2 if kind == 1 else value_length
        children, child = [], (value + size + 3) & ~3
        while child < at + length:
            children.append(node(child))
            child = (child + children[-1][3] + 3) & ~3
        return key, raw[value:value + size], children, length

    key, fixed, blocks, _ = node(0)
    assert key == "VS_VERSION_INFO"
    signature, _, fms, fls, pms, pls = struct.unpack_from("<6I", fixed)
    assert signature == 0xFEEF04BD
    numbers = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    strings = {}
    for name, _, tables, _ in blocks:
        if name == "StringFileInfo":
            for _, _, entries, _ in tables:
                strings.update({k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in entries})
    return numbers(fms, fls), numbers(pms, pls), strings


def test_the_setup_program_names_the_product_and_the_stub(pendrel_pack, stub, tmp_path):
    if shutil.which("wrestool") is None:
        pytest.skip("wrestool (icoutils) is not installed")
    desc = description("1.1", payload(tmp_path, "1.1", {"app.txt": 1}))
    desc["strings"]["legal_notice"] = "© 2027 Tiny Co"
    desc["version_info"] = {"file_version": "1.1.0.42"}
    desc["output"] = "tiny-1.1-setup.exe"
    exe = packages.pack(pendrel_pack, desc, stub, str(tmp_path), name="named")
    file_version, product_version, strings = version_resource(exe)
    assert (file_version, product_version) == ("1.1.0.42", "1.1.0.0")
    assert strings == {"CompanyName": "Tiny Co", "FileDescription": "Tiny App Setup", "FileVersion": "1.1.0.42",
                       "LegalCopyright": "© 2027 Tiny Co", "ProductName": "Tiny App", "ProductVersion": "1.1",
                       "OriginalFilename": "tiny-1.1-setup.exe", "PendrelVersion": version_resource(
                           stub)[2]["FileVersion"]}
