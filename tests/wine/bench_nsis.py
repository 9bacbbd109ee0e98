"""Install benchmark beside NSIS (not a test): the same generated payloads
installed silently under Wine, in one prefix, in turns, by

  - Pendrel, MSZIP package and a package of the builder's default method;
  - NSIS, a zlib installer that Debian's makensis builds (run as a black
    box) from the script below;
  - the copy alone: the payload extracted natively beforehand (not timed)
    and copied under Wine (wine cmd /c xcopy), which is what writing every
    file once costs there.

Every installer starts from an empty target folder; each is timed from the
start of its process to its exit. Medians of --runs rounds, with the ratio
Pendrel/NSIS (targets: at most 0.9x for 2,000 files / 300 MB, at most 1.0x
for 20,000 small files) and the per-file cost over the 40 MB payloads (the
slope between 200 and 20,000 files). Also the stub's peak memory (VmHWM and
RssAnon, as bench_install.py measures them).

  bench_nsis.py --build BUILD [--runs 3] [--sets large,40mb] [--base-stub EXE] [--work DIR]

BUILD as for bench_install.py. --base-stub adds the MSZIP package on
another stub (an earlier build, say) to the turns, for a before and after
in the same run."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import bench_install
import packages
import winerig
from bench_install import make_payload, median, run_timed, say, tree_size

# The NSIS side: one section that writes the payload tree into the install
# folder, zlib (not solid), silent, for the current user.
NSIS_SCRIPT = r"""Unicode true
SetCompressor zlib
Name "NSIS Bench"
OutFile "{out}"
InstallDir "C:\NsisBench"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "$INSTDIR"
  File /r "{payload}/*"
