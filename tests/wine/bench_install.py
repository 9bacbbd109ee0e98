"""Install benchmark (not a test): packs a large generated payload with
pendrel-pack, installs it silently under Wine, and sets the install time
against a floor made of the same work done by other means:

  floor = extracting the same cabinet natively (pendrel-cab -x, into the
          prefix's drive_c) + copying the extracted tree under Wine
          (wine cmd /c xcopy), in the same prefix.

Each install and each floor runs --runs times (3 by default) in the same
prefix and the median counts, so that one-off effects (the first start of
a freshly written program, the page cache) do not decide the figure.

It also reports the peak memory of the stub, from Linux: /proc/<pid>/status
of the Wine process that runs the setup program (polled every 10 ms): VmHWM, the kernel's peak resident set, which counts
the pages of the mapped program file that were touched (its payload
resources included), and the largest RssAnon seen, the private memory
(heap, buffers). Wine's loader and DLLs are in both: a near-empty package
gives that baseline.

  bench_install.py --build BUILD [--files 2000] [--mb 300] [--memory-mb 10]
                   [--methods mszip,lzx:21/1] [--runs 3] [--work DIR]

BUILD holds a native build without the sanitizers (builder/pendrel-pack,
tools/pendrel-cab) and the Windows build in BUILD/windows."""

import argparse
import glob
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import packages
import winerig

FOLDERS = ["bin", "lib", "plugins", "data", "data\\maps", "docs", "docs\\html", "res\\images",
           "res\\sounds", "locale"]
WORDS = ("the of and to in is for that with install file folder setup value return count "
         "window buffer string table index error handle module version include define "
         "struct int char const static void if else while for break case default "
         "Copyright Company Product License Agreement section page header footer").split()


def say(text=""):
    print(text, flush=True)


# ---- The payload ------------------------------------------------------------

def pools(rng):
    """Byte pools the files are cut from: text (compresses about 3-4x),
    structured binary records (about 2-3x) and random bytes (not at all)."""
    words = rng.choices(WORDS, k=1_400_000)
    lines, line = [], []
    for w in words:
        line.append(w)
        if len(line) >= rng.randint(6, 14):
            lines.append(" ".join(line))
            line = []
    text = ("\r\n".join(lines)).encode()
    records = bytearray()
    for i in range(400_000):
        records += i.to_bytes(4, "little") + rng.randint(0, 300).to_bytes(2, "little") + \
            b"\x00\x00REC" + bytes([rng.randint(0, 15)]) + rng.randbytes(2) + b"\x00" * 4
    return {"text": text, "binary": bytes(records)}


