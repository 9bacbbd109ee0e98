"""Shortcuts, pins, COM servers, services, .NET tools and the post-install
sequence, through the shell host packed with pendrel-pack, in a 32-bit and
a 64-bit prefix. The system is read back: links with lnkinfo and from their
header bytes (show command at 0x3C, hot key at 0x40, which lnkinfo
misreports), ".url" files, services through QueryServiceConfigA, the call
log of the stand-in tools (C:\\pendrel-calls.log) and the registry."""

import getpass
import glob
import os
import shutil
import struct
import subprocess
import time

import pytest

import packages
import winerig
from call_log import clear_log, read_log

USER = getpass.getuser()
ROAMING = f"C:\\users\\{USER}\\AppData\\Roaming"
PROGRAMS = ROAMING + "\\Microsoft\\Windows\\Start Menu\\Programs"
COMMON_PROGRAMS = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"


@pytest.fixture(scope="module", params=winerig.ARCHES)
def prefix(request):
    """One prefix per architecture for the whole module; each test cleans
    up what it looks at (call log, install folder)."""
    with winerig.Prefix(request.param, name="shell-" + request.param) as p:
        yield p


@pytest.fixture(scope="module")
def tools(hosts_dir):
    return {name: os.path.join(hosts_dir, name) for name in ("shell_host.exe", "call_recorder.exe",
                                                              "com_test_dll.dll")}


@pytest.fixture
def build(pendrel_pack, tools, tmp_path):
    def run(description, name="shell"):
        return packages.pack(pendrel_pack, description, tools["shell_host.exe"], str(tmp_path), name=name)
    return run


