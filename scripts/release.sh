#!/usr/bin/env bash
# The release artefacts of the version in CMakeLists.txt's project(VERSION):
# installs what is missing, builds both builds, and writes into
# build/dist/ (or the folder given)
#   pendrel_VERSION_amd64.deb    the Debian package (cpack)
#   pendrel-VERSION-win32.zip    the Windows tools with the stub beside them
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENDREL_BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh
dist=$(realpath -m "${1:-$build/dist}")
mkdir -p "$dist"
cpack --config "$build/CPackConfig.cmake" -B "$dist/cpack"
mv "$dist"/cpack/pendrel_*.deb "$dist/"
rm -rf "$dist/cpack"
cmake --build "$build" --target windows_zip
version=$("$build/bin/pendrel-pack" --version | cut -d' ' -f2)
cp "$build/pendrel-$version-win32.zip" "$dist/"
ls -l "$dist"
