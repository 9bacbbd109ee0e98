"""Folder tokens in a 32-bit and a 64-bit prefix, through the probe host:
the folders, the 64-bit marks and their use with redirection switched off."""

import getpass
import os

import pytest


def run_host(prefix, hosts_dir, *args):
    host = os.path.join(hosts_dir, "pendrel-probe-host.exe")
    result = prefix.wine([prefix.windows_path(host)] + list(args))
    assert result.returncode == 0, result.stderr
    return [line.split("|") for line in result.stdout.splitlines() if "|" in line]


def tokens(prefix, hosts_dir, *options):
    """{(expander, token): (folder, mark)}; the install resolver has no mark."""
    table = {}
    for line in run_host(prefix, hosts_dir, "tokens", *options):
        if line[0] == "install-empty":
            table[("install", "")] = (line[1], None)
        else:
            table[(line[0], line[1])] = (line[2], line[3] if len(line) > 3 else None)
    return table


@pytest.mark.parametrize("package64", [False, True])
def test_token_folders_and_marks(prefix, hosts_dir, package64):
    wow64 = prefix.arch == "win64"
    t = tokens(prefix, hosts_dir, *(["--64bit-package"] if package64 else []))
    user = getpass.getuser()
    x86 = " (x86)" if wow64 else ""

    general = {name: folder for (use, name), (folder, _) in t.items() if use == "general"}
    assert general["<Win>"] == "C:\\windows"
    assert general["<Sys>"] == "C:\\windows\\System"
    assert general["<Sys32>"] == "C:\\windows\\System32"
    assert general["<Sys64>"].lower() == "c:\\windows\\system32"
    assert general["<ProgramFiles>"] == f"C:\\Program Files{x86}"
    assert general["<ProgramFiles64>"] == "C:\\Program Files"
    assert general["<CommonFiles>"] == f"C:\\Program Files{x86}\\Common Files"
    assert general["<CommonFiles64>"] == "C:\\Program Files\\Common Files"
    assert general["<AppData>"] == f"C:\\users\\{user}\\AppData\\Roaming"
    assert general["<LocalAppData>"] == f"C:\\users\\{user}\\AppData\\Local"
    assert general["<CommonAppData>"] == "C:\\ProgramData"
    assert general["<Desktop>"] == f"C:\\users\\{user}\\Desktop"
    assert general["<Fonts>"] == "C:\\windows\\Fonts"
    assert general["<WinTemp>"] == f"C:\\users\\{user}\\Temp"  # no trailing '\'
    assert general["<Temp>"] == general["<ADTemp>"] == "C:\\work\\"
    assert general["<Exe>"].endswith("\\hosts\\")

    # The resolvers: the install folder knows neither <Fonts> nor the run's
    # own folders; <WinTemp> keeps its '\'; <Sys64> is Windows + System32.
    assert t[("install", "<Fonts>")][0] == "<Fonts>\\sub"
    assert t[("install", "<InstallFolder>")][0] == "<InstallFolder>\\sub"
    assert t[("install", "<PreviousFolder>")][0] == "<PreviousFolder>\\sub"
    assert t[("backup", "<Fonts>")][0] == "<Fonts>\\sub"
    assert t[("backup", "<InstallFolder>")][0] == "C:\\Inst\\sub"
    assert t[("install", "<WinTemp>")][0] == f"C:\\users\\{user}\\Temp\\sub"
    assert t[("install", "<Sys64>")][0] == "C:\\windows\\System32\\sub"
    assert t[("install", "<ProgramFiles64>")][0] == "C:\\Program Files\\sub"
    assert t[("install", "")][0] == f"C:\\Program Files{x86}\\Product"

    # Marks: <Sys64> under WOW64; <AutoSys> under WOW64 for a 64-bit
    # package; nothing else, and nothing at all on 32-bit Windows.
    for (use, name), (_, mark) in t.items():
        if mark is None:
            continue
        expected = {"<Sys64>": wow64, "<AutoSys>": wow64 and package64}.get(name, False)
        assert mark == ("1" if expected else "0"), (use, name)


def test_previous_folder_follows_the_setting(prefix32, hosts_dir):
    t = tokens(prefix32, hosts_dir, "--use-previous")
    assert t[("general", "<PreviousFolder>")][0] == "C:\\Old"
    assert t[("backup", "<PreviousFolder>")][0] == "C:\\Old\\sub"
    t = tokens(prefix32, hosts_dir)
    assert t[("general", "<PreviousFolder>")][0] == "C:\\Inst"


def test_text_expansion(prefix32, hosts_dir):
    (line,) = run_host(prefix32, hosts_dir, "text", "<Exe>\\setup.exe;<Fonts>\\a.ttf;<Nope>;a<b")
    _, text, flag, fonts = line
    exe, fonts_file, unknown, rest = text.split(";")
    assert exe.endswith("\\hosts\\\\setup.exe")  # the folder's '\' and the text's
    assert fonts_file == "C:\\windows\\Fonts\\a.ttf"
    assert (unknown, rest, flag, fonts) == ("<Nope>", "a<b", "0", "1")


def test_sys64_reaches_the_64_bit_system_folder(prefix64, hosts_dir):
    """With the mark, redirection is switched off and the 64-bit kernel32
    is read; <Sys32> (no mark) is redirected to the 32-bit one."""
    (sys64,) = run_host(prefix64, hosts_dir, "machine", "<Sys64>\\kernel32.dll")
    assert sys64[2:] == ["1", "0x8664", "1"]
    (sys32,) = run_host(prefix64, hosts_dir, "machine", "<Sys32>\\kernel32.dll")
    assert sys32[2:] == ["0", "0x14c", "0"]
    (auto,) = run_host(prefix64, hosts_dir, "machine", "<AutoSys>\\kernel32.dll")
    assert auto[2:] == ["0", "0x14c", "0"]  # a 32-bit package: the 32-bit folder
