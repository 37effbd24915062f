#!/usr/bin/env bash
# Cross-builds xferwat.exe with mingw-w64 (build-win) and runs the
# end-to-end suite against it under Wine: the same tests and fixtures as on
# Linux, with the clock frozen by faketime through Wine and drive C: mapped
# through XFERWAT_DRIVE_C. Cases that only a POSIX host can hold (FIFOs,
# symbolic links, modes as root, strace, host paths in messages) are left
# to the Linux suite; their Windows counterparts are tests of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${XFERWAT_JOBS:-$(nproc)}
# Each toolchain file's own command, as its comment gives it: a cross-build
# leaves the tests out, as every build does unless asked. The 64-bit build
# goes through Make, the 32-bit one through Ninja, so that both generators
# are kept working.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DXFERWAT_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build-win -j"$jobs"
# The other Windows program of the tests: it holds a file without sharing.
x86_64-w64-mingw32-gcc-posix -O2 -Wall -Wextra -Werror -o build-win/hold_file.exe tests/windows/hold_file.c
# One file to copy: nothing but Windows system DLLs beside it.
for exe in xferwat.exe xferwat-example-node.exe; do
  dlls="$(x86_64-w64-mingw32-objdump -p "build-win/$exe" | awk '/DLL Name/ {print $3}' | sort -u | paste -sd' ' -)"
  echo "$exe needs: $dlls"
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll|msvcrt.dll|shell32.dll|user32.dll|advapi32.dll) ;;
      *) echo "$exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
    esac
  done
done
# The ZIP for Windows users, and what it holds.
(cd build-win && cpack -G ZIP >/dev/null)
listing="$(unzip -Z1 build-win/xferwat-*-win64.zip | sort | paste -sd' ' -)"
echo "the ZIP holds: $listing"
[ "$listing" = "AFTERCAL.BAT LICENSE.txt README.txt xferwat-example-node.exe xferwat.exe xferwat.txt" ] || { echo "the ZIP holds the wrong files" >&2; exit 1; }
sh tests/package_test.sh --zip build-win/xferwat-*-win64.zip
# The same sources for 32-bit Windows; built only, as a 32-bit Wine needs
# i386 packages that this Debian machine does not install.
# A build directory of Make from before is made anew for Ninja.
grep -qs 'CMAKE_GENERATOR:INTERNAL=Ninja' build-win32/CMakeCache.txt || rm -rf build-win32
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
      -DXFERWAT_WERROR=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build-win32 -j"$jobs"
(cd build-win32 && cpack -G ZIP >/dev/null)
# The suite itself is the Linux one (build), pointed at the Windows program.
cmake -S . -B build -DXFERWAT_WERROR=ON -DXFERWAT_TESTS=ON
cmake --build build -j"$jobs" --target xferwat_e2e
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all
export XFERWAT_WINE_EXE="$PWD/build-win/xferwat.exe"
# The prefix made first (about ten seconds), then one Wine server for the
# whole suite, so that each run starts in milliseconds.
# A server of this prefix left by a run that was killed would keep the wait
# below from ever ending: it goes first.
wineserver -k >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
wine cmd /c exit 0 >/dev/null 2>&1 || true
wineserver -w
wineserver -p || echo "a Wine server for this prefix runs already"
trap 'wineserver -k || true' EXIT
wine cmd /c exit 0 >/dev/null 2>&1 || true
filter="$(grep -v '^#' tests/windows_exclusions.txt | paste -sd: - || true)"
build/tests/xferwat_e2e --gtest_filter="-$filter" --gtest_brief=1
# The example batch file under Wine's cmd, against xferwat.exe.
cmake --build build -j"$jobs" --target make_example_node
sh tests/aftercal_wine_test.sh build build-win
