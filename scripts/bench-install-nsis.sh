#!/usr/bin/env bash
# The install benchmark beside NSIS: Pendrel's MSZIP and default packages,
# an NSIS zlib installer (Debian's makensis, run as a black box on the
# script in tests/wine/bench_nsis.py) and the copy alone, on the same
# payloads in one prefix, in turns: 2,000 files / 300 MB and 40 MB over
# 200, 2,000 and 20,000 files. Medians, ratios to NSIS, the cost per file
# and the stub's peak memory (targets: 0.9x for 300 MB, 1.0x for 20,000
# files).
#   scripts/bench-install-nsis.sh [--runs 3] [--sets large,40mb] [--base-stub EXE]
# The build goes to build-bench-install (or $PENDREL_BENCH_BUILD), as for
# scripts/bench-install.sh.
set -euo pipefail
source "$(dirname "$0")/wine-bench-build.sh"
build_for_bench pendrel-pack pendrel-cab windows_build
exec /usr/bin/python3 "$root/tests/wine/bench_nsis.py" --build "$build" "$@"
