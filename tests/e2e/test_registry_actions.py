"""The registry list, the Path update, both INI modes and the uninstaller
files, through the actions host in one 32-bit and one 64-bit prefix, read
back from the system: values with their types and bytes, the machine Path,
INI files and the uninstaller files byte by byte."""

import os
import struct

import pytest

import winerig

TEST_KEY = "Software\\PendrelTest\\Reg"
HKCU_KEY = "HKEY_CURRENT_USER\\" + TEST_KEY
ENV_KEY = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"


@pytest.fixture(scope="module", params=winerig.ARCHES)
def px(request):
    """One prefix per architecture for the whole module: each test uses its
    own keys and files."""
    with winerig.Prefix(request.param, name=f"actions-{request.param}") as p:
        yield p


@pytest.fixture(scope="session")
def host(built_host):
    return built_host("pendrel-actions-host.exe")


def run(px, host, *args):
    result = px.wine([px.windows_path(host)] + list(args))
    assert result.returncode == 0, (result.stdout, result.stderr)
    lines = [line.split("|") for line in result.stdout.splitlines() if "|" in line]
    assert not any(line[0] == "error" for line in lines), lines
    return lines


def text_file(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))
    return px_path(path)


def px_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def value(px, host, root, subkey, name, view64=False, raw=False):
    """(type, bytes) of a value, or None when it is missing; `raw` gives the
    bytes as the system stores them (strings in UTF-16, nothing added)."""
    line = run(px, host, "query", root, subkey, name, *(["--64"] if view64 else []), *(["--raw"] if raw else []))[0]
    if line[1].startswith("missing"):
        return None
    return int(line[1]), bytes.fromhex(line[2])


def reg_type(px, key, name, view64=False):
    """The type name that Wine's own reg.exe reports for a value."""
    out = px.reg_query(key, name, view64=view64).stdout
    for line in out.splitlines():
        parts = line.split()
        if parts and parts[0] == name and len(parts) > 1:
            return parts[1]
    return None


def sz(text):
    return text.encode("latin-1") + b"\0"


def program_files(px):
    return "C:\\Program Files (x86)" if px.arch == "win64" else "C:\\Program Files"


