#!/usr/bin/env bash
# The whole suite on a fresh machine: installs what is missing, builds both
# builds and runs every test (native, Windows under Wine, end to end) with
# one ctest run. The last lines printed are ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build=${PENDREL_BUILD_DIR:-build}
exec ctest --test-dir "$build" -j "${PENDREL_TEST_JOBS:-2}" --output-on-failure --timeout 1200
