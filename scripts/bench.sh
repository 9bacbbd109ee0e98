#!/usr/bin/env bash
# Builds the tree without the sanitizers (Release) and runs the benchmarks.
#   scripts/bench.sh [bench_decode options, e.g. --mb 64 --runs 5 --only MSZIP,LZX_21]
# The build goes to build-bench (or $PENDREL_BENCH_BUILD).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PENDREL_BENCH_BUILD:-$root/build-bench}
if ! command -v cabextract > /dev/null; then
  echo "bench: cabextract not found (Debian package cabextract): its column stays empty" >&2
fi
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja -DPENDREL_WINDOWS=OFF \
  -DPENDREL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
ninja -C "$build" bench_decode > /dev/null
"$build/bench/bench_decode" "$@"
