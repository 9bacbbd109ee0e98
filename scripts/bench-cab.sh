#!/usr/bin/env bash
# The cabinet testing benchmark: pendrel-cab -t (the user's build,
# build/bin: optimised, no sanitizers) beside Debian's cabextract -t on
# cabinets that gcab -z packs from generated payloads, with the median time,
# the peak memory and pendrel-cab's share of cabextract's time, for the
# cabinet alone and behind a megabyte of other bytes.
#   scripts/bench-cab.sh [--mb 20,200] [--files 120] [--runs 5] [--work DIR]
# Goal: a share of at most 0.83 and a peak of at most 16 MiB at every size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PENDREL_BUILD_DIR:-$root/build}
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja > /dev/null
fi
cmake --build "$build" --target user_tools > /dev/null
exec /usr/bin/python3 "$root/tests/wine/bench_cab.py" --cab "$build/bin/pendrel-cab" "$@"
