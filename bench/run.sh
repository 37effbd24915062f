#!/usr/bin/env bash
# Builds the program and the benchmark, then runs it. Arguments go
# to the benchmark (--size BYTES, --repetitions N); BUILD_DIR picks the build
# (default build-bench, a plain build without the tests).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The plain build: the program as shipped, linked statically.
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -DXFERWAT_BENCH=ON -DXFERWAT_TESTS=OFF >/dev/null
cmake --build "$build" --target xferwat print_line durable_message read_once log_scan_bench -j8
exec "$build/bench/log_scan_bench" "$@"
