#!/usr/bin/env bash
# Builds the program and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${XFERWAT_JOBS:-$(nproc)}
cmake -S . -B build -DXFERWAT_WERROR=ON -DXFERWAT_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
