#!/usr/bin/env bash
# Builds the program and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${XFERWAT_JOBS:-$(nproc)}
cmake -S . -B build -DXFERWAT_WERROR=ON -DXFERWAT_TESTS=ON
cmake --build build -j"$jobs"
# A test's name fits one line of a listing.
long=$(ctest --test-dir build -N | sed -n 's/^ *Test *#[0-9]*: //p' | awk 'length > 120')
if [ -n "$long" ]; then
    echo "test names longer than 120 characters:" >&2
    echo "$long" >&2
    exit 1
fi
ctest --test-dir build --output-on-failure -j"$jobs"