def make_payload(folder, files, total_bytes, seed=6):
    """`files` files of `total_bytes` in all under `folder`: log-normal sizes,
    about 40% of the bytes incompressible. Same arguments, same bytes."""
    rng = random.Random(seed)
    pool = pools(rng)
    weights = [rng.lognormvariate(0, 1.6) for _ in range(files)]
    scale = total_bytes / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[0] += total_bytes - sum(sizes)
    names = []
    for i, size in enumerate(sizes):
        kind = rng.choices(["text", "binary", "random"], weights=[40, 20, 40])[0]
        ext = {"text": ".txt", "binary": ".dat", "random": ".bin"}[kind]
        name = f"{rng.choice(FOLDERS)}\\file{i:05d}{ext}"
        path = os.path.join(folder, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            left = size
            while left:
                if kind == "random":
                    piece = rng.randbytes(min(left, 1 << 20))
                else:
                    src = pool[kind]
                    start = rng.randrange(0, len(src) - 65536)
                    piece = src[start:start + min(left, 65536, len(src) - start)]
                f.write(piece)
                left -= len(piece)
        names.append(name)
    return names


# The wizard-driven install: one Setup Progress page, which installs with
# its status line and progress bar and, as the last page, finishes by itself.
WIZARD_PAGES = [{"type": 7, "title": "Setup Progress", "subtitle": "Installing %s",
                 "text": "Please wait.", "text_generated": 1, "text_is_rtf": 1}]


def description(names, compression, wizard=False):
    rows = [{"source": "\\" + n, "destination": "<InstallFolder>\\" + n} for n in names]
    # Both have the same background window, so that the one page is the
    # only difference between them.
    settings = {"payload_source": 0, "silent_install": 1, "destination_folder": "<ProgramFiles>\\Bench",
                "replace_mode": 3}
    if wizard:
        settings["wizard_style"] = 2
    else:
        settings["page_count"] = 0
    out = {
        "settings": settings,
        "strings": {"product_name": "Pendrel Bench", "caption_ok": "OK", "caption_cancel": "Cancel"},
        "lists": {"file_list": rows},
        "payload": {"folder": "payload", "compression": compression, "cabinet_name": "pendrel1.cab"},
    }
    if wizard:
        out["pages"] = WIZARD_PAGES
    return out


# ---- Measuring -------------------------------------------------------------

def process_peak(pid, stop, out, marks):
    """Polls /proc/<pid>/status of the setup process (Wine runs the program
    in the process it starts) until `stop` is set: the largest VmHWM (kB;
    every resident page, pages of the mapped program file included) and the
    largest sampled RssAnon (kB; heap and other private memory). Also notes
    when each path of `marks` (or a match of it, when it holds a "*")
    first exists. One small file read per 10 ms,
    so the polling does not compete with the install."""
    hwm = anon = 0
    seen = {}
    start = time.monotonic()
    while not stop.is_set():
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        hwm = max(hwm, int(line.split()[1]))
                    elif line.startswith("RssAnon:"):
                        anon = max(anon, int(line.split()[1]))
        except (OSError, IndexError, ValueError):
            pass
        for path in marks:
            if path not in seen and (glob.glob(path) if "*" in path else os.path.exists(path)):
                seen[path] = time.monotonic() - start
        time.sleep(0.01)
    out += [hwm, anon, seen]


def run_timed(prefix, args, marks=(), timeout=3600):
    """Runs wine with args; returns (seconds, exit code, peak VmHWM kB,
    peak RssAnon kB, {mark: seconds after the start when it appeared})."""
    stop, peak = threading.Event(), []
    with tempfile.TemporaryFile("w+") as log:
        start = time.monotonic()
        proc = prefix.start(args, stdout=log, stderr=log)
        watcher = threading.Thread(target=process_peak, args=(proc.pid, stop, peak, list(marks)))
        watcher.start()
        try:
            rc = proc.wait(timeout=timeout)
        finally:
            elapsed = time.monotonic() - start
            stop.set()
            watcher.join()
    return (elapsed, rc) + tuple(peak)


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2]


def tree_size(folder):
    count = total = 0
    for root, _, files in os.walk(folder):
        for n in files:
            count += 1
            total += os.path.getsize(os.path.join(root, n))
    return count, total


def cabinet_of(exe, out):
    """Joins the program's IDR_CAB1, IDR_CAB2, ... resources into `out`."""
    with open(out, "wb") as f:
        n = 1
        while True:
            piece = subprocess.run(["wrestool", "-x", "--raw", f"--type=IDR_CAB{n}", "--name=10000", exe],
                                   capture_output=True).stdout
            if not piece:
                break
            f.write(piece)
            n += 1
    return n - 1


def pack_timed(pack, names, compression, work, name, wizard=False):
    start = time.monotonic()
    exe = packages.pack(pack, description(names, compression, wizard), stub_path, work, name=name)
    return exe, time.monotonic() - start


def spread(values):
    """'median [min-max]' of seconds."""
    return f"{median(values):.2f} s [{min(values):.2f}-{max(values):.2f}]"