def test_registry_list(px, host, tmp_path):
    pf = program_files(px)
    many_tokens = "<ProgramFiles>" * 40  # expands past the 500-byte buffer
    long_plain = "p" * 700
    rows = [
        f"{HKCU_KEY};Str;<ProgramFiles>\\Sample\\app.exe;String;N",
        f"{HKCU_KEY};(default);DefaultData;String;N",
        f"{HKCU_KEY};Text;plain;Text;N",
        f"{HKCU_KEY};Angle;a>b;String;N",
        f"{HKCU_KEY};Exp;%SystemRoot%\\<ProgramFiles>\\B;Unexpanded String;N",
        f"{HKCU_KEY};Multi;one\r\ntwo\r\n;Multiple Strings;N",
        f"{HKCU_KEY};Multi7;one\r\ntwo;Multiple Strings;N",
        f"{HKCU_KEY};Dword;42abc;DWORD;N",
        f"{HKCU_KEY};Neg;-1;dword;N",
        f"{HKCU_KEY};Hex;0x10;DWORD;N",
        f"{HKCU_KEY};Bin;0a 1b;Binary/Hex;N",
        f"{HKCU_KEY};Bin2;0A 1B ;Binary/Hex;N",
        f"{HKCU_KEY};BinBad;0A-1B;Binary/Hex;N",
        f"{HKCU_KEY};BinEmpty;;Binary/Hex;N",
        f"{HKCU_KEY};TooLong;{many_tokens};String;N",
        f"{HKCU_KEY};LongPlain;{long_plain};String;N",
        "HKEY_CURRENT_USER;NoSubkey;x;String;N",
        f"HKEY_BOGUS\\{TEST_KEY};Bogus;x;String;N",
        f"{HKCU_KEY};Short;x",  # a field missing: skipped
        "HKEY_LOCAL_MACHINE\\Software\\PendrelTest\\View64;Bits;64;String;Yes",
        "HKEY_LOCAL_MACHINE\\Software\\PendrelTest\\View32;Bits;32;String;N",
    ]
    listing = "|" + "||".join(rows) + "|"
    assert run(px, host, "registry", text_file(tmp_path, "list.txt", listing)) == [["registry", "1"]]

    q = lambda name: value(px, host, "HKEY_CURRENT_USER", TEST_KEY, name)  # noqa: E731
    assert q("Str") == (1, sz(f"{pf}\\Sample\\app.exe"))
    assert q("") == (1, sz("DefaultData"))
    assert q("(default)") is None
    assert q("Text") == (1, sz("plain"))
    assert q("Angle") == (1, sz("a>b"))
    assert q("Exp") == (2, sz(f"%SystemRoot%\\{pf}\\B"))
    # Multiple strings: the stub hands over 8 and 7 bytes (table-tested
    # natively). Wine's RegSetValueExA then adds a NUL to a string value
    # that lacks one, so both are stored with their last NUL.
    raw = lambda name: value(px, host, "HKEY_CURRENT_USER", TEST_KEY, name, raw=True)  # noqa: E731
    assert raw("Multi") == (7, "one\0two\0".encode("utf-16-le"))
    assert raw("Multi7") == (7, "one\0two\0".encode("utf-16-le"))
    assert q("Dword") == (4, struct.pack("<I", 42))
    assert q("Neg") == (4, b"\xff\xff\xff\xff")
    assert q("Hex") == (4, b"\0\0\0\0")
    assert q("Bin") == (3, b"\x0a\x1b")
    assert q("Bin2") == (3, b"\x0a\x1b")
    assert q("BinBad") is None
    assert q("BinEmpty") == (3, b"")
    assert q("TooLong") is None
    assert q("LongPlain") == (1, sz(long_plain))
    assert q("Short") is None
    assert value(px, host, "HKEY_CURRENT_USER", "", "NoSubkey") is None

    # Wine's own reg.exe reads the same types.
    assert reg_type(px, HKCU_KEY, "Exp") == "REG_EXPAND_SZ"
    assert reg_type(px, HKCU_KEY, "Multi") == "REG_MULTI_SZ"
    assert reg_type(px, HKCU_KEY, "Dword") == "REG_DWORD"
    assert reg_type(px, HKCU_KEY, "Bin") == "REG_BINARY"

    # The 64-bit view: a "Y" row is skipped on 32-bit Windows and lands in
    # the real key under WOW64; an "N" row lands in the 32-bit view.
    v64 = value(px, host, "HKEY_LOCAL_MACHINE", "Software\\PendrelTest\\View64", "Bits", view64=True)
    v32 = value(px, host, "HKEY_LOCAL_MACHINE", "Software\\PendrelTest\\View32", "Bits", view64=True)
    if px.arch == "win32":
        assert v64 is None
        assert value(px, host, "HKEY_LOCAL_MACHINE", "Software\\PendrelTest\\View32", "Bits") == (1, sz("32"))
    else:
        assert v64 == (1, sz("64"))
        assert value(px, host, "HKEY_LOCAL_MACHINE", "Software\\PendrelTest\\View64", "Bits") is None
        assert v32 is None  # not in the 64-bit view...
        assert reg_type(px, "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\PendrelTest\\View32", "Bits",
                        view64=True) == "REG_SZ"  # ...but under Wow6432Node
        assert reg_type(px, "HKEY_LOCAL_MACHINE\\Software\\PendrelTest\\View64", "Bits", view64=True) == "REG_SZ"


def test_registry_helpers(px, host):
    lines = run(px, host, "helpers")
    roots = {line[1]: line[2] for line in lines if line[0] == "root"}
    assert roots == {"HKEY_CLASSES_ROOT": "80000000", "hkey_local_machine": "80000002",
                     "HKEY_CURRENT_USER": "80000001", "HKEY_USERS": "80000003",
                     "HKEY_CURRENT_CONFIG": "80000005", "HKEY_DYN_DATA": "80000006", "HKLM": "0"}
    key = "Software\\PendrelTest\\Helpers"
    assert value(px, host, "HKEY_CURRENT_USER", key, "Plain") == (1, sz("C:\\a b"))
    assert value(px, host, "HKEY_CURRENT_USER", key, "Expand") == (2, sz("%SystemRoot%\\x"))
    assert value(px, host, "HKEY_CURRENT_USER", key, "Gone") is None
    assert value(px, host, "HKEY_CURRENT_USER", key, "Kept") == (1, sz("x"))
    view = "Software\\PendrelTest\\View"
    if px.arch == "win64":
        assert value(px, host, "HKEY_LOCAL_MACHINE", view, "Bits", view64=True) == (1, sz("64"))
        assert value(px, host, "HKEY_LOCAL_MACHINE", view, "Bits") == (1, sz("32"))
    else:
        assert value(px, host, "HKEY_LOCAL_MACHINE", view, "Bits") == (1, sz("32"))


