"""pendrel-pack.exe, the package builder of the Windows build, run under
Wine: from the same description and files it writes the same bytes as the
Linux build, whatever the thread count, and it reports a bad description
the same way."""

import os
import shutil
import subprocess

import pytest


@pytest.fixture(scope="module")
def pack_exe():
    path = os.path.join(os.environ.get("PENDREL_WINDOWS_DIR", ""), "builder", "pendrel-pack.exe")
    if not os.path.isfile(path):
        pytest.skip("pendrel-pack.exe not built")
    return path


def windows_pack(prefix, pack_exe, stub, description, out, *options):
    return prefix.wine([prefix.windows_path(pack_exe), "--stub", prefix.windows_path(stub), "-o",
                        prefix.windows_path(out), *options, prefix.windows_path(description)],
                       timeout=300, cwd=os.path.dirname(description))


def linux_pack(pendrel_pack, stub, description, out, *options):
    return subprocess.run([pendrel_pack, "--stub", stub, "-o", out, *options, description],
                          capture_output=True, text=True)


@pytest.fixture(scope="module")
def sample(tmp_path_factory):
    """The sample package with a larger payload of subfolders, a read-only
    file and one past an LZX segment."""
    folder = tmp_path_factory.mktemp("sample")
    shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "..", "samples", "sample"), folder / "sample")
    payload = folder / "sample" / "payload"
    (payload / "data" / "deep").mkdir(parents=True, exist_ok=True)
    (payload / "data" / "deep" / "big.log").write_bytes(
        b"".join(b"%08d line of a log file\r\n" % n for n in range(220000)))
    locked = payload / "data" / "locked.txt"
    locked.write_bytes(b"read only\r\n")
    locked.chmod(0o444)
    return str(folder / "sample" / "package.json")


@pytest.mark.parametrize("options", [(), ("--threads", "3", "--folder-size", "1000000")])
def test_windows_builder_writes_the_linux_builders_bytes(module_prefix32, pack_exe, pendrel_pack, stub, sample,
                                                        tmp_path, options):
    linux_out, windows_out = str(tmp_path / "linux.exe"), str(tmp_path / "windows.exe")
    linux = linux_pack(pendrel_pack, stub, sample, linux_out, "--threads", "1", *options)
    assert linux.returncode == 0, linux.stderr
    windows = windows_pack(module_prefix32, pack_exe, stub, sample, windows_out, *options)
    assert windows.returncode == 0, windows.stdout + windows.stderr
    with open(linux_out, "rb") as a, open(windows_out, "rb") as b:
        assert a.read() == b.read()


def test_windows_builder_reports_a_bad_description(module_prefix32, pack_exe, pendrel_pack, stub, tmp_path):
    description = tmp_path / "bad.json"
    description.write_text('{"payload": {"compression": "zip"}}')
    windows = windows_pack(module_prefix32, pack_exe, stub, str(description), str(tmp_path / "bad.exe"))
    linux = linux_pack(pendrel_pack, stub, str(description), str(tmp_path / "bad.exe"))
    assert (windows.returncode, linux.returncode) == (1, 1)
    # The same message after the description's path, which each names its own way.
    reason = linux.stderr.split("bad.json: ", 1)[1]
    assert reason.startswith("/payload/compression: ") and windows.stderr.endswith("bad.json: " + reason)
    assert not os.path.exists(tmp_path / "bad.exe")


# Texts of the Windows code pages: the Linux builder converts them with the
# C library, the Windows one with the system; the packages must not differ.
CODE_PAGE_TEXTS = [
    ("cp1250", "Zażółć gęślą jaźń"),
    ("cp1251", "Программа установки"),
    ("cp1253", "Εγκατάσταση"),
    ("cp1254", "Kurulum İğşü"),
    ("cp1255", "התקנה"),
    ("cp1256", "التثبيت"),
    ("cp1257", "Diegimas ąčęėįšųūž"),
    ("cp874", "การติดตั้ง"),
    ("cp932", "セットアップ 表ソ"),
    ("cp936", "安装程序"),
    ("cp949", "설치 프로그램"),
    ("cp950", "安裝程式"),
]


def test_windows_builder_converts_every_code_page_as_linux_does(module_prefix32, pack_exe, pendrel_pack, stub,
                                                               tmp_path):
    for encoding, text in CODE_PAGE_TEXTS:
        description = tmp_path / f"{encoding}.json"
        description.write_text('{"string_encoding": "%s", "strings": {"product_name": "%s"}, '
                               '"settings": {"background_title": "%s"}}' % (encoding, text, text), encoding="utf-8")
        linux_out, windows_out = str(tmp_path / f"{encoding}-linux.exe"), str(tmp_path / f"{encoding}-windows.exe")
        linux = linux_pack(pendrel_pack, stub, str(description), linux_out)
        assert linux.returncode == 0, (encoding, linux.stderr)
        windows = windows_pack(module_prefix32, pack_exe, stub, str(description), windows_out)
        assert windows.returncode == 0, (encoding, windows.stdout + windows.stderr)
        with open(linux_out, "rb") as a, open(windows_out, "rb") as b:
            assert a.read() == b.read(), encoding
