#!/usr/bin/env bash
# The demo: builds everything, packs the sample package (samples/sample)
# onto the stub with pendrel-pack, runs it in a throwaway Wine prefix and
# tells what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENDREL_BUILD_DIR:-build}
mkdir -p "$build"
log=$build/demo-build.log
echo "Installing what is missing and building (log: $log) ..."
if ! { scripts/install-deps.sh && scripts/build.sh; } >"$log" 2>&1; then
  cat "$log"
  exit 1
fi
exec /usr/bin/python3 tests/wine/demo.py --build "$build"
