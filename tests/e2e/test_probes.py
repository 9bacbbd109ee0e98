"""The system probes as the stub sees them (through the probe host, which
carries the stub's manifest), with the prefix reporting several Windows
versions, and WOW64 file-system redirection in a 64-bit prefix."""

import os

import pytest

import winerig


def run_host(prefix, hosts_dir, *args):
    host = os.path.join(hosts_dir, "pendrel-probe-host.exe")
    result = prefix.wine([prefix.windows_path(host)] + list(args))
    assert result.returncode == 0, result.stderr
    return [line.split("|") for line in result.stdout.splitlines() if "|" in line]


def probes(prefix, hosts_dir):
    return {line[0]: line[1] for line in run_host(prefix, hosts_dir, "probes")}


@pytest.fixture(scope="module")
def versioned_prefix():
    with winerig.Prefix("win32") as p:
        yield p


@pytest.mark.parametrize("version, index", [
    ("win95", 1),
    ("win98", 2),
    ("winme", 2),
    ("nt40", 0),
    ("win2k", 3),
    ("winxp", 4),
    ("win2003", 5),
    ("vista", 6),
    ("win7", 7),
    ("win8", 8),
    # The manifest names the supported systems, so 8.1 and 10 report their
    # own versions (6.3 and 10.0).
    ("win81", 8),
    ("win10", 9),
])
def test_version_index(versioned_prefix, hosts_dir, version, index):
    versioned_prefix.set_version(version)
    facts = probes(versioned_prefix, hosts_dir)
    assert int(facts["os_index"]) == index
    # Before Windows 2000 (and for unknown systems) everybody is an
    # administrator; from there on Wine's user is in the Administrators group.
    assert facts["is_admin"] == "1"
    assert facts["is_wow64"] == "0"
    assert facts["disk_query"] == "1"


def test_facts_of_each_architecture(prefix, hosts_dir):
    facts = probes(prefix, hosts_dir)
    assert facts["is_wow64"] == ("1" if prefix.arch == "win64" else "0")
    assert int(facts["os_index"]) == 7  # the rig's default, Windows 7
    # The common controls are newer than 4.72, so the wizard keeps its style.
    assert int(facts["comctl_version"]) > 0x00040048


@pytest.mark.parametrize("off", [False, True])
def test_redirection_switch(prefix, hosts_dir, off):
    name = f"pendrel-redirect-{int(off)}.txt"
    args = ["redirect-write", "C:\\windows\\system32\\" + name] + (["--off"] if off else [])
    (line,) = run_host(prefix, hosts_dir, *args)
    system32 = prefix.drive_c("windows", "system32", name)
    syswow64 = prefix.drive_c("windows", "syswow64", name)
    if prefix.arch == "win32":
        # No WOW64: nothing to switch, the file lands where it was asked.
        assert line == ["written", "1", "0"]
        assert os.path.exists(system32)
    elif off:
        assert line == ["written", "1", "1"]
        assert os.path.exists(system32) and not os.path.exists(syswow64)
    else:
        assert line == ["written", "1", "0"]
        assert os.path.exists(syswow64) and not os.path.exists(system32)
