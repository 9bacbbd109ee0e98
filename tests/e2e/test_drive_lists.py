"""The folder page's drive lists on Wine drives of several kinds, through
the folder host: a removable drive with a labelled medium, one without a
label, a CD-ROM with a label, beside the fixed C: (and Z:, the host's root).
The free-space column is checked against what the system reports; the
folder picker is driven by the robot."""

import os
import re
import textwrap

import pytest

from robot import folder_picker_steps, run_with_robot

# letter, Wine's drive type, volume label (None: no label file)
DRIVES = [("d:", "floppy", "ACMEDISK"), ("e:", "floppy", None), ("f:", "cdrom", "ACMECD")]


@pytest.fixture(scope="module")
def drives_prefix(tmp_path_factory):
    import winerig
    with winerig.Prefix("win32", name="drive-lists") as p:
        for letter, kind, label in DRIVES:
            folder = tmp_path_factory.mktemp("drive-" + letter[0])
            if label is not None:
                (folder / ".windows-label").write_text(label + "\n")
            os.symlink(folder, os.path.join(p.path, "dosdevices", letter))
            p.wine(["reg", "add", r"HKLM\Software\Wine\Drives", "/v", letter, "/d", kind, "/f"], check=True)
        p.restart_server()  # the mount manager reads the types when it starts
        yield p


@pytest.fixture(scope="module")
def host(built_host):
    return built_host("folder_host.exe")


def run_host(px, host, *args):
    result = px.wine([px.windows_path(host)] + list(args))
    assert result.returncode == 0, (result.stdout, result.stderr)
    return [line.rstrip("\r").split("|") for line in result.stdout.splitlines() if "|" in line]


def fixed_letters(px):
    """C: and, when the prefix has it, Z: (the host's root, a fixed drive)."""
    return ["C"] + (["Z"] if os.path.exists(os.path.join(px.path, "dosdevices", "z:")) else [])


CHOICE_CASES = [
    # drive_kinds, subfolder, the entries by drive letter ("fixed" for the fixed drives)
    (0, "", ["fixed"]),
    (1, "", ["D"]),
    (2, "", ["D", "fixed"]),
    (3, "", ["fixed", "D"]),
    (9, "Acme\\Tools", ["fixed", "D"]),
]


@pytest.mark.parametrize("case", CHOICE_CASES, ids=[f"kinds{c[0]}" for c in CHOICE_CASES])
def test_drive_choice(drives_prefix, host, case):
    kinds, subfolder, order = case
    lines = run_host(drives_prefix, host, "choice", "--kinds", str(kinds), "--subfolder", subfolder)
    letters = [x for o in order for x in (fixed_letters(drives_prefix) if o == "fixed" else [o])]
    rest = "\\" + subfolder if subfolder else "\\"
    assert [l[1] for l in lines if l[0] == "choice"] == [f"{x}:{rest}" for x in letters]
    assert ["selected", "0"] in lines


SPACE_CASES = [
    # choose_drive_only, drive_kinds, the drives listed
    (False, 1, "fixed"),
    (True, 0, "fixed"),
    (True, 1, "D"),
    (True, 2, "fixed"),
    (True, 3, "fixed+D"),
]


@pytest.mark.parametrize("case", SPACE_CASES, ids=[f"only{int(c[0])}-kinds{c[1]}" for c in SPACE_CASES])
def test_drive_space_list(drives_prefix, host, case):
    only, kinds, listed = case
    lines = run_host(drives_prefix, host, "space", "--kinds", str(kinds), *(["--choose-drive-only"] if only else []))
    expected = []
    if "fixed" in listed:
        expected += fixed_letters(drives_prefix)
    if "D" in listed:
        expected.append("D")
    assert [l[1] for l in lines if l[0] == "space"] == [f"{x}:" for x in sorted(expected)]
    columns = [int(l[1]) for l in lines if l[0] == "column"]
    assert columns == [100, 420 - 120], columns  # the list is 420 pixels wide
    styles = int([l[1] for l in lines if l[0] == "styles"][0], 16)
    assert styles & 0x21 == 0x21  # grid lines and full-row selection
    system = {l[1]: int(l[2]) for l in lines if l[0] == "system"}
    for line in (l for l in lines if l[0] == "space"):
        assert re.fullmatch(r"\d{1,3}(,\d{3})*KB", line[2]), line
        shown = int(line[2][:-2].replace(",", ""))
        # the same figure the system gives (other programs may write meanwhile)
        assert abs(shown - system[line[1]]) <= max(system[line[1]] // 100, 1024), (line, system)
        assert int(line[3]) >= 0  # the drive's shell icon


@pytest.mark.parametrize("answer", ["ok", "cancel"])
def test_folder_picker(drives_prefix, host, robot_exe, answer):
    os.makedirs(drives_prefix.drive_c("Acme Picked"), exist_ok=True)
    script = textwrap.dedent("""
        wait-window "Browse for Folder" 30000
        expect-text 14146 "Pick the Acme folder"
        """) + textwrap.dedent(folder_picker_steps("Acme Picked")) + ("press OK" if answer == "ok" else "press Cancel")
    run = run_with_robot(drives_prefix, robot_exe, [drives_prefix.windows_path(host), "pick", "Pick the Acme folder"],
                         script, timeout=60)
    run.check()
    assert run.program_rc == 0, run.report()
    assert ("picked|C:\\Acme Picked" if answer == "ok" else "picked|none") in run.program_out, run.report()
