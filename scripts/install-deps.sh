#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when
# everything is already there it only checks and returns.
set -euo pipefail

packages=(
  # build
  cmake make ninja-build g++ clang libclang-rt-14-dev pkg-config
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
  # the 64-bit test programs (tests/win64)
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest libgtest-dev
  # builder and benchmark libraries
  zlib1g-dev nlohmann-json3-dev libz-mingw-w64-dev
  # Wine and the display
  wine wine32:i386 wine64 xvfb xauth x11-apps imagemagick
  # host locales, so that prefixes in another locale name their files in UTF-8
  locales-all
  # peers used as black boxes by the tests
  cabextract gcab icoutils liblnk-utils osslsigncode openssl
  # the reference installer of the install benchmark (makensis, run as a black box)
  nsis
  # test runner
  python3 python3-pytest
  # the Debian package and its checks (dpkg-shlibdeps, lintian, man, completion)
  dpkg-dev lintian man-db bash-completion
)

missing=()
for p in "${packages[@]}"; do
  name=${p%%:*}
  arch=
  [[ $p == *:* ]] && arch=${p#*:}
  if [[ -n $arch ]]; then
    st=$(dpkg-query -W -f='${Status}' "$name:$arch" 2>/dev/null || true)
  else
    st=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)
  fi
  [[ $st == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: everything is installed"
  exit 0
fi

SUDO=
if [[ $(id -u) != 0 ]]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