SectionEnd
"""

# (label, files, bytes)
SETS = {
    "large": [("2,000 files / 300 MB", 2000, 300_000_000)],
    "40mb": [(f"{n:,} files / 40 MB", n, 40_000_000) for n in (200, 2000, 20000)],
}


def make_nsis(payload, folder):
    out = os.path.join(folder, "nsis-zlib.exe")
    script = os.path.join(folder, "bench.nsi")
    with open(script, "w") as f:
        f.write(NSIS_SCRIPT.format(out=out, payload=payload))
    subprocess.run(["makensis", "-V1", script], check=True, stdout=subprocess.DEVNULL)
    return out


def pendrel_package(pack, names, method, folder, name, stub=None):
    desc = bench_install.description(names, method or "mszip")
    if method is None:
        del desc["payload"]["compression"]
    return packages.pack(pack, desc, stub or bench_install.stub_path, folder, name=name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sets", default="large,40mb")
    parser.add_argument("--base-stub", default=None, help="another stub for a before-and-after row")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pack = packages.pendrel_pack(build)
    cab_tool = os.path.join(build, "tools", "pendrel-cab")
    bench_install.stub_path = os.path.join(build, "windows", "driver", "pendrel-stub.exe")
    for need in (pack, cab_tool, bench_install.stub_path):
        if not os.path.isfile(need):
            sys.exit(f"bench_nsis: missing {need}")
    for tool in ("makensis", "wrestool"):
        if not shutil.which(tool):
            sys.exit(f"bench_nsis: {tool} is needed (scripts/install-deps.sh installs it)")
    work = args.work or tempfile.mkdtemp(prefix="bench-nsis-")
    rig = os.path.join(build, "wine")
    say(f"load average at the start: {' '.join(f'{x:.1f}' for x in os.getloadavg())} on {os.cpu_count()} CPUs")
    per_file = {}
    try:
        with winerig.Prefix("win32", rig_dir=rig, name="bench-nsis") as prefix:
            pendrel_target = prefix.drive_c("Program Files", "Bench")
            nsis_target = prefix.drive_c("NsisBench")
            src, dst = prefix.drive_c("copy-src"), prefix.drive_c("copy-dst")
            for set_name in args.sets.split(","):
                for label, files, total in SETS[set_name]:
                    folder = os.path.join(work, f"{files}-{total}")
                    payload = os.path.join(folder, "payload")
                    shutil.rmtree(folder, ignore_errors=True)
                    names = make_payload(payload, files, total)
                    t0 = time.monotonic()
                    installers = {
                        "Pendrel mszip": (pendrel_package(pack, names, "mszip", folder, "mszip"), pendrel_target),
                        "Pendrel default": (pendrel_package(pack, names, None, folder, "default"), pendrel_target),
                        "NSIS zlib": (make_nsis(payload, folder), nsis_target),
                    }
                    if args.base_stub:
                        installers["base stub mszip"] = (
                            pendrel_package(pack, names, "mszip", folder, "base-mszip", os.path.abspath(args.base_stub)),
                            pendrel_target)
                    say(f"{label}: packed in {time.monotonic() - t0:.0f} s; "
                        + ", ".join(f"{k} {os.path.getsize(v[0]) / 1e6:.1f} MB" for k, v in installers.items()))
                    cab = os.path.join(folder, "joined.cab")
                    bench_install.cabinet_of(installers["Pendrel mszip"][0], cab)
                    shutil.rmtree(src, ignore_errors=True)
                    subprocess.run([cab_tool, "-x", cab, "-d", src], check=True, stdout=subprocess.DEVNULL)
                    os.remove(cab)
                    shutil.rmtree(payload, ignore_errors=True)
                    times = {k: [] for k in (*installers, "copy alone")}
                    memory = {k: [0, 0] for k in installers}
                    ok = {k: True for k in times}
                    for _ in range(args.runs):
                        for name, (exe, target) in installers.items():
                            shutil.rmtree(target, ignore_errors=True)
                            seconds, rc, hwm, anon, _ = run_timed(prefix, [exe])
                            count, got = tree_size(target)
                            ok[name] &= rc == (0 if name.startswith("NSIS") else 1) and (count, got) == (files, total)
                            times[name].append(seconds)
                            memory[name][0] = max(memory[name][0], hwm)
                            memory[name][1] = max(memory[name][1], anon)
                            shutil.rmtree(target, ignore_errors=True)
                        shutil.rmtree(dst, ignore_errors=True)
                        seconds, rc, *_ = run_timed(prefix, ["cmd", "/c", "xcopy", "/E", "/I", "/Q", "/Y",
                                                             "C:\\copy-src", "C:\\copy-dst"])
                        ok["copy alone"] &= rc == 0 and tree_size(dst) == (files, total)
                        times["copy alone"].append(seconds)
                    shutil.rmtree(dst, ignore_errors=True)
                    shutil.rmtree(src, ignore_errors=True)
                    nsis = median(times["NSIS zlib"])
                    say(f"  {args.runs} rounds in turns, median [min-max], load now "
                        f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}:")
                    for name, series in times.items():
                        m = median(series)
                        mem = (f", peak VmHWM {memory[name][0] / 1024:.1f} MiB, RssAnon {memory[name][1] / 1024:.1f} MiB"
                               if name in memory else "")
                        say(f"    {name:16} {m:6.2f} s [{min(series):.2f}-{max(series):.2f}]  "
                            f"{m / nsis:.2f}x NSIS zlib{mem}{'' if ok[name] else '  NOT AS PACKED'}")
                        if set_name == "40mb":
                            per_file.setdefault(name, {})[files] = m
                    for name in installers:
                        os.remove(installers[name][0])
                    shutil.rmtree(folder, ignore_errors=True)
            if per_file:
                say("per-file cost over the 40 MB payloads (slope from 200 to 20,000 files):")
                for name, by_count in per_file.items():
                    if 200 in by_count and 20000 in by_count:
                        slope = (by_count[20000] - by_count[200]) / (20000 - 200)
                        say(f"    {name:16} {slope * 1e6:7.0f} us per file")
    finally:
        winerig.teardown(rig)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
