"""Uninstall benchmark (not a test): installs a large generated payload
(the install benchmark's, 2,000 files / 300 MB by default) with its
uninstaller, removes it quietly with pendrel-uninstall, and sets the time
against Wine's own `cmd /c rmdir /s /q` of the same installed tree, in
turns in one prefix (median of --runs each). Also prints the size of the
uninstaller program (target: under 64 KB) and the ratio (target: within
1.5x).

  bench_uninstall.py --build BUILD [--files 2000] [--mb 300] [--runs 3] [--work DIR]"""

import argparse
import os
import shutil
import sys
import tempfile
import time

import bench_install
import packages
import winerig


def timed(prefix, args):
    start = time.monotonic()
    result = prefix.wine(args, timeout=3600)
    return time.monotonic() - start, result.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--mb", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work")
    args = parser.parse_args()
    program = os.path.join(args.build, "windows", "driver", "pendrel-uninstall.exe")
    stub = os.path.join(args.build, "windows", "driver", "pendrel-stub.exe")
    work = args.work or tempfile.mkdtemp(prefix="bench-uninstall-")
    size = os.path.getsize(program)
    bench_install.say(f"pendrel-uninstall.exe: {size:,} bytes (target: under 65,536)")

    names = bench_install.make_payload(os.path.join(work, "payload"), args.files, args.mb << 20)
    desc = bench_install.description(names, "mszip")
    desc["settings"]["create_uninstaller"] = 1
    desc["uninstaller"] = {"path": "<InstallFolder>\\uninst.exe", "program": {"file": program}}
    exe = packages.pack(packages.pendrel_pack(args.build), desc, stub, work, name="bench")

    ours, reference = [], []
    with winerig.Prefix("win32", name="bench-uninstall") as prefix:
        folder = prefix.drive_c("Program Files", "Bench")
        for _ in range(args.runs):
            for which in ("uninstaller", "rmdir"):
                result = prefix.wine([exe], timeout=3600)
                assert result.returncode == 1 and os.path.isdir(folder), result
                if which == "uninstaller":
                    seconds, code = timed(prefix, [os.path.join(folder, "uninst.exe"), "/S"])
                    assert code == 0, code
                    ours.append(seconds)
                else:
                    seconds, code = timed(prefix, ["cmd", "/c", "rmdir", "/s", "/q", "C:\\Program Files\\Bench"])
                    reference.append(seconds)
                deadline = time.time() + 30
                while os.path.exists(folder) and time.time() < deadline:
                    time.sleep(0.1)
                assert not os.path.exists(folder), f"{which} left {folder}"
    a, b = bench_install.median(ours), bench_install.median(reference)
    bench_install.say(f"{args.files} files, {args.mb} MB: pendrel-uninstall /S {a:.2f} s, "
                      f"cmd /c rmdir /s /q {b:.2f} s (medians of {args.runs}): {a / b:.2f}x (target: within 1.5x)")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
