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
source "$(dirname "$0")/wine-bench-build.sh"
build_for_bench pendrel-pack windows_build
exec /usr/bin/python3 "$root/tests/wine/bench_uninstall.py" --build "$build" "$@"