def set_path(px, text, kind="REG_SZ"):
    px.wine(["reg", "add", ENV_KEY, "/v", "Path", "/t", kind, "/d", text, "/f"], check=True)


def machine_path(px, host):
    return value(px, host, "HKEY_LOCAL_MACHINE",
                 "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path")


def test_system_path(px, host, tmp_path):
    original = machine_path(px, host)
    pf = program_files(px)
    try:
        def update(entries, mode, *extra):
            lines = run(px, host, "path", text_file(tmp_path, "entries.txt", entries), str(mode), *extra)
            return dict((line[0], line[1]) for line in lines)

        set_path(px, "C:\\Windows;C:\\Tools")
        out = update("C:\\Sample", 1)
        assert machine_path(px, host) == (1, sz("C:\\Windows;C:\\Tools;C:\\Sample;"))
        assert out["broadcast"] == "Environment"
        assert out["path"] == "C:\\Windows;C:\\Tools;C:\\Sample;"

        # All present, in any case: nothing written, nothing broadcast.
        out = update("c:\\tools;C:\\SAMPLE", 0)
        assert out["broadcast"] == "none"
        assert machine_path(px, host) == (1, sz("C:\\Windows;C:\\Tools;C:\\Sample;"))

        set_path(px, "C:\\App2;C:\\Tools")
        update("C:\\App;<ProgramFiles>", 0, "--64bit-package")
        assert machine_path(px, host) == (1, sz(f"C:\\App;{pf}\\;C:\\App2;C:\\Tools"))

        # A '%' in the old value makes the new one REG_EXPAND_SZ; before
        # Windows 2000 there is no broadcast.
        set_path(px, "%SystemRoot%;C:\\Tools", "REG_EXPAND_SZ")
        out = update("<ProgramFiles>\\Sample\\bin", 1, "--os", "2")
        assert machine_path(px, host) == (2, sz(f"%SystemRoot%;C:\\Tools;{pf}\\Sample\\bin;"))
        assert out["broadcast"] == "none"
        assert reg_type(px, ENV_KEY, "Path") == "REG_EXPAND_SZ"
    finally:
        kind = "REG_EXPAND_SZ" if original and original[0] == 2 else "REG_SZ"
        if original:
            set_path(px, original[1].rstrip(b"\0").decode("latin-1"), kind)


def read_ini_sections(data):
    """{section: {key: value}} of an INI text, names as written."""
    sections, current = {}, None
    for line in data.decode("latin-1").splitlines():
        line = line.strip()
        if line.startswith("["):
            current = sections.setdefault(line[1:line.index("]")], {})
        elif "=" in line and current is not None:
            k, v = line.split("=", 1)
            current[k] = v
    return sections


def test_ini_profile_mode(px, host, tmp_path):
    pf = program_files(px)
    target = os.path.join(px.drive_c(), "Program Files (x86)" if px.arch == "win64" else "Program Files",
                          "PendrelIni", "profile.ini")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as f:
        f.write(b"[Old]\r\nx=1\r\n[Settings]\r\nName=old\r\nKeep=1\r\n[A]\r\na=1\r\n")
    ini = ("[Old]\r\n[Settings]\r\nName\r\nDir=<ProgramFiles>\\Sample\r\nNew=b=c\r\n"
           "[A]\r\n\r\n[<ProgramFiles>]\r\nk=v\r\n")
    lines = run(px, host, "ini", "<ProgramFiles>\\PendrelIni\\profile.ini", text_file(tmp_path, "p.ini", ini), "0")
    assert lines == [["ini", "1", f"{pf}\\PendrelIni\\profile.ini"]]
    with open(target, "rb") as f:
        sections = read_ini_sections(f.read())
    assert sections == {"Settings": {"Keep": "1", "Dir": f"{pf}\\Sample", "New": "b=c"}, pf: {"k": "v"}}

    # A new folder is made for a file that is not there yet.
    run(px, host, "ini", "C:\\PendrelIni\\new\\made.ini", text_file(tmp_path, "n.ini", "[S]\r\nk=1\r\n"), "0")
    assert read_ini_sections(open(px.drive_c("PendrelIni", "new", "made.ini"), "rb").read()) == {"S": {"k": "1"}}


