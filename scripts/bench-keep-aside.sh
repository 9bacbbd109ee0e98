#!/usr/bin/env bash
# What keeping replaced files aside costs: a full install over an older
# installation, with the files kept aside (the default) and replaced in
# place (keep_files_on_cancel), in turns (target: within 1.05x).
#   scripts/bench-keep-aside.sh [--files 2000] [--mb 300] [--runs 3]
# The build goes to build-bench-install (or $PENDREL_BENCH_BUILD), as for
# scripts/bench-install.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PENDREL_BENCH_BUILD:-$root/build-bench-install}
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
    -DPENDREL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
ninja -C "$build" pendrel-pack windows_build > /dev/null
exec /usr/bin/python3 "$root/tests/wine/bench_keep_aside.py" --build "$build" "$@"
