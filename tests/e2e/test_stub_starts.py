"""The stub starts as a real Windows program under Wine and ends with the
exit code it chose, in a 32-bit prefix and under WOW64 in a 64-bit one: a
packed package loads its setup data and runs to the clean-up (exit code 1),
and under WOW64 a package marked 64-bit is not refused."""

import packages

DESCRIPTION = {
    "settings": {"destination_folder": "<ProgramFiles>\\Starts", "background_mode": 2},
    "strings": {"product_name": "Starts"},
    "messages": {"needs_64bit_windows": {"title": "Starts - Error", "text": "Only for 64-bit Windows."}},
}


def test_packed_stub_runs_and_exits_with_its_code(prefix, stub, pendrel_pack, tmp_path):
    exe = packages.pack(pendrel_pack, DESCRIPTION, stub, str(tmp_path))
    result = prefix.wine([prefix.windows_path(exe)], timeout=60)
    assert result.returncode == 1, result.stderr
    if prefix.arch == "win64":
        # On 32-bit Windows this package shows message 17 instead (test_startup.py).
        marked = dict(DESCRIPTION, settings=dict(DESCRIPTION["settings"], is_64bit_package=1))
        exe64 = packages.pack(pendrel_pack, marked, stub, str(tmp_path), name="setup64")
        result = prefix.wine([prefix.windows_path(exe64)], timeout=60)
        assert result.returncode == 1, result.stderr