def test_ini_rewrite_mode(px, host, tmp_path):
    pf = program_files(px)
    os.makedirs(px.drive_c("PendrelIni"), exist_ok=True)
    long_line = "Long=" + "x" * 400
    target = px.drive_c("PendrelIni", "rewrite.ini")
    with open(target, "wb") as f:
        f.write((f"; top comment\r\n\r\n[View]\r\n; colours\r\nColor=red\r\nSize=10\r\n{long_line}\r\n"
                 "Name=kept\r\n\r\n[Old]\r\ngone=1\r\n[Other]\r\nq=1\r\n").encode())
    os.chmod(target, 0o444)  # read-only attribute: cleared first
    ini = ("[View]\r\nColor=blue\r\nSize=\r\nName\r\nDir=<ProgramFiles>\r\n"
           "[Old]\r\n[New]\r\nPath=<ProgramFiles>\\Sample\r\nn=1")
    lines = run(px, host, "ini", "C:\\PendrelIni\\rewrite.ini", text_file(tmp_path, "r.ini", ini), "1")
    assert lines == [["ini", "1", "C:\\PendrelIni\\rewrite.ini"]]
    with open(target, "rb") as f:
        got = f.read()
    expected = (f"; top comment\r\n[View]\r\n; colours\r\nColor=blue\r\n{long_line}\r\nName=kept\r\n"
                f"Dir={pf}\\\r\n[Other]\r\nq=1\r\n[New]\r\nPath={pf}\\Sample\r\nn=1").encode()
    assert got == expected
    assert not os.path.exists(target + "_")

    # A temporary file that cannot be made (a folder holds its name): 0, and
    # the INI file stays as it was.
    locked = px.drive_c("PendrelIni", "locked.ini")
    with open(locked, "wb") as f:
        f.write(b"[View]\r\nColor=red\r\n")
    os.makedirs(locked + "_", exist_ok=True)
    lines = run(px, host, "ini", "C:\\PendrelIni\\locked.ini", text_file(tmp_path, "l.ini", "[View]\r\nColor=blue\r\n"), "1")
    assert lines == [["ini", "0", "C:\\PendrelIni\\locked.ini"]]
    assert open(locked, "rb").read() == b"[View]\r\nColor=red\r\n"


@pytest.mark.parametrize("mode", ["0", "1"])
def test_ini_text_without_sections_is_the_file(px, host, tmp_path, mode):
    os.makedirs(px.drive_c("PendrelIni"), exist_ok=True)
    target = px.drive_c("PendrelIni", f"whole{mode}.ini")
    with open(target, "wb") as f:
        f.write(b"[Old]\r\nold=1\r\n" * 10)
    run(px, host, "ini", f"C:\\PendrelIni\\whole{mode}.ini", text_file(tmp_path, "w.ini", "Mode=1"), mode)
    assert open(target, "rb").read() == b"Mode=1"


def settings_block(first, second, tail=b"TAIL-BYTES"):
    text = b"Sample Product\0"
    base = 24 + len(text)
    block = bytearray(b"\x11" * 20) + struct.pack("<I", 0) + text + struct.pack("<I", 1)
    block += first.encode().ljust(260, b"\0") + second.encode().ljust(260, b"\0")
    block += b"\x22" * (796 - 524) + struct.pack("<I", 7) + tail
    assert len(block) == base + 800 + len(tail)
    return bytes(block), base


def sized(text, counter):
    data = text.encode()
    return struct.pack("<I", counter) + data + b"\0" * (counter - len(data))


