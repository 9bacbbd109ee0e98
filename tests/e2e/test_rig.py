"""The rig's prefixes are what the Windows-side tests rely on: a 32-bit
prefix, a 64-bit one where our 32-bit programs run under WOW64, and a
Windows version that a test can choose."""

import os

import pytest

import winerig

SYSINFO = os.path.join(os.environ.get("PENDREL_WINDOWS_DIR", ""), "tests", "wine",
                       "rig-sysinfo.exe")


def sysinfo(prefix):
    result = prefix.wine([SYSINFO], check=True)
    return dict(line.split("=", 1) for line in result.stdout.split())


def test_each_architecture_runs_32_bit_programs(prefix):
    info = sysinfo(prefix)
    assert info["wow64"] == ("1" if prefix.arch == "win64" else "0")


@pytest.fixture(scope="module")
def shared_prefix():
    with winerig.Prefix("win32") as p:
        yield p


@pytest.mark.parametrize("name, platform, version", [
    ("win98", "1", "4.10"),
    ("winxp", "2", "5.1"),
    ("vista", "2", "6.0"),
    ("win7", "2", "6.1"),
    ("win8", "2", "6.2"),
])
def test_prefix_reports_the_chosen_windows_version(shared_prefix, name, platform, version):
    shared_prefix.set_version(name)
    info = sysinfo(shared_prefix)
    assert (info["platform"], info["version"]) == (platform, version)


def test_closing_a_prefix_ends_its_server_and_removes_it():
    p = winerig.Prefix("win32")
    server = p.server
    p.close()
    assert server.poll() is not None
    assert not os.path.exists(p.path)
