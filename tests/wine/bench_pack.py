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
("embed": false); payloads whose cabinet may pass what the stub's reader
addresses in one file (2 GiB) go into a cabinet set beside it ("set_size",
--set-size). With --random every byte is incompressible (the worst case
for the cabinet's size). A size that the free disk space (df) cannot hold, with
its cabinets, is skipped and said so."""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import bench_install

EMBED_LIMIT = 1950 * 2**20  # builder/package_build.h: max_embedded_cabinet
READER_LIMIT = 2**31 - 1    # builder/package_build.h: max_reader_cabinet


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


def description(compression, embed, set_size):
    payload = {"folder": "payload", "compression": compression, "embed": embed}
    if set_size:
        payload["set_size"] = set_size
    return {"settings": {"destination_folder": "<ProgramFiles>\\Bench"},
            "strings": {"product_name": "Pendrel Bench"},
            "payload": payload}


def pack_run(pack, stub, folder, method, threads, total, set_size):
    """(seconds, peak KB, payload bytes, how it was packed)."""
    embed = total < EMBED_LIMIT * 0.9
    in_set = total > READER_LIMIT * 0.9
    path = os.path.join(folder, "bench.json")
    with open(path, "w") as f:
        json.dump(description(method, embed, set_size if in_set else None), f)
    out = os.path.join(folder, "bench.exe")
    seconds, peak, _ = timed([pack, "--quiet", "--threads", str(threads), "--stub", stub, "-o", out, path])
    cabinets = sorted(n for n in os.listdir(folder) if n.startswith("pendrel") and n.endswith(".cab"))
    size = os.path.getsize(out) if embed else sum(os.path.getsize(os.path.join(folder, n)) for n in cabinets)
    for name in ["bench.exe"] + cabinets:
        os.remove(os.path.join(folder, name))
    how = "in the program" if embed else f"set of {len(cabinets)} beside" if in_set else "beside"
    return seconds, peak, size, how


def random_payload(folder, files, total):
    """`files` files of incompressible bytes, `total` in all (the same bytes every run)."""
    rng = random.Random(7)
    names = []
    for i in range(files):
        size = total // files + (total % files if i == 0 else 0)
        name = f"data\\file{i:05d}.bin"
        os.makedirs(os.path.join(folder, "data"), exist_ok=True)
        with open(os.path.join(folder, "data", f"file{i:05d}.bin"), "wb") as f:
            for at in range(0, size, 1 << 24):
                f.write(rng.randbytes(min(1 << 24, size - at)))
        names.append(name)
    return names


def gcab_run(folder, names):
    out = os.path.join(folder, "gcab.cab")
    listed = [n.replace("\\", "/") for n in names]
    seconds, peak, _ = timed(["gcab", "-c", "-z", out] + listed, cwd=os.path.join(folder, "payload"))
    size = os.path.getsize(out)
    os.remove(out)
    return seconds, peak, size, "one cabinet"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pack", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--mb", default="10,3000", help="payload sizes in MB (10^6 bytes)")
    parser.add_argument("--files", type=int, default=120)
    parser.add_argument("--runs", default="lzx:21/6@1,lzx:21/6@4,lzx:21/1@4,mszip@4")
    parser.add_argument("--large-runs", default="lzx:21/6@4", help="the runs for sizes from 1000 MB on")
    parser.add_argument("--work", default=None)
    parser.add_argument("--random", action="store_true", help="incompressible payloads")
    parser.add_argument("--set-size", type=int, default=1 << 30, help="cabinet size of a set")
    parser.add_argument("--no-gcab", action="store_true", help="leave out gcab's runs")
    args = parser.parse_args()
    if not shutil.which("gcab"):
        sys.exit("bench_pack: gcab (Debian package gcab) is needed")
    work = args.work or tempfile.mkdtemp(prefix="bench-pack-")
    os.makedirs(work, exist_ok=True)
    print(f"{'payload':>10} {'tool':<22} {'seconds':>8} {'MB/s':>7} {'cabinet MB':>11} {'ratio':>6} {'peak MB':>8}"
          "  cabinets")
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
            make = random_payload if args.random else bench_install.make_payload
            names = make(os.path.join(folder, "payload"), args.files, total)
            runs = args.large_runs if mb >= 1000 else args.runs
            rows = []
            for run in runs.split(","):
                method, threads = run.split("@")
                rows.append((f"pendrel-pack {method} -j{threads}",) +
                            pack_run(args.pack, args.stub, folder, method, int(threads), total, args.set_size))
            if not args.no_gcab:
                rows.append(("gcab -z (MSZIP)",) + gcab_run(folder, names))
            for tool, seconds, peak, size, how in rows:
                print(f"{mb:>8.0f}MB {tool:<22} {seconds:>8.2f} {total / 1e6 / seconds:>7.1f} {size / 1e6:>11.1f}"
                      f" {size / total:>6.3f} {peak / 1024:>8.0f}  {how}", flush=True)
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        if args.work is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