def compare_wizard(prefix, silent_exe, wizard_exe, target, last, runs, files, total):
    """Installs the silent and the wizard package `runs` times each, in
    turns (so that a change in the machine's load falls on both), and
    times each run from outside: the whole process (start to exit: for the
    wizard this includes making the sheet and its page), the part before
    the extraction folder appears in the run's temporary folder (the page
    has been made by then), and the install phase alone, from there to the
    last file arriving at its destination. A dict of the series per mode."""
    temps = [prefix.drive_c("users", "*", *t, "*", "~pd30") for t in (("AppData", "Local", "Temp"), ("Temp",))]
    out = {mode: {"total": [], "start": [], "install": [], "exit": set(), "ok": True} for mode in ("silent", "wizard")}
    for _ in range(runs):
        for mode, exe in (("silent", silent_exe), ("wizard", wizard_exe)):
            shutil.rmtree(target, ignore_errors=True)
            seconds, rc, _, _, seen = run_timed(prefix, [exe], marks=(*temps, last))
            count, got = tree_size(target)
            begun = min((seen[t] for t in temps if t in seen), default=None)
            out[mode]["total"].append(seconds)
            if begun is not None and last in seen:
                out[mode]["start"].append(begun)
                out[mode]["install"].append(seen[last] - begun)
            out[mode]["exit"].add(rc)
            out[mode]["ok"] &= count == files and got == total
    return out


stub_path = None


