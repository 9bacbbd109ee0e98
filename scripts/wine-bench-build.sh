# Sourced by the Wine benchmarks (bench-install, bench-uninstall,
# bench-keep-aside): one build without the sanitizers (Release, with the
# Windows programs) in build-bench-install, or $PENDREL_BENCH_BUILD, which
# they share. Sets `root` and `build`; `build_for_bench TARGET...` brings
# the named targets up to date.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PENDREL_BENCH_BUILD:-$root/build-bench-install}

build_for_bench() {
  if [[ ! -f $build/CMakeCache.txt ]]; then
    CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$root" -B "$build" -G Ninja \
      -DPENDREL_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release > /dev/null
  fi
  ninja -C "$build" "$@" > /dev/null
}
