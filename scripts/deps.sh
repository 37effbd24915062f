#!/usr/bin/env bash
# Installs, when missing, the Debian packages of the build and the tests:
#   deps.sh            everything the tests need (what CI installs)
#   deps.sh --build    only what building the program and the example node needs
#   deps.sh --package  that, and what making the Debian package needs
# It runs apt-get, as root or through sudo.
set -euo pipefail
build=(cmake g++ lld make zlib1g-dev)
package=("${build[@]}" dpkg-dev file)
tests=("${package[@]}" clang-format libgtest-dev locales faketime fiu-utils libfiu-dev
       clang libclang-rt-14-dev crashmail mandoc groff-base
       strace dosbox g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
       wine wine64 bsdextrautils unzip ninja-build lintian binkd acl e2fsprogs)
case "${1:-}" in
  --build) packages=("${build[@]}") ;;
  --package) packages=("${package[@]}") ;;
  '') packages=("${tests[@]}") ;;
  *) echo "usage: deps.sh [--build | --package]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "deps.sh: run it as root to install these" >&2; exit 1; }
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
