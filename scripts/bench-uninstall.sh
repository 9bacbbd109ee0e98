#!/usr/bin/env bash
# The uninstall benchmark: builds the tree without the sanitizers (Release,
# with the Windows programs), installs a large generated payload with its
# uninstaller under Wine and times the quiet uninstall beside Wine's own
# `cmd /c rmdir /s /q` of the same tree (medians; target: within 1.5x);
# prints the uninstaller's size (target: under 64 KB).
#   scripts/bench-uninstall.sh [--files 2000] [--mb 300] [--runs 3]
# The build goes to build-bench-install (or $PENDREL_BENCH_BUILD), shared
# with the install benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PENDREL_BENCH_BUILD:-$root/build-bench-install}
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
    -DPENDREL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
ninja -C "$build" pendrel-pack windows_build > /dev/null
exec /usr/bin/python3 "$root/tests/wine/bench_uninstall.py" --build "$build" "$@"
