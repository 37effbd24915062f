#!/usr/bin/env bash
# Builds the POSIX backend with only its portable fallbacks (build-portable,
# -DXFERWAT_PORTABLE_POSIX=ON) and runs the end-to-end suite against that
# program, so that a port to another POSIX system starts from a tested
# backend. Cases that only a Linux host can hold (strace injections of the
# Linux-only calls) are left out: tests/portable_exclusions.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-portable -DXFERWAT_WERROR=ON -DXFERWAT_TESTS=ON -DXFERWAT_PORTABLE_POSIX=ON
cmake --build build-portable -j"${XFERWAT_JOBS:-$(nproc)}" --target xferwat xferwat_e2e
filter="$(grep -v '^#' tests/portable_exclusions.txt | paste -sd: - || true)"
build-portable/tests/xferwat_e2e --gtest_filter="-$filter" --gtest_brief=1