def host(prefix, exe, *args):
    """Runs the packed host; {key: [fields...]} of its last line per key,
    and the list of all lines."""
    result = prefix.wine([prefix.windows_path(exe)] + list(args), timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    lines = [line.split("|") for line in result.stdout.splitlines() if "|" in line]
    return {line[0]: line[1:] for line in lines}, lines


def host_path(prefix, windows_path):
    """The Linux path of a C: path of the prefix."""
    assert windows_path[:3].upper() == "C:\\"
    return prefix.drive_c(*windows_path[3:].split("\\"))


def fresh_install_folder(prefix):
    folder = prefix.drive_c("Inst")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def link_info(path):
    """What lnkinfo reads from a link, plus show command and hot key from the
    header bytes."""
    out = subprocess.run(["lnkinfo", path], capture_output=True, text=True, check=True).stdout
    info = {}
    for line in out.splitlines():
        if ":" in line and line.startswith("\t") and not line.startswith("\t\t"):
            key, _, value = line.strip().partition(":")
            info.setdefault(key.strip(), value.strip())
    with open(path, "rb") as f:
        header = f.read(0x4C)
    assert struct.unpack_from("<I", header, 0)[0] == 0x4C
    info["show"] = struct.unpack_from("<I", header, 0x3C)[0]
    info["hotkey"] = struct.unpack_from("<H", header, 0x40)[0]
    return info


def shortcut(name, target, **fields):
    row = {"label": "l", "target": target, "name": name}
    row.update(fields)
    return row


SHORTCUTS = {
    "settings": {"destination_folder": "C:\\Inst"},
    "strings": {"product_name": "Shell Product", "program_group_name": "Shell Group\\Tools"},
    "lists": {
        "group_shortcuts": [
            shortcut("App", "<InstallFolder>\\app.exe", arguments="-q", icon_file="<InstallFolder>\\app.ico",
                     icon_index="2", start_folder="<InstallFolder>", hot_key="Q", show_command="7"),
            # Show command 3 without its ';', an icon token alone, F10.
            "l;C:\\Inst\\b.exe;;NoShow;<InstallFolder>;1;;F10;3",
            # Hot key F5, no start folder field at all.
            "l;C:\\Inst\\c.exe;;Func;;;",
            # No name, then no target: skipped; the list goes on.
            "l;C:\\Inst\\d.exe;;;;;;;",
            "l;;;NoTarget;;;;;",
            shortcut("Home Page", "http://example.com/start", icon_file="<InstallFolder>\\web.ico",
                     icon_index="3", hot_key="F5"),
            shortcut("Caps", "HTTP://EXAMPLE.COM/", show_command="1"),
            # A row without the ';' after its hot key ends the list.
            "l;C:\\Inst\\e.exe;;Broken;;;;Q",
            shortcut("After Broken", "C:\\Inst\\f.exe"),
        ],
        "desktop_shortcuts": [shortcut("Desk", "<InstallFolder>\\app.exe", start_folder="C:\\Work")],
        "sendto_shortcuts": [shortcut("Send", "<InstallFolder>\\app.exe")],
        "start_menu_shortcuts": [shortcut("Start", "<InstallFolder>\\app.exe")],
        "startup_shortcuts": [shortcut("Boot", "<InstallFolder>\\app.exe", arguments="<InstallFolder>\\x.cfg")],
        "quick_launch_shortcuts": [shortcut("Quick", "<InstallFolder>\\app.exe")],
        "programs_shortcuts": [shortcut("Top", "<InstallFolder>\\app.exe")],
        "taskbar_pins": [{"label": "l", "path": "<InstallFolder>\\app.exe"}],
        "start_menu_pins": [{"label": "l", "path": "<InstallFolder>\\app.exe"}],
        "start_pins": [{"label": "l", "path": "<InstallFolder>\\app.exe"}],
    },
}


def test_shortcut_lists_links_and_internet_shortcuts(prefix, build):
    inst = fresh_install_folder(prefix)
    exe = build(SHORTCUTS)
    values, _ = host(prefix, exe, "post-install", "--twice")
    group = host_path(prefix, PROGRAMS + "\\Shell Group\\Tools")

    app = link_info(os.path.join(group, "App.lnk"))
    assert app["Local path"] == "C:\\Inst\\app.exe"
    assert app["Command line arguments"] == "-q"
    assert app["Description"] == "App"
    assert app["Icon location"] == "C:\\Inst\\app.ico"
    assert app["Icon index"] == "2"
    assert app["Working directory"] == "C:\\Inst"
    assert app["hotkey"] == 0x0651  # Ctrl+Alt+Q
    assert app["show"] == 7

    no_show = link_info(os.path.join(group, "NoShow.lnk"))
    assert no_show["hotkey"] == 0
    assert no_show["show"] == 1  # the link's default: the row set nothing
    assert "Icon location" not in no_show
    assert "Working directory" not in no_show
    func = link_info(os.path.join(group, "Func.lnk"))
    assert func["Local path"] == "C:\\Inst\\c.exe"

    # The internet shortcut: a ".url" file in the install folder, and the
    # link points at it; the list remembers it once (the second call does
    # nothing).
    home = link_info(os.path.join(group, "Home Page.lnk"))
    assert home["Local path"] == "C:\\Inst\\Home Page.url"
    assert home["Icon location"] == "C:\\Inst\\web.ico"
    assert home["hotkey"] == 0x0674  # Ctrl+Alt+F5
    with open(os.path.join(inst, "Home Page.url"), "rb") as f:
        url = f.read().decode("cp1252").replace("\r\n", "\n")
    assert url.split("\n")[0] == "[InternetShortcut]"
    assert "URL=http://example.com/start\n" in url
    assert "IconFile=C:\\Inst\\web.ico\n" in url
    assert "IconIndex=3\n" in url
    url_path = "C:\\Inst\\Home Page.url"
    assert values["internet_shortcuts"] == [url_path, "", str(len(url_path) + 10)]

    # Capitals make an ordinary link (Wine takes the text as a relative path).
    caps = link_info(os.path.join(group, "Caps.lnk"))
    assert caps["Local path"].endswith("HTTP:\\EXAMPLE.COM\\")
    assert not os.path.exists(os.path.join(inst, "Caps.url"))

    made = sorted(os.listdir(group))
    assert made == ["App.lnk", "Caps.lnk", "Func.lnk", "Home Page.lnk", "NoShow.lnk"]

    desk = link_info(host_path(prefix, f"C:\\users\\{USER}\\Desktop\\Desk.lnk"))
    assert desk["Working directory"] == "C:\\Work"
    assert os.path.exists(host_path(prefix, ROAMING + "\\Microsoft\\Windows\\SendTo\\Send.lnk"))
    assert os.path.exists(host_path(prefix, ROAMING + "\\Microsoft\\Windows\\Start Menu\\Start.lnk"))
    boot = link_info(host_path(prefix, PROGRAMS + "\\StartUp\\Boot.lnk"))
    assert boot["Command line arguments"] == "C:\\Inst\\x.cfg"
    assert os.path.exists(host_path(prefix, ROAMING + "\\Microsoft\\Internet Explorer\\Quick Launch\\Quick.lnk"))
    assert link_info(host_path(prefix, PROGRAMS + "\\Top.lnk"))["Local path"] == "C:\\Inst\\app.exe"


@pytest.mark.parametrize("version, all_users", [("winxp", True), ("win98", True), ("win7", False)])
def test_shortcut_folders_and_the_all_users_rule(prefix, build, version, all_users):
    exe = build({"settings": {"shortcuts_for_all_users": all_users},
                 "strings": {"program_group_name": "Grp"},
                 "lists": {"group_shortcuts": [shortcut("A", "C:\\a.exe")]}}, name="folders")
    if prefix.arch == "win64":
        if version == "win98":
            pytest.skip("a 64-bit prefix cannot report Windows 98")
        version = {"winxp": "win2003"}.get(version, version)
    prefix.set_version(version)
    try:
        values, lines = host(prefix, exe, "folders")
    finally:
        prefix.set_version("win7")
    folders = {line[1]: line[2] for line in lines if line[0] == "folder"}
    assert values["os_index"] == [{"winxp": "4", "win2003": "5", "win98": "2", "win7": "7"}[version]]
    common = all_users and version != "win98"  # Windows 2000 or later only
    if common:
        assert folders["group_shortcuts"] == COMMON_PROGRAMS + "\\Grp"
        assert folders["programs_shortcuts"] == COMMON_PROGRAMS
        assert folders["desktop_shortcuts"].lower() == "c:\\users\\public\\desktop"
        assert folders["startup_shortcuts"] == COMMON_PROGRAMS + "\\StartUp"
    else:
        assert folders["group_shortcuts"] == PROGRAMS + "\\Grp"
        assert folders["desktop_shortcuts"] == f"C:\\users\\{USER}\\Desktop"
        assert folders["startup_shortcuts"] == PROGRAMS + "\\StartUp"
    # SendTo and Quick Launch are always the user's.
    assert folders["sendto_shortcuts"] == ROAMING + "\\Microsoft\\Windows\\SendTo"
    assert folders["quick_launch_shortcuts"] == ROAMING + "\\Microsoft\\Internet Explorer\\Quick Launch"


def test_pin_verbs_are_looked_up_on_the_shell_objects(prefix, build):
    """Wine's shell offers the verbs of a file through the shell dispatch
    objects, but its SHELL32 has no strings 5386, 5381 and 51201 (the pin
    verbs' names) and no pin verbs: the lookup ends at the missing name and
    nothing happens. What pinning does on Windows cannot be seen here."""
    inst = fresh_install_folder(prefix)
    with open(os.path.join(inst, "app.exe"), "wb") as f:
        f.write(b"MZ")
    exe = build({}, name="pins")
    _, lines = host(prefix, exe, "verbs", "C:\\Inst\\app.exe")
    steps = {line[0]: line[1] for line in lines if line[0] != "verb"}
    assert steps == {"os_index": steps["os_index"], "install_folder": "C:\\Inst", "dispatch": "1",
                     "namespace": "1", "item": "1", "verbs": "1"}
    names = [line[2] for line in lines if line[0] == "verb"]
    assert "&Open" in names
    for number in ("5386", "5381", "51201"):
        values, _ = host(prefix, exe, "string", number)
        assert values["string"][1] == "0"
        values, _ = host(prefix, exe, "verb", "C:\\Inst\\app.exe", number)
        assert values["result"] == ["0"]
    assert os.listdir(inst) == ["app.exe"]


def test_com_servers_in_process_programs_and_64bit_items(prefix, build, tools):
    inst = fresh_install_folder(prefix)
    shutil.copy(tools["com_test_dll.dll"], os.path.join(inst, "ctl.ocx"))
    shutil.copy(tools["call_recorder.exe"], os.path.join(inst, "server.exe"))
    exe = build({}, name="com")
    clear_log(prefix)

    values, _ = host(prefix, exe, "com", "C:\\Inst\\ctl.ocx;N")
    assert values["result"] == ["1"]
    assert read_log(prefix, 1) == ["registered|C:\\Inst\\ctl.ocx"]

    # The server program is started hidden and waited for: its line is
    # there when the call returns.
    clear_log(prefix)
    values, _ = host(prefix, exe, "com", "C:\\Inst\\server.exe;N")
    assert values["result"] == ["0"]
    assert read_log(prefix, 0, timeout=0) == ['server.exe|"C:\\Inst\\server.exe" /REGSERVER']

    values, _ = host(prefix, exe, "com", "C:\\Inst\\missing.dll;N")
    assert values["result"] == ["0"]

    # A 64-bit server program: only under WOW64, with redirection off (the
    # program lies in the real 64-bit system folder only), through a batch
    # file, waited for.
    clear_log(prefix)
    real_system = prefix.drive_c("windows", "system32")
    shutil.copy(tools["call_recorder.exe"], os.path.join(real_system, "pdsrv64.exe"))
    try:
        values, _ = host(prefix, exe, "com", "C:\\windows\\system32\\pdsrv64.exe;Y")
    finally:
        os.remove(os.path.join(real_system, "pdsrv64.exe"))
    assert values["result"] == ["0"]
    if prefix.arch == "win64":
        assert read_log(prefix, 0, timeout=0) == ['pdsrv64.exe|"C:\\windows\\system32\\pdsrv64.exe" /REGSERVER']
    else:
        assert read_log(prefix, 0, timeout=0) == []

    # A 64-bit library goes to the system folder's regsvr32 with "/s",
    # waited for. (Wine's 64-bit regsvr32 hands a 32-bit library to its
    # 32-bit twin, so the test server's mark shows that regsvr32 ran; which
    # of the two regsvr32 programs was started first is not visible.)
    clear_log(prefix)
    values, _ = host(prefix, exe, "com", "C:\\Inst\\ctl.ocx;Y")
    assert values["result"] == ["0"]
    if prefix.arch == "win64":
        assert read_log(prefix, 0, timeout=0) == ["registered|C:\\Inst\\ctl.ocx"]
    else:
        assert read_log(prefix, 0, timeout=0) == []
    # The temporary batch files are gone after the waited-for runs.
    temp = [p for p in glob.glob(prefix.drive_c("users", "*", "Temp", "tty*.bat"))]
    assert temp == []


def service_config(prefix, exe, name):
    values, _ = host(prefix, exe, "query-service", name)
    return {key: value[0] for key, value in values.items() if key not in ("os_index", "install_folder")}


def test_services_field_mapping_and_replace(prefix, build):
    exe = build({}, name="svc")
    items = {
        "PdOwn": ("C:\\App\\own.exe;PdOwn;Own Service;;;0;3;1;1;", (0x110, 3, 1)),
        "PdShared": ("C:\\App\\shared.exe;PdShared;Shared;;;1;7;0;9;", (0x20, 2, 0)),
        "PdDriver": ("C:\\App\\drv.sys;PdDriver;Driver;;;2;1;1;2;", (1, 1, 2)),
        "PdFs": ("C:\\App\\fs.sys;PdFs;Fs;;;3;4;0;3;", (2, 4, 3)),
    }
    for name, (item, (kind, start, error)) in items.items():
        values, _ = host(prefix, exe, "service", item)
        assert values["result"] == ["1"]
        config = service_config(prefix, exe, name)
        assert (int(config["type"]), int(config["start"]), int(config["error"])) == (kind, start, error), name
        assert config["binary"] == item.split(";")[0]
        assert config["account"] in ("LocalSystem", "")

    # An item missing a separator is refused and creates nothing.
    values, _ = host(prefix, exe, "service", "C:\\App\\x.exe;PdShort;Short;;;0;2;0;1")
    assert values["result"] == ["0"]
    assert service_config(prefix, exe, "PdShort") == {"service": "none"}

    # The replace field without its ';' is not read: the old service stays.
    host(prefix, exe, "service", "C:\\App\\new.exe;PdOwn;Renamed;;;0;2;0;0;1")
    assert service_config(prefix, exe, "PdOwn")["display"] == "Own Service"
    # With it, the old service is deleted first and the new one created.
    host(prefix, exe, "service", "C:\\App\\new.exe;PdOwn;Renamed;;;0;2;0;0;1;")
    config = service_config(prefix, exe, "PdOwn")
    assert config["display"] == "Renamed"
    assert config["binary"] == "C:\\App\\new.exe"
    assert int(config["start"]) == 2


def fake_framework(prefix, tools, root, versions=("v2.0.50727",), view64=False):
    """A Framework folder whose tools are the call recorder, named by the
    registry's InstallRoot."""
    for version in versions:
        folder = host_path(prefix, root + version)
        os.makedirs(folder, exist_ok=True)
        for tool in ("regasm.exe", "ngen.exe", "installutil.exe"):
            shutil.copy(tools["call_recorder.exe"], os.path.join(folder, tool))
    args = ["reg", "add", "HKLM\\SOFTWARE\\Microsoft\\.NETFramework", "/v", "InstallRoot", "/t", "REG_SZ",
            "/d", root, "/f"]
    if view64:
        args.append("/reg:64")
    assert prefix.wine(args).returncode == 0


DOTNET = {"resources": [{"type": "IDR_GAC", "cabinet_of": ["gachelp.exe"]}]}


@pytest.fixture
def dotnet_host(build, tools, tmp_path):
    shutil.copy(tools["call_recorder.exe"], tmp_path / "gachelp.exe")
    description = dict(DOTNET)
    description["resources"] = [{"type": "IDR_GAC", "cabinet_of": [str(tmp_path / "gachelp.exe")]}]
    return build(description, name="dotnet")


def test_net_assemblies_start_the_framework_tools(prefix, tools, dotnet_host):
    wow64 = prefix.arch == "win64"
    fake_framework(prefix, tools, "C:\\FakeNet\\", versions=("v2.0.50727", "v1.1.4322"))
    if wow64:
        fake_framework(prefix, tools, "C:\\FakeNet64\\", view64=True)
    fw = "C:\\FakeNet\\v2.0.50727\\"
    clear_log(prefix)
    entries = ("C:\\Inst\\a.dll|A, Version=1.0|5|"          # regasm + cache
               "C:\\Inst\\b.dll|B, Version=2.0|3|"          # cache + ngen of the cache name
               "C:\\Inst\\c.dll|C|65540|"                   # 64-bit: skipped on 32-bit Windows
               "C:\\Inst\\d.dll|D|" + str(0x1004 | 0x2001 | 0x8 | 0x2) + "|")
    values, _ = host(prefix, dotnet_host, "dotnet", entries)
    assert values["result"] == ["1"]
    lines = read_log(prefix, 9 if wow64 else 8)
    helpers = {line.split("|")[1].split(" ")[0] for line in lines if line.startswith("gachelp.exe|")}
    assert len(helpers) == 1  # unpacked once for the whole list
    helper = helpers.pop()
    assert helper.lower().endswith("\\gachelp.exe")
    expected = [
        f'regasm.exe|"{fw}regasm.exe" "C:\\Inst\\a.dll" /silent',
        f'gachelp.exe|{helper} /i "C:\\Inst\\a.dll"',
        f'gachelp.exe|{helper} /i "C:\\Inst\\b.dll"',
        f'ngen.exe|"{fw}ngen.exe" install "B, Version=2.0" /silent',
        f'regasm.exe|"{fw}regasm.exe" "C:\\Inst\\d.dll" /silent /codebase',
        f'gachelp.exe|{helper} /i "C:\\Inst\\d.dll" /f',
        f'ngen.exe|"{fw}ngen.exe" install "D" /silent',
        f'installutil.exe|"{fw}installutil.exe" /LogFile= "C:\\Inst\\d.dll"',
    ]
    if wow64:
        # The 64-bit entry goes through the 64-bit view's InstallRoot.
        expected.append('regasm.exe|"C:\\FakeNet64\\v2.0.50727\\regasm.exe" "C:\\Inst\\c.dll" /silent')
    # The tools run side by side: their order in the log is not fixed.
    assert sorted(lines) == sorted(expected)


def test_net_assemblies_need_framework_1_or_2(prefix, tools, dotnet_host):
    fake_framework(prefix, tools, "C:\\OnlyNet4\\", versions=("v4.0.30319",))
    clear_log(prefix)
    values, _ = host(prefix, dotnet_host, "dotnet", "C:\\Inst\\a.dll|A|4|")
    assert values["result"] == ["0"]
    time.sleep(1)
    assert read_log(prefix, 0, timeout=0) == []


def test_post_install_sequence_and_the_restart_branch(prefix, build, tools):
    """With files waiting for a restart, the links are made but no COM
    server, service, registry value or .NET assembly is registered, and the
    registry list stays unwalked for the pending-operations file. Without,
    everything is done, once, COM before .NET."""
    inst = fresh_install_folder(prefix)
    shutil.copy(tools["com_test_dll.dll"], os.path.join(inst, "ctl.dll"))
    shutil.copy(tools["com_test_dll.dll"], os.path.join(inst, "last.dll"))
    fake_framework(prefix, tools, "C:\\FakeNet\\")
    registry_row = "HKEY_CURRENT_USER\\Software\\PendrelShell;Sequence;done;String;N"

    def run(tag, *options):
        clear_log(prefix)
        exe = build({"settings": {"destination_folder": "C:\\Inst"},
                     "lists": {"desktop_shortcuts": [shortcut("Seq " + tag, "C:\\Inst\\app.exe")],
                               "registry": [registry_row.replace("Sequence", "Sequence" + tag)]}},
                    name="seq" + tag)
        values, _ = host(prefix, exe, "post-install", "--com", "C:\\Inst\\ctl.dll;N|C:\\Inst\\last.dll;N",
                         "--services", f"C:\\App\\seq.exe;PdSeq{tag};Seq;;;0;3;0;1;|",
                         "--dotnet", "C:\\Inst\\n.dll|N|4|", *options)
        desktop = host_path(prefix, f"C:\\users\\{USER}\\Desktop\\Seq {tag}.lnk")
        value = prefix.reg_query("HKCU\\Software\\PendrelShell", "Sequence" + tag)
        return values, os.path.exists(desktop), value, exe

    values, linked, value, exe = run("Held", "--pending")
    assert linked
    assert value.returncode != 0
    assert values["registry_block"] == [registry_row.replace("Sequence", "SequenceHeld"), ""]
    assert values["com_list_after"] == ["C:\\Inst\\ctl.dll;N", "C:\\Inst\\last.dll;N"]
    time.sleep(1)
    assert read_log(prefix, 0, timeout=0) == []
    assert service_config(prefix, exe, "PdSeqHeld") == {"service": "none"}

    values, linked, value, exe = run("Done", "--twice")
    assert linked
    assert "done" in value.stdout
    # Taken apart in place: the first item is cut at its ';'; the text
    # after the last '|' is not an item, so last.dll is not registered.
    assert values["com_list_after"] == ["C:\\Inst\\ctl.dll"]
    read_log(prefix, 2)
    time.sleep(1)  # room for a second round, which must not come
    lines = read_log(prefix, 0, timeout=0)
    assert lines == ["registered|C:\\Inst\\ctl.dll",
                     'regasm.exe|"C:\\FakeNet\\v2.0.50727\\regasm.exe" "C:\\Inst\\n.dll" /silent']
    assert int(service_config(prefix, exe, "PdSeqDone")["start"]) == 3


def test_net_assemblies_without_a_cache_helper_resource(prefix, build, tools):
    """A package without "IDR_GAC": the cache step does nothing, the other
    tools of the entry still start."""
    fake_framework(prefix, tools, "C:\\FakeNet\\")
    exe = build({}, name="nogac")
    clear_log(prefix)
    values, _ = host(prefix, exe, "dotnet", "C:\\Inst\\a.dll|A|7|")
    assert values["result"] == ["1"]
    read_log(prefix, 2)
    time.sleep(1)
    assert sorted(read_log(prefix, 0, timeout=0)) == [
        'ngen.exe|"C:\\FakeNet\\v2.0.50727\\ngen.exe" install "A" /silent',
        'regasm.exe|"C:\\FakeNet\\v2.0.50727\\regasm.exe" "C:\\Inst\\a.dll" /silent',
    ]
