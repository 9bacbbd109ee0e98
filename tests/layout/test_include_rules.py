"""The include rules: the tree keeps them, and the checker catches a break."""
import os
import subprocess
import sys

import pytest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "include-graph.py")


def check(root):
    return subprocess.run([sys.executable, SCRIPT, "--check", "--root", str(root)],
                          capture_output=True, text=True)


def test_the_tree_keeps_the_rules():
    result = check(ROOT)
    assert result.returncode == 0, result.stderr


# Each case: files of a small tree, and the break the checker must name.
BREAKS = [
    ({"cabinet/reader.cpp": '#include "base/path_text.h"\n'}, "cabinet/ may not include base/"),
    ({"base/run.cpp": '#include "driver/setup_run.h"\n'}, "base/ may not include driver/"),
    ({"ui/a.h": '#include "payload/payload_rules.h"\n'}, "ui/ may not include payload/"),
    ({"builder/a.cpp": '#include "driver/win32/setup_run.h"\n'}, "builder/ may not include driver/"),
    ({"install/rules.cpp": "#include <windows.h>\n"}, "portable code includes <windows.h>"),
    ({"install/rules.cpp": '#include "install/win32/install.h"\n'},
     "portable code includes the Win32 header"),
    ({"ui/show.h": "int show(HWND owner);\n"}, "declares the Win32 type HWND"),
    ({"tests/portable/ui/a_test.cpp": "#include <windows.h>\n"},
     "portable code includes <windows.h>"),
]


@pytest.mark.parametrize("files,expected", BREAKS)
def test_a_break_is_named(tmp_path, files, expected):
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    result = check(tmp_path)
    assert result.returncode == 1
    assert expected in result.stderr


def test_what_the_rules_allow(tmp_path):
    files = {
        "ui/win32/show.h": "#include <windows.h>\nint show(HWND owner);\n",
        "payload/win32/join.cpp": '#include "ui/win32/show.h"\n#include "cabinet/reader.h"\n',
        "base/names.h": "// a DWORD value, named in a comment only\nint x;\n",
        "tests/hosts/host.cpp": '#include <windows.h>\n#include "driver/win32/setup_run.h"\n',
    }
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    result = check(tmp_path)
    assert result.returncode == 0, result.stderr
