#!/usr/bin/env bash
# What keeping replaced files aside costs: a full install over an older
# installation, with the files kept aside (the default) and replaced in
# place (keep_files_on_cancel), in turns (target: within 1.05x).
#   scripts/bench-keep-aside.sh [--files 2000] [--mb 300] [--runs 3]
# The build goes to build-bench-install (or $PENDREL_BENCH_BUILD), as for
# scripts/bench-install.sh.
set -euo pipefail
source "$(dirname "$0")/wine-bench-build.sh"
build_for_bench pendrel-pack windows_build
exec /usr/bin/python3 "$root/tests/wine/bench_keep_aside.py" --build "$build" "$@"
