#!/usr/bin/env bash
# Builds the program and the benchmark, then runs it. Arguments go
# to the benchmark (--size BYTES, --repetitions N); BUILD_DIR picks the build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DXFERWAT_BENCH=ON >/dev/null
cmake --build "$build" --target xferwat print_line log_scan_bench -j"$(nproc)"
exec "$build/bench/log_scan_bench" "$@"