def main():
    global stub_path
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--mb", type=float, default=300)
    parser.add_argument("--memory-mb", type=float, default=10, help="the small payload for the memory figure")
    parser.add_argument("--methods", default="mszip,lzx:21/1")
    parser.add_argument("--runs", type=int, default=3, help="runs of each install and floor (median taken)")
    parser.add_argument("--work", default=None, help="work folder (default: a temporary one)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    pack = packages.pendrel_pack(build)
    cab_tool = os.path.join(build, "tools", "pendrel-cab")
    stub_path = os.path.join(build, "windows", "driver", "pendrel-stub.exe")
    for need in (pack, cab_tool, stub_path):
        if not os.path.isfile(need):
            sys.exit(f"bench_install: missing {need}")
    if not shutil.which("wrestool"):
        sys.exit("bench_install: wrestool (Debian package icoutils) is needed to take the cabinet out")
    methods = args.methods.split(",")
    work = args.work or tempfile.mkdtemp(prefix="bench-install-")
    os.makedirs(work, exist_ok=True)
    rig = os.path.join(build, "wine")
    results = []
    try:
        sizes = [("large", args.files, int(args.mb * 1e6)),
                 ("small", max(1, round(args.files * args.memory_mb / args.mb)), int(args.memory_mb * 1e6)),
                 ("empty", 1, 1000)]
        with winerig.Prefix("win32", rig_dir=rig, name="bench") as prefix:
            target = prefix.drive_c("Program Files", "Bench")
            for label, files, total in sizes:
                folder = os.path.join(work, label)
                payload = os.path.join(folder, "payload")
                shutil.rmtree(folder, ignore_errors=True)
                t0 = time.monotonic()
                names = make_payload(payload, files, total)
                say(f"{label}: {files} files, {total / 1e6:.1f} MB generated in {time.monotonic() - t0:.1f} s")
                for method in methods if label != "empty" else methods[:1]:
                    exe, pack_s = pack_timed(pack, names, method, folder, "setup-" + method.replace(":", "_").replace("/", "_"))
                    # The first copy makes the install folder (extraction is over);
                    # the last row's file marks the end of the copies.
                    last = os.path.join(target, *names[-1].split("\\"))
                    installs = []
                    for _ in range(args.runs):
                        shutil.rmtree(target, ignore_errors=True)
                        install_s, rc, hwm_kb, anon_kb, seen = run_timed(prefix, [exe], marks=(target, last))
                        count, got = tree_size(target)
                        installs.append((install_s, rc, hwm_kb, anon_kb, seen, count == files and got == total))
                    times = [i[0] for i in installs]
                    install_s = median(times)
                    ok = all(i[5] for i in installs)
                    hwm_kb = max(i[2] for i in installs)
                    anon_kb = max(i[3] for i in installs)
                    row = {"payload": label, "files": files, "mb": total / 1e6, "method": method,
                           "exe_mb": os.path.getsize(exe) / 1e6, "pack_s": pack_s, "install_s": install_s,
                           "install_runs_s": times, "exit": [i[1] for i in installs],
                           "peak_hwm_mb": hwm_kb / 1024, "peak_anon_mb": anon_kb / 1024, "installed_ok": ok}
                    say(f"  {method}: packed in {pack_s:.1f} s ({row['exe_mb']:.1f} MB), installed in "
                        f"{install_s:.2f} s (median of {' '.join(f'{t:.2f}' for t in times)}), "
                        f"exit {sorted(set(row['exit']))}, peak VmHWM {hwm_kb / 1024:.1f} MiB "
                        f"(RssAnon {anon_kb / 1024:.1f} MiB), "
                        f"{files} files {total} bytes {'as packed' if ok else 'NOT AS PACKED'} in every run")
                    middle = next(i for i in installs if i[0] == install_s)
                    seen = middle[4]
                    if target in seen and last in seen:
                        say(f"    phases of that run: start+join+extract {seen[target]:.2f} s, copies "
                            f"{seen[last] - seen[target]:.2f} s, clean-up and exit "
                            f"{install_s - seen[last]:.2f} s")
                    if label == "large":
                        wexe, _ = pack_timed(pack, names, method, folder, "wizard-" + method.replace(":", "_").replace("/", "_"),
                                             wizard=True)
                        both = compare_wizard(prefix, exe, wexe, target, last, args.runs, files, total)
                        os.remove(wexe)
                        silent, wizard = both["silent"], both["wizard"]
                        row.update(wizard_runs={m: {k: sorted(v) if isinstance(v, set) else v for k, v in r.items()}
                                                for m, r in both.items()})
                        say(f"    silent and wizard (one Setup Progress page) in turns, {args.runs} runs each, "
                            f"median [min-max]; exit {sorted(silent['exit'])} and {sorted(wizard['exit'])}, "
                            f"{'as packed' if silent['ok'] and wizard['ok'] else 'NOT AS PACKED'}:")
                        for what, name in (("total", "process start to exit"),
                                           ("start", "process start to extraction start"),
                                           ("install", "extraction start to last file")):
                            if len(silent[what]) and len(wizard[what]):
                                ratio = median(wizard[what]) / median(silent[what])
                                row[f"wizard_ratio_{what}"] = ratio
                                say(f"      {name}: silent {spread(silent[what])}, wizard {spread(wizard[what])}; "
                                    f"wizard/silent = {ratio:.2f}{'' if what == 'start' else ' (target <= 1.1)'}")
                        cab = os.path.join(folder, "joined.cab")
                        cabinet_of(exe, cab)
                        src = prefix.drive_c("floor-src")
                        dst = prefix.drive_c("floor-dst")
                        floors = []
                        for _ in range(args.runs):
                            shutil.rmtree(src, ignore_errors=True)
                            shutil.rmtree(dst, ignore_errors=True)
                            start = time.monotonic()
                            subprocess.run([cab_tool, "-x", cab, "-d", src], check=True, stdout=subprocess.DEVNULL)
                            extract_s = time.monotonic() - start
                            copy_s, copy_rc, *_ = run_timed(prefix, ["cmd", "/c", "xcopy", "/E", "/I", "/Q", "/Y",
                                                                    "C:\\floor-src", "C:\\floor-dst"])
                            floors.append((extract_s + copy_s, extract_s, copy_s, copy_rc, tree_size(dst)[0]))
                        floor, extract_s, copy_s, copy_rc, copied = sorted(floors)[len(floors) // 2]
                        row.update(extract_s=extract_s, copy_s=copy_s, floor_s=floor,
                                   floor_runs_s=[f[0] for f in floors], ratio=install_s / floor)
                        say(f"    floor: native extract {extract_s:.2f} s + wine xcopy {copy_s:.2f} s "
                            f"(exit {copy_rc}, {copied} files) = {floor:.2f} s (median of "
                            f"{' '.join(f'{f[0]:.2f}' for f in floors)}); install/floor = "
                            f"{install_s / floor:.2f} (target <= 1.5)")
                        shutil.rmtree(src, ignore_errors=True)
                        shutil.rmtree(dst, ignore_errors=True)
                        os.remove(cab)
                    shutil.rmtree(target, ignore_errors=True)
                    os.remove(exe)
                    results.append(row)
                shutil.rmtree(payload, ignore_errors=True)
        with open(os.path.join(build, "bench-install.json"), "w") as f:
            json.dump(results, f, indent=1)
        say(f"results: {os.path.join(build, 'bench-install.json')}")
    finally:
        winerig.teardown(rig)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
