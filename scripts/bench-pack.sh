#!/usr/bin/env bash
# The packing benchmark: pendrel-pack (optimised, no sanitizers: build/bin
# from the normal build, else a build of its own) beside Debian's gcab -z on
# generated payloads, with time, cabinet size and peak memory, at two sizes.
#   scripts/bench-pack.sh [--mb 10,3000] [--files 120] [--runs "lzx:21/6@1,lzx:21/6@4,mszip@4"] [--random]
#                         [--set-size N] [--no-gcab]
#   scripts/bench-pack.sh --mb 10,200          # a quick run
#   scripts/bench-pack.sh --random --no-gcab   # incompressible: 3 GB goes into a set beside the program
# Sizes past the free disk space (three times the payload) are skipped.
# Peak memory measured with --random --no-gcab (lzx:21/6 on 4 threads): 81 MB at
# 10 MB; 171 MB at 3 GB, packed into a set of three 1 GiB cabinets beside the
# program (stored: 7 MB at both); docs/package-format.md has the other figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pack=$root/build/bin/pendrel-pack
stub=${PENDREL_STUB:-$root/build/windows/driver/pendrel-stub.exe}
if [[ ! -x $pack || ! -f $stub ]]; then
  "$root/scripts/build.sh" > /dev/null
fi
exec /usr/bin/python3 "$root/tests/wine/bench_pack.py" --pack "$pack" --stub "$stub" "$@"
