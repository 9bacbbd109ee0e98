"""Packages for users of other code pages: the stub is an ANSI program, so a
package's texts are written in the code page of its users and shown in the
system's. In a prefix running in Russian (1251) and in Japanese (932) the
robot reads a message back byte for byte, and a package installs into a
folder whose names are double-byte, with trail bytes equal to "\\" (0x5C),
with its shortcut and registry value pointing there."""

import os

import pytest

import packages
import winerig
from robot import q, run_with_robot

LOCALES = {
    # locale: (string_encoding, message title, message text, install folder, shortcut name)
    "ru_RU.UTF-8": ("cp1251", "Программа установки", "Эта программа работает только в 64-разрядной Windows.",
                    "C:\\Программы\\Пример", "Пример программы"),
    # 表 is 0x95 0x5C and ソ is 0x83 0x5C in code page 932.
    "ja_JP.UTF-8": ("cp932", "セットアップ", "このプログラムは 64 ビット版の Windows でのみ動作します。",
                    "C:\\表ソ\\プログラム", "表示ソフト"),
}


@pytest.fixture(scope="module", params=sorted(LOCALES))
def localized(request):
    with winerig.Prefix("win32", name=f"cp-{request.param[:2]}", locale=request.param) as p:
        yield p, LOCALES[request.param]


def description(encoding, title, text, **settings):
    return {
        "string_encoding": encoding,
        "settings": dict({"background_mode": 2, "page_count": 0}, **settings),
        "strings": {"product_name": title},
        "messages": {"needs_64bit_windows": {"title": title, "text": text}},
    }


def test_robot_reads_the_message_back_in_the_system_code_page(localized, stub, pendrel_pack, robot_exe,
                                                              tmp_path):
    prefix, (encoding, title, text, _, _) = localized
    exe = packages.pack(pendrel_pack, description(encoding, title, text, is_64bit_package=1), stub, str(tmp_path))
    run = run_with_robot(prefix, robot_exe, [prefix.windows_path(exe)], f"""
        wait-window {q(title)} 30000
        expect-window-text {q(title)}
        expect-text 65535 {q(text)}
        key enter
        exit-code 0 30000
    """)
    run.check()
    assert f'"{text}"' in run.robot_out, run.report()


def test_files_shortcut_and_registry_in_a_folder_of_the_code_page(localized, stub, pendrel_pack, tmp_path):
    prefix, (encoding, title, text, folder, shortcut) = localized
    payload = tmp_path / "payload"
    (payload / "docs").mkdir(parents=True)
    (payload / "app.txt").write_bytes(b"app")
    (payload / "docs" / "readme.txt").write_bytes(b"readme")
    subfolder = "データ" if encoding == "cp932" else "Данные"
    package = description(encoding, title, text, destination_folder=folder, silent_install=1, payload_source=0)
    package["payload"] = {"folder": "payload", "compression": "mszip", "cabinet_name": "pendrel1.cab"}
    package["lists"] = {
        "file_list": [{"source": "\\app.txt", "destination": "<InstallFolder>\\app.txt"},
                      {"source": "\\docs\\readme.txt", "destination": f"<InstallFolder>\\{subfolder}\\readme.txt"}],
        "registry": [{"key": "HKEY_LOCAL_MACHINE\\Software\\PendrelCodePage", "name": "Folder",
                      "data": "<InstallFolder>"}],
        "desktop_shortcuts": [{"label": "l", "target": f"<InstallFolder>\\{subfolder}\\readme.txt", "name": shortcut}],
    }
    exe = packages.pack(pendrel_pack, package, stub, str(tmp_path))
    result = prefix.wine([prefix.windows_path(exe)], timeout=120)
    assert result.returncode == 1, result.stdout + result.stderr

    # Wine keeps the names in Unicode: on the Linux side they are UTF-8.
    installed = prefix.drive_c(*folder[3:].split("\\"))
    assert open(os.path.join(installed, "app.txt"), "rb").read() == b"app"
    assert open(os.path.join(installed, subfolder, "readme.txt"), "rb").read() == b"readme"

    # reg.exe prints in the console's code page; its export file is Unicode.
    exported = prefix.wine(["reg", "export", "HKLM\\Software\\PendrelCodePage", "C:\\code-page.reg", "/y"])
    assert exported.returncode == 0, exported.stdout + exported.stderr
    registry = open(prefix.drive_c("code-page.reg"), "rb").read().decode("utf-16")
    assert '"Folder"="' + folder.replace("\\", "\\\\") + '"' in registry, registry

    links = [os.path.join(root, name) for root, _, names in os.walk(prefix.drive_c("users"))
             for name in names if name == shortcut + ".lnk"]
    assert links, "no desktop shortcut named " + shortcut
    target = f"{folder}\\{subfolder}\\readme.txt"
    data = open(links[0], "rb").read()
    assert target.encode("utf-16-le") in data or target.encode(encoding) in data, data
