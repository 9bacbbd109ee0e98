#!/usr/bin/env python3
"""Which folder of the tree includes which, and whether that keeps the layout.

    scripts/include-graph.py           lists "folder -> folder (count)"
    scripts/include-graph.py --check   also checks the rules; exit 1 on a break

The rules (the README's "Include rules" states the same):
- a module folder includes only the module folders listed for it in
  ALLOWED below (its own win32/ subfolder is part of it); that makes the
  graph a ladder with no circle, and leaves driver/ included by no module;
- portable code includes no Windows header and no header of a win32/
  folder, and a header that includes a Windows header or declares Win32
  types lives in a win32/ folder.
Tests, fuzz targets and benchmarks may include any module; the Windows-only
test folders (tests/windows, tests/hosts, tests/robot, tests/wine and the builder's
Windows fixture) are Win32 code.
"""
import argparse
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# Module folder -> the module folders it may include, bottom of the ladder first.
ALLOWED = {
    "cabinet": [],
    "resources": [],
    "base": ["cabinet"],
    "ui": ["base", "cabinet", "resources"],
    "checks": ["base", "ui", "cabinet"],
    "payload": ["base", "ui", "checks", "cabinet"],
    "install": ["base", "ui", "checks", "payload", "cabinet"],
    "actions": ["base", "ui", "checks", "payload", "install", "cabinet"],
    "finish": ["base", "ui", "checks", "payload", "install", "actions", "cabinet"],
    "uninstall": ["base", "ui", "checks", "payload", "install", "actions", "finish", "cabinet"],
    "wizard": ["base", "ui", "checks", "payload", "install", "actions", "finish", "uninstall",
               "cabinet", "resources"],
    "driver": ["base", "ui", "checks", "payload", "install", "actions", "finish", "uninstall",
               "wizard", "cabinet", "resources"],
    # The builder checks rows with the portable rules of the modules.
    "builder": ["base", "ui", "checks", "payload", "install", "actions", "cabinet"],
    "tools": ["cabinet"],
}
# Folders whose code may include anything (they are not part of the product).
FREE = ["tests", "fuzz", "bench"]
# Folders that hold only Win32 code besides win32/ folders.
WIN32_ONLY = ["tests/windows", "tests/hosts", "tests/robot", "tests/wine",
              "tests/native/builder/fixture"]

SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|rc)$")
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
WINDOWS_HEADERS = {
    "windows.h", "winbase.h", "winuser.h", "wingdi.h", "winreg.h", "winsvc.h", "commctrl.h",
    "commdlg.h", "prsht.h", "richedit.h", "shellapi.h", "shlobj.h", "shlwapi.h", "shobjidl.h",
    "objbase.h", "ole2.h", "oleauto.h", "tlhelp32.h", "psapi.h", "winnetwk.h", "io.h", "direct.h",
}
WIN32_TYPES = re.compile(
    r"\b(HWND|HANDLE|HINSTANCE|HMODULE|HFONT|HICON|HBITMAP|HDC|HGLOBAL|HRSRC|HKEY|SC_HANDLE|"
    r"DWORD|BOOL|WPARAM|LPARAM|LRESULT|UINT|LPCSTR|LPSTR|FARPROC|WINAPI|CALLBACK)\b")


def tracked_sources(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if not d.startswith(".") and not (d == "build" or d.startswith("build-"))
                   and not (rel == "." and d in ("samples", "docs"))]
        for name in files:
            if SOURCE.search(name):
                yield os.path.normpath(os.path.join(rel, name))


def module_of(path):
    return path.split(os.sep)[0]


def is_win32(path):
    parts = path.split(os.sep)
    return "win32" in parts[:-1] or any(path.startswith(p + os.sep) for p in WIN32_ONLY)


def without_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="check the rules too")
    parser.add_argument("--root", default=ROOT, help="the tree to read (default: this checkout)")
    args = parser.parse_args()

    edges = {}
    breaks = []
    for path in sorted(tracked_sources(args.root)):
        with open(os.path.join(args.root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        here = os.path.dirname(path)
        for included in LOCAL_INCLUDE.findall(text):
            target = os.path.dirname(included) or here
            edges[(here, target)] = edges.get((here, target), 0) + 1
            source_module, target_module = module_of(path), included.split("/")[0]
            if "/" not in included or source_module == target_module or source_module in FREE:
                pass
            elif source_module in ALLOWED and target_module not in ALLOWED[source_module]:
                breaks.append(f"{path}: includes {included} ({source_module}/ may not include "
                              f"{target_module}/)")
            if not is_win32(path) and "/win32/" in "/" + included:
                breaks.append(f"{path}: portable code includes the Win32 header {included}")
        if not is_win32(path):
            for header in SYSTEM_INCLUDE.findall(text):
                if header.lower() in WINDOWS_HEADERS:
                    breaks.append(f"{path}: portable code includes <{header}>")
            if path.endswith(".h"):
                found = WIN32_TYPES.search(without_comments(text))
                if found:
                    breaks.append(f"{path}: a header outside win32/ declares the Win32 type "
                                  f"{found.group(1)}")

    for (source, target), count in sorted(edges.items()):
        if source != target:
            print(f"{source} -> {target} ({count})")
    folders = {(s.split(os.sep)[0], t.split("/")[0]) for (s, t) in edges}
    for source, target in sorted(folders):
        if source < target and (target, source) in folders and source not in FREE \
                and target not in FREE:
            breaks.append(f"{source}/ and {target}/ include each other")

    if args.check:
        for line in breaks:
            print("BREAK " + line, file=sys.stderr)
        if breaks:
            print(f"{len(breaks)} include rule(s) broken", file=sys.stderr)
            return 1
        print("include rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
