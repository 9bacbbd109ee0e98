#!/usr/bin/env bash
# Configures and builds both builds (native with the sanitizers, and the
# Windows stub with MinGW-w64) into build/ (or $PENDREL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENDREL_BUILD_DIR:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja
fi
cmake --build "$build"
