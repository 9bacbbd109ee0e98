"""The stub starts as a real Windows program under Wine and ends with the
exit code it chose, in a 32-bit prefix and under WOW64 in a 64-bit one."""

import shutil


def test_stub_runs_and_exits_with_its_code(prefix, stub, tmp_path):
    exe = tmp_path / "setup.exe"
    shutil.copy(stub, exe)
    result = prefix.wine([prefix.windows_path(exe)], timeout=60)
    assert result.returncode == 1, result.stderr
