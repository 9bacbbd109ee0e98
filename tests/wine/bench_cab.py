"""Cabinet testing benchmark (not a test): `pendrel-cab -t` (the user's
build) beside Debian's independent reader `cabextract -t`, both run as
black boxes, side by side in the same run, on a generated payload (the
install benchmark's mix: text, structured records and about 40% random
bytes) packed by Debian's `gcab -z` (MSZIP). For each payload size it
reports the median time of --runs alternating runs, the largest peak
resident set (/usr/bin/time), and pendrel-cab's time as a share of
cabextract's; once for the cabinet itself and once for the same cabinet
behind a megabyte of other bytes (a cabinet inside a program, which both
tools look for).

  bench_cab.py --cab PENDREL-CAB [--mb 20,200] [--files 120] [--runs 5] [--work DIR]

Goal: pendrel-cab at most 0.83x cabextract's time, with a peak of at most
16 MiB whatever the cabinet's size."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_install

LEAD_BYTES = 1 << 20  # the bytes before the cabinet in the "inside a file" rows


def timed(args):
    """(seconds, peak KiB) of one run under /usr/bin/time; its output is dropped."""
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"bench_cab: {' '.join(args)} failed: {proc.stderr}")
    return seconds, int(proc.stderr.strip().splitlines()[-1])


def lead_bytes():
    """A program's worth of bytes that hold no cabinet (the same every run)."""
    data = bytearray(random.Random(3).randbytes(LEAD_BYTES))
    return bytes(data).replace(b"MSCF", b"MSCG")


def compare(tools, path, runs):
    """{tool: (median seconds, peak KiB)}, the tools' runs alternating."""
    times = {name: [] for name, _ in tools}
    peaks = {name: 0 for name, _ in tools}
    for name, command in tools:  # once unmeasured: the page cache and the programs warm
        timed(command + [path])
    for _ in range(runs):
        for name, command in tools:
            seconds, peak = timed(command + [path])
            times[name].append(seconds)
            peaks[name] = max(peaks[name], peak)
    return {name: (statistics.median(times[name]), peaks[name]) for name, _ in tools}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cab", required=True, help="the pendrel-cab to measure")
    parser.add_argument("--mb", default="20,200", help="payload sizes in MB (10^6 bytes)")
    parser.add_argument("--files", type=int, default=120)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    for program in ("gcab", "cabextract"):
        if not shutil.which(program):
            sys.exit(f"bench_cab: {program} (Debian package {program}) is needed")
    tools = [("pendrel-cab -t", [args.cab, "-t"]), ("cabextract -t", ["cabextract", "-t"])]
    work = args.work or tempfile.mkdtemp(prefix="bench-cab-")
    os.makedirs(work, exist_ok=True)
    print(f"{'payload':>9} {'cabinet':<14} {'tool':<15} {'seconds':>8} {'MB/s':>7} {'peak MiB':>9} {'share':>6}")
    try:
        for mb in [float(x) for x in args.mb.split(",")]:
            total = int(mb * 1e6)
            folder = os.path.join(work, f"{mb:.0f}mb")
            shutil.rmtree(folder, ignore_errors=True)
            names = bench_install.make_payload(os.path.join(folder, "payload"), args.files, total)
            cabinet = os.path.join(folder, "bench.cab")
            subprocess.run(["gcab", "-c", "-z", cabinet] + [n.replace("\\", "/") for n in names],
                           cwd=os.path.join(folder, "payload"), check=True)
            shutil.rmtree(os.path.join(folder, "payload"))
            inside = os.path.join(folder, "setup.exe")
            with open(inside, "wb") as out, open(cabinet, "rb") as cab:
                out.write(lead_bytes())
                shutil.copyfileobj(cab, out, 1 << 20)
            for label, path in (("alone", cabinet), ("inside a file", inside)):
                result = compare(tools, path, args.runs)
                reference = result["cabextract -t"][0]
                for name, _ in tools:
                    seconds, peak = result[name]
                    print(f"{mb:>7.0f}MB {label:<14} {name:<15} {seconds:>8.3f} {total / 1e6 / seconds:>7.1f}"
                          f" {peak / 1024:>9.1f} {seconds / reference:>6.2f}", flush=True)
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
