#!/usr/bin/env bash
# The stub's size: builds the Windows stub (Release, as packages carry it),
# prints its size in bytes, beside it a package with a one-byte payload
# (packed with the build's pendrel-pack: the difference is the setup data
# and the payload cabinet, within a page), the uninstaller copy a per-user
# and a per-machine package carry, its sections, and the largest contributions of
# the link map (pendrel-stub.map, written by the link), by library and by
# object file. The stub's own code is optimised at link time and comes as
# one link-time unit; after `cmake -DPENDREL_STUB_LTO=OFF build/windows` the
# map credits it to each object file. With --decode, also the decode
# throughput under Wine of the decoders as the stub carries them
# (size-optimised build, MSZIP and LZX at -O2, link-time optimised)
# side by side with the same sources at the build's plain flags (-O3,
# exception tables), on cabinets the native benchmark writes.
#   scripts/bench-size.sh [--top N] [--build DIR]
#   scripts/bench-size.sh --decode [--mb 32] [--runs 5]
# The build is build/ (or $PENDREL_BUILD_DIR or --build DIR); only its
# Windows part is built (target windows_build). --decode makes the
# cabinets with bench_decode of build-bench (or $PENDREL_BENCH_BUILD),
# built without the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PENDREL_BUILD_DIR:-$root/build}
bench_build=${PENDREL_BENCH_BUILD:-$root/build-bench}
top=25
decode=0
mb=32
runs=5
while (($#)); do
  case $1 in
    --top) top=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --decode) decode=1; shift ;;
    --mb) mb=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "usage: scripts/bench-size.sh [--top N] [--build DIR] [--decode [--mb N] [--runs N]]" >&2; exit 2 ;;
  esac
done
build=$(cd "$(dirname "$build")" && pwd)/$(basename "$build")
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja > /dev/null
fi
cmake --build "$build" --target windows_build pendrel-pack > /dev/null
stub=$build/windows/driver/pendrel-stub.exe
map=$build/windows/driver/pendrel-stub.map
tools=$(sed -n 's/^PENDREL_TOOLS_OUTPUT_DIR:PATH=//p' "$build/CMakeCache.txt")
pack=${tools:-$build/builder}/pendrel-pack
package_dir=$(mktemp -d /tmp/pendrel-bench-size-package-XXXXXX)
trap 'rm -rf "$package_dir"' EXIT
/usr/bin/python3 - "$stub" "$map" "$top" "$pack" "$package_dir" <<'PY'
import collections, json, os, re, subprocess, sys

stub, map_path, top, pack, package_dir = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
size = os.path.getsize(stub)
# The complete stub: about 136 KB of code for every step of a run (wizard,
# background imaging, finish and restart, previous-installation search),
# optimised across modules at link time, and 72 KB of resources (the 24-bit
# gradient alone is 18 KB by its definition; icons and header pictures for
# displays up to 200%).
target = 240 * 1024
print(f"pendrel-stub.exe: {size:,} bytes ({size / 1024:.1f} KiB); target at most {target:,} bytes: "
      f"{'met' if size <= target else 'MISSED'}")

# A package with a one-byte payload beside it: what it adds is its setup
# data and its payload cabinet, within a page of alignment.
os.makedirs(os.path.join(package_dir, "payload"))
with open(os.path.join(package_dir, "payload", "a.txt"), "wb") as f:
    f.write(b"x")
description = os.path.join(package_dir, "package.json")
with open(description, "w") as f:
    json.dump({"settings": {"destination_folder": "<ProgramFiles>\\Tiny", "silent_install": 1},
               "strings": {"product_name": "Tiny"},
               "lists": {"file_list": {"destination": "<InstallFolder>", "files": {"a.txt": {}}}},
               "payload": {"folder": "payload"}}, f)
package = os.path.join(package_dir, "tiny.exe")
subprocess.run([pack, "--stub", stub, "-o", package, description], check=True, capture_output=True)
listing = subprocess.run([pack, "--list", package], check=True, capture_output=True, text=True).stdout
split = re.search(r"^bytes: \d+ = stub code \d+ \+ resources \d+ \+ setup data (\d+) \+ payload (\d+)$", listing, re.M)
setup_data, payload = (int(v) for v in split.groups())
added = os.path.getsize(package) - size
print(f"package with a one-byte payload: {os.path.getsize(package):,} bytes, the stub + {added:,} "
      f"(setup data {setup_data:,}, payload cabinet {payload:,}; within a page: "
      f"{'met' if 0 <= added <= setup_data + payload + 4096 else 'MISSED'})")

# The uninstaller copy a package carries: a per-user package rewrites its
# manifest (asInvoker), which must not cost it a page of padding.
carried = {}
for kind, settings in (("per-user", {"per_user_install": 1}),
                       ("per-machine", {"destination_folder": "<ProgramFiles>\\Tiny"})):
    with open(description, "w") as f:
        json.dump({"settings": settings, "strings": {"product_name": "Tiny"},
                   "lists": {"file_list": {"destination": "<InstallFolder>", "files": {"a.txt": {}}}},
                   "payload": {"folder": "payload"}, "uninstaller": {}}, f)
    subprocess.run([pack, "--stub", stub, "-o", package, description], check=True, capture_output=True)
    listing = subprocess.run([pack, "--list", package], check=True, capture_output=True, text=True).stdout
    carried[kind] = int(re.search(r"^uninstaller: .*?, program (\d+) bytes", listing, re.M).group(1))
