#!/usr/bin/env bash
# The whole suite on a fresh machine: installs what is missing, builds both
# builds and runs every test (native, Windows under Wine, end to end) with
# one ctest run. The last lines printed are ctest's summary and, when tests
# skipped for want of the shared corpus (README.md, Tests), one line that
# counts them; the exit status is ctest's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${PENDREL_BUILD_DIR:-build}
status=0
ctest --test-dir "$build" -j "${PENDREL_TEST_JOBS:-2}" --output-on-failure --timeout 1200 || status=$?
scripts/corpus-skips.py "$build"
exit "$status"
