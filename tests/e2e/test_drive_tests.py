"""The drive tests on drives of each kind: Wine drives mapped to host
folders, with their types set the way Wine's mount manager reads them."""

import os

# drive letter, Wine's drive type, whether the folder behind it exists
DRIVES = [("r:", "cdrom", True), ("s:", "cdrom", False), ("t:", "floppy", True)]


def test_drive_kinds_and_readiness(prefix32, hosts_dir, tmp_path):
    for letter, kind, present in DRIVES:
        target = tmp_path / (letter[0] + ("" if present else "-missing"))
        if present:
            target.mkdir()
        os.symlink(target, os.path.join(prefix32.path, "dosdevices", letter))
        prefix32.wine(["reg", "add", r"HKLM\Software\Wine\Drives", "/v", letter, "/d", kind,
                       "/f"], check=True)
    prefix32.restart_server()  # the mount manager reads the types when it starts

    host = os.path.join(hosts_dir, "pendrel-probe-host.exe")
    paths = ["C:\\windows", "R:\\setup.exe", "S:\\", "T:\\data\\file", "Cwhatever"]
    result = prefix32.wine([prefix32.windows_path(host), "drives"] + paths)
    assert result.returncode == 0, result.stderr
    seen = {line.split("|")[1]: tuple(int(v) for v in line.split("|")[2:])
            for line in result.stdout.splitlines() if line.startswith("drive|")}
    # removable or CD-ROM, removable, fixed, ready, network
    assert seen == {
        "C:\\windows": (0, 0, 1, 1, 0),
        "R:\\setup.exe": (1, 0, 0, 1, 0),  # a CD-ROM with a medium
        "S:\\": (1, 0, 0, 0, 0),           # a CD-ROM without one
        "T:\\data\\file": (1, 1, 0, 1, 0),  # only the drive letter counts
        "Cwhatever": (0, 0, 1, 1, 0),
    }
