#!/usr/bin/env bash
# Installs, when missing, every Debian package the build and the tests need.
set -euo pipefail
packages=(cmake g++ make libgtest-dev faketime fiu-utils libfiu-dev
          clang libclang-rt-14-dev crashmail mandoc groff-base dpkg-dev file
          strace dosbox g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          wine wine64 bsdextrautils unzip ninja-build lintian)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
