"""The sample package (samples/sample), packed as an author packs it: its
file list made from the payload, its registry values grouped under short
root names, its INI entries with their file. Installed silently, every file
lands where the rows say, the values are written under the full root names
(the product's Add/Remove Programs entry among them, which Wine's
uninstaller lists) and the INI file holds the entries with the install
folder expanded."""

import os

import packages

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(SOURCE, "samples", "sample", "package.json")
PAYLOAD = os.path.join(SOURCE, "samples", "sample", "payload")
INSTALL = "Program Files/Sample Product"


def test_sample_package_installs_what_it_describes(pendrel_pack, stub, module_prefix32, tmp_path):
    exe = packages.pack(pendrel_pack, SAMPLE, stub, str(tmp_path), name="sample")
    result = module_prefix32.wine([exe], timeout=120)
    assert result.returncode == 1, result

    # Every payload file, subfolders kept, below the install folder; the one
    # override elsewhere.
    for here, _, files in os.walk(PAYLOAD):
        for name in files:
            rel = os.path.relpath(os.path.join(here, name), PAYLOAD)
            where = ("Program Files/Common Files/Sample Company/tools.dll"
                     if rel == os.path.join("bin", "tools.dll") else f"{INSTALL}/{rel}")
            with open(os.path.join(here, name), "rb") as f, \
                    open(module_prefix32.drive_c(*where.split("/")), "rb") as g:
                assert f.read() == g.read(), where
    assert os.path.isdir(module_prefix32.drive_c(*INSTALL.split("/"), "logs"))

    key = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample Product"
    query = module_prefix32.reg_query(key).stdout
    assert "DisplayName    REG_SZ    Sample Product" in query, query
    assert r"InstallLocation    REG_SZ    C:\Program Files\Sample Product" in query, query
    # The entry names the uninstaller the package carries, so Windows lists
    # the product among the programs it can remove.
    assert r'UninstallString    REG_SZ    "C:\Program Files\Sample Product\uninstall.exe"' in query, query
    assert os.path.isfile(module_prefix32.drive_c(*INSTALL.split("/"), "uninstall.exe"))
    listed = module_prefix32.wine(["uninstaller", "--list"], timeout=60).stdout
    assert "|||Sample Product" in listed, listed
    flags = module_prefix32.reg_query(r"HKEY_CURRENT_USER\Software\Sample Company\Sample Product",
                                      "Flags").stdout
    assert "REG_BINARY    0AFF10" in flags, flags

    with open(module_prefix32.drive_c(*INSTALL.split("/"), "sample.ini"), "rb") as f:
        assert f.read() == b"[Settings]\r\nInstallFolder=C:\\Program Files\\Sample Product\r\n"
