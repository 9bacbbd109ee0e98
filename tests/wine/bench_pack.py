"""Packing benchmark (not a test): packs generated payloads (the install
benchmark's mix: text, structured records and about 40% random bytes) with
pendrel-pack and, side by side in the same run, with Debian's independent
cabinet writer `gcab -z` (MSZIP); reports for each the time, the cabinet's
size and the peak memory (the kernel's peak resident set, from
/usr/bin/time), at two payload sizes.

  bench_pack.py --pack PENDREL-PACK --stub STUB.exe [--mb 10,3000] [--files 120]
                [--runs "lzx:21/6@1,lzx:21/6@4,mszip@4"] [--large-runs "lzx:21/6@4"]
                [--work DIR]

Each pendrel-pack run is METHOD@THREADS. Payloads past what a package
carries inside itself are packed with their cabinet beside the program
("embed": false). A size that the free disk space (df) cannot hold, with
its cabinets, is skipped and said so."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import bench_install

EMBED_LIMIT = 1950 * 2**20  # builder/package_build.h: max_embedded_cabinet


def timed(args, cwd=None):
    """(seconds, peak KB, completed process) of a run under /usr/bin/time."""
    start = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, cwd=cwd, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if proc.returncode != 0:
        sys.exit(f"bench_pack: {' '.join(args)} failed: {proc.stderr}")
    return seconds, int(proc.stderr.strip().splitlines()[-1]), proc


def free_bytes(folder):
    out = subprocess.run(["df", "-B1", "--output=avail", folder], capture_output=True, text=True).stdout
    return int(out.split()[-1])


def description(compression, embed):
    return {"settings": {"destination_folder": "<ProgramFiles>\\Bench"},
            "strings": {"product_name": "Pendrel Bench"},
            "payload": {"folder": "payload", "compression": compression, "embed": embed}}


def pack_run(pack, stub, folder, method, threads, total):
    embed = total < EMBED_LIMIT * 0.9
    path = os.path.join(folder, "bench.json")
    with open(path, "w") as f:
        json.dump(description(method, embed), f)
    out = os.path.join(folder, "bench.exe")
    seconds, peak, _ = timed([pack, "--quiet", "--threads", str(threads), "--stub", stub, "-o", out, path])
    size = os.path.getsize(out if embed else os.path.join(folder, "pendrel1.cab"))
    for name in ("bench.exe", "pendrel1.cab"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    return seconds, peak, size


def gcab_run(folder, names):
    out = os.path.join(folder, "gcab.cab")
    listed = [n.replace("\\", "/") for n in names]
    seconds, peak, _ = timed(["gcab", "-c", "-z", out] + listed, cwd=os.path.join(folder, "payload"))
    size = os.path.getsize(out)
    os.remove(out)
    return seconds, peak, size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pack", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--mb", default="10,3000", help="payload sizes in MB (10^6 bytes)")
    parser.add_argument("--files", type=int, default=120)
    parser.add_argument("--runs", default="lzx:21/6@1,lzx:21/6@4,lzx:21/1@4,mszip@4")
    parser.add_argument("--large-runs", default="lzx:21/6@4", help="the runs for sizes from 1000 MB on")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    if not shutil.which("gcab"):
        sys.exit("bench_pack: gcab (Debian package gcab) is needed")
    work = args.work or tempfile.mkdtemp(prefix="bench-pack-")
    os.makedirs(work, exist_ok=True)
    print(f"{'payload':>10} {'tool':<22} {'seconds':>8} {'MB/s':>7} {'cabinet MB':>11} {'ratio':>6} {'peak MB':>8}")
    try:
        for mb in [float(x) for x in args.mb.split(",")]:
            total = int(mb * 1e6)
            # The payload, the largest cabinet (about the payload) and gcab's.
            need = 3 * total + (200 << 20)
            if free_bytes(work) < need:
                print(f"{mb:>8.0f}MB skipped: {need / 1e9:.1f} GB needed on disk, {free_bytes(work) / 1e9:.1f} GB free")
                continue
            folder = os.path.join(work, f"{mb:.0f}mb")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            names = bench_install.make_payload(os.path.join(folder, "payload"), args.files, total)
            runs = args.large_runs if mb >= 1000 else args.runs
            rows = []
            for run in runs.split(","):
                method, threads = run.split("@")
                rows.append((f"pendrel-pack {method} -j{threads}",) +
                            pack_run(args.pack, args.stub, folder, method, int(threads), total))
            rows.append(("gcab -z (MSZIP)",) + gcab_run(folder, names))
            for tool, seconds, peak, size in rows:
                print(f"{mb:>8.0f}MB {tool:<22} {seconds:>8.2f} {total / 1e6 / seconds:>7.1f} {size / 1e6:>11.1f}"
                      f" {size / total:>6.3f} {peak / 1024:>8.0f}", flush=True)
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
