#!/usr/bin/env bash
# The install benchmark: builds the tree without the sanitizers (Release,
# with the Windows stub), then packs a large generated payload, installs it
# silently under Wine and compares the time with extracting natively plus
# copying under Wine; also the stub's peak memory.
#   scripts/bench-install.sh [--files 2000] [--mb 300] [--memory-mb 10] [--methods mszip,lzx:21/1] [--runs 3]
#   scripts/bench-install.sh --files 100 --mb 20     # a quick run
# The large payload is also installed through a wizard package (one Setup
# Progress page, the same background) in turns with the silent one, each
# timed from start to exit, to the start of the extraction and over the
# install phase: medians with the spread (target: within 1.1x).
# The build goes to build-bench-install (or $PENDREL_BENCH_BUILD).
set -euo pipefail
source "$(dirname "$0")/wine-bench-build.sh"
build_for_bench pendrel-pack pendrel-cab windows_build
exec /usr/bin/python3 "$root/tests/wine/bench_install.py" --build "$build" "$@"
