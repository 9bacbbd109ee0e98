"""What keeping replaced files aside costs (a benchmark, not a test): a
full install over an older installation of the same files, timed with the
replaced files kept aside until the run ends (the default) and with
keep_files_on_cancel (each file replaced in place, nothing kept aside),
in turns in one prefix, each from the same older installation. Target:
within 1.05x.

  bench_keep_aside.py --build BUILD [--files 2000] [--mb 300] [--runs 3] [--work DIR]

BUILD as for bench_install.py."""

import argparse
import os
import shutil
import sys
import tempfile
import time

import bench_install
import packages
import winerig
from bench_install import make_payload, median, run_timed, say, spread, tree_size


def pack(pack_exe, names, work, name, keep):
    desc = bench_install.description(names, "mszip")
    desc["settings"].update(replace_mode=0, keep_files_on_cancel=1 if keep else 0)
    return packages.pack(pack_exe, desc, bench_install.stub_path, work, name=name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--mb", type=float, default=300)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pack_exe = packages.pendrel_pack(build)
    bench_install.stub_path = os.path.join(build, "windows", "driver", "pendrel-stub.exe")
    work = args.work or tempfile.mkdtemp(prefix="bench-keep-aside-")
    total = int(args.mb * 1e6)
    try:
        names = make_payload(os.path.join(work, "payload"), args.files, total)
        aside_exe = pack(pack_exe, names, work, "aside", keep=False)
        in_place_exe = pack(pack_exe, names, work, "in-place", keep=True)
        with winerig.Prefix("win32", rig_dir=os.path.join(build, "wine"), name="bench-aside") as prefix:
            target = prefix.drive_c("Program Files", "Bench")
            older = os.path.join(work, "older")
            # The older installation: the files as an install leaves them,
            # a year older.
            run_timed(prefix, [in_place_exe])
            shutil.copytree(target, older)
            for root, _, files in os.walk(older):
                for n in files:
                    os.utime(os.path.join(root, n), (946684800, 946684800))
            times = {"aside": [], "in place": []}
            ok = True
            for _ in range(args.runs):
                for mode, exe in (("aside", aside_exe), ("in place", in_place_exe)):
                    shutil.rmtree(target)
                    shutil.copytree(older, target)
                    seconds, rc, *_ = run_timed(prefix, [exe])
                    count, got = tree_size(target)
                    ok = ok and rc == 1 and count == args.files and got == total
                    times[mode].append(seconds)
            a, p = median(times["aside"]), median(times["in place"])
            say(f"{args.files} files, {total / 1e6:.0f} MB over an older installation, {args.runs} runs each, "
                f"median [min-max]: kept aside {spread(times['aside'])}, in place {spread(times['in place'])}; "
                f"ratio {a / p:.3f}x (target 1.05x); {'as packed, nothing left aside' if ok else 'NOT AS PACKED'}")
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