uninstaller_target = 64 * 1024
print(f"uninstaller copy of a per-user package: {carried['per-user']:,} bytes (per-machine {carried['per-machine']:,}); "
      f"target under {uninstaller_target:,} bytes: {'met' if carried['per-user'] < uninstaller_target else 'MISSED'}\n")

# Sections of the file: size in memory and the room in the file.
print(f"{'section':<10} {'size':>9} {'in file':>9}")
out = subprocess.run(["i686-w64-mingw32-objdump", "-h", stub], capture_output=True, text=True, check=True).stdout
rows = re.findall(r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\n\s+(.*)$", out, re.M)
for name, length, offset, flags in rows:
    in_file = 0 if "CONTENTS" not in flags else (int(length, 16) + 511) // 512 * 512
    print(f"{name:<10} {int(length, 16):>9,} {in_file:>9,}")

# The link map: each input section's size, credited to its object file.
# Only what the file holds counts (not debug sections, which -s drops).
# .bss takes no room in the file and is left out.
loaded = {".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls", ".rsrc", ".pdata", ".xdata"}
by_object = collections.Counter()
by_section = collections.defaultdict(collections.Counter)
output = None
pending = None
with open(map_path, errors="replace") as f:
    for line in f:
        m = re.match(r"^(\.\S+)\s", line)
        if m:
            output = m.group(1)
            pending = None
            continue
        m = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            pending = None
            length, source = int(m.group(3), 16), m.group(4).strip()
        else:
            m = re.match(r"^ (\.\S+)\s*$", line)
            if m:
                pending = m.group(1)
                continue
            m = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if not (m and pending):
                continue
            length, source = int(m.group(2), 16), m.group(3).strip()
            pending = None
        if output not in loaded or length == 0:
            continue
        source = re.sub(r"^.*/", "", source)
        by_object[source] += length
        by_section[source][output] += length

def library(name):
    m = re.match(r"^(lib[^(]+\.a)\(", name)
    if m:
        return m.group(1)
    if ".ltrans" in name:
        return "(link-time code)"
    return "(objects)" if name.endswith(".obj") or name.endswith(".o") else name

by_library = collections.Counter()
for name, length in by_object.items():
    by_library[library(name)] += length
print(f"\nlargest contributions by library (link map, bytes the file holds)")
for name, length in by_library.most_common(12):
    print(f"{length:>9,}  {name}")
print(f"\nlargest contributions by object file")
for name, length in by_object.most_common(top):
    parts = ", ".join(f"{s} {n:,}" for s, n in by_section[name].most_common(3))
    print(f"{length:>9,}  {name}  ({parts})")
PY

((decode)) || exit 0

# ---- decode throughput under Wine
if [[ ! -f $bench_build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$bench_build" -G Ninja -DPENDREL_WINDOWS=OFF \
    -DPENDREL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
ninja -C "$bench_build" bench_decode > /dev/null
cabs=$(mktemp -d /tmp/pendrel-bench-size-XXXXXX)
trap 'rm -rf "$cabs" "$package_dir"' EXIT
"$bench_build/bench/bench_decode" --write-only --dir "$cabs" --mb "$mb" > /dev/null
rig=$(sed -n 's/^PENDREL_RIG_DIR:PATH=//p' "$build/CMakeCache.txt")
rig=${rig:-$build/wine}
/usr/bin/python3 - "$root" "$rig" "$build/windows/bench/win32" "$cabs" "$runs" <<'PY'
import os, re, subprocess, sys

root, rig, programs, cabs, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
names = ["MSZIP", "LZX_15", "LZX_18", "LZX_21", "Quantum_21"]
paths = ["Z:" + os.path.join(cabs, n + ".cab").replace("/", "\\") for n in names]
kinds = {"stub": "bench_decode_win.exe", "reference": "bench_decode_win_reference.exe"}
best = {k: {} for k in kinds}
# Rounds of both programs in turn, so that a busy moment of the machine
# does not fall on one column only; each keeps its best figure.
for _ in range(runs):
    for kind, program in kinds.items():
        out = subprocess.run([os.path.join(root, "tests/wine/wine-run"), "--rig-dir", rig,
                              os.path.join(programs, program), "--runs", "1"] + paths,
                             capture_output=True, text=True).stdout
        for name, rate in re.findall(r"^(\S+)\.cab\s+([0-9.]+) MB/s", out, re.M):
            best[kind][name] = max(best[kind].get(name, 0.0), float(rate))
# The rig's display and the unit prefix's server end with the benchmark.
subprocess.run(["/usr/bin/python3", os.path.join(root, "tests/wine/winerig.py"), "--rig-dir", rig, "teardown"],
               capture_output=True)
print(f"\ndecode throughput under Wine, MB/s of uncompressed bytes, best of {runs} rounds ({len(names)} cabinets)")
print(f"{'method':<12} {'stub flags':>11} {'plain -O3':>11} {'ratio':>7}")
for name in names:
    a, b = best["stub"].get(name), best["reference"].get(name)
    ratio = f"{a / b:7.2f}" if a and b else f"{'-':>7}"
    print(f"{name:<12} {a if a else 0:11.1f} {b if b else 0:11.1f} {ratio}")
PY