def test_uninstaller_files(px, host, tmp_path):
    pf = program_files(px)
    program = bytes((i * 7 + 3) % 256 for i in range(5000))
    block, base = settings_block("app.exe", "<Sys64>\\drivers\\drv.sys")
    files = ("\\src\\app.exe;<ProgramFiles>\\Sample\\App.exe;0;0;0;???;;;;0|"
             "\\src\\uninst.exe;<ProgramFiles>\\Sample Uninst\\uninst.exe;0;0;0;???;;;;0|")
    com = "C:\\Sample\\a.dll;N|"
    services = "C:\\Sample\\svc.exe;Svc;Sample Service;.\\user;s3cret;0;2;0;1;|"
    dotnet = "C:\\Sample\\n.dll|Sample.Asm|1|"
    urls = "C:\\Inst\\Home.url|C:\\Inst\\Help.url|"
    lines = run(px, host, "uninstaller", "<ProgramFiles>\\Sample Uninst\\uninst.exe",
                text_file(tmp_path, "prog.bin", program), text_file(tmp_path, "block.bin", block),
                "--files", text_file(tmp_path, "files.txt", files),
                "--com", text_file(tmp_path, "com.txt", com),
                "--services", text_file(tmp_path, "svc.txt", services),
                "--dotnet", text_file(tmp_path, "net.txt", dotnet),
                "--urls", text_file(tmp_path, "urls.txt", urls))
    assert lines == [["uninstaller", "1"]]
    folder = px.drive_c("Program Files (x86)" if px.arch == "win64" else "Program Files", "Sample Uninst")
    assert open(os.path.join(folder, "uninst.exe"), "rb").read() == program

    data = open(os.path.join(folder, "uninst.dat"), "rb").read()
    resolved = bytearray(block)
    first = f"{pf}\\Sample\\App.exe".encode()
    second = b"C:\\windows\\system32\\drivers\\drv.sys"
    got_second = data[base + 264:base + 524]
    assert got_second.rstrip(b"\0").lower() == second.lower()
    resolved[base + 4:base + 264] = first.ljust(260, b"\0")
    resolved[base + 264:base + 524] = got_second
    resolved[base + 796:base + 800] = struct.pack("<I", 1 if px.arch == "win64" else 0)
    expected = bytes(resolved)
    expected += sized(com, len(com) + 7)
    expected += sized(services.replace("s3cret", ""), len(services) + 7)
    expected += sized(dotnet, len(dotnet) + 1)
    expected += sized(urls, len(urls) + 7)
    assert data == expected
    assert b"s3cret" not in data

    # An empty path writes nothing and still succeeds.
    assert run(px, host, "uninstaller", "", text_file(tmp_path, "prog.bin", program),
               text_file(tmp_path, "block.bin", block)) == [["uninstaller", "1"]]


def test_uninstaller_paths_follow_the_destination_used_here(px, host, tmp_path):
    # A bare file name in the settings block becomes the path the file is
    # installed to on this system: the Windows 7 destination of its row (the
    # prefix reports Windows 7), and the row of this system's bitness.
    pf = program_files(px)
    block, base = settings_block("tool.exe", "drv.sys")
    files = ("\\src\\tool.exe;<ProgramFiles>\\Sample\\tool.exe;0;0;0;??<ProgramFiles>\\Seven\\tool.exe??;;;;0|"
             "\\x64\\drv.sys;<Sys64>\\drivers\\drv.sys;0;0;16;;;;;0|"
             "\\x86\\drv.sys;<Win>\\drv32\\drv.sys;0;0;32;;;;;0|")
    lines = run(px, host, "uninstaller", "<ProgramFiles>\\Sample Uninst\\paths.exe",
                text_file(tmp_path, "prog.bin", b"MZ"), text_file(tmp_path, "block.bin", block),
                "--files", text_file(tmp_path, "files.txt", files))
    assert lines == [["uninstaller", "1"]]
    folder = px.drive_c("Program Files (x86)" if px.arch == "win64" else "Program Files", "Sample Uninst")
    data = open(os.path.join(folder, "paths.dat"), "rb").read()
    first = data[base + 4:base + 264].rstrip(b"\0").decode()
    second = data[base + 264:base + 524].rstrip(b"\0").decode()
    assert first == f"{pf}\\Seven\\tool.exe"
    wow64 = px.arch == "win64"
    assert second.lower() == ("c:\\windows\\system32\\drivers\\drv.sys" if wow64
                              else "c:\\windows\\drv32\\drv.sys")
    assert data[base + 796:base + 800] == struct.pack("<I", 1 if wow64 else 0)
