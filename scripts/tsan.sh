#!/usr/bin/env bash
# Builds the program and the unit and end-to-end suites with ThreadSanitizer
# in build-tsan and runs them: the readers of a long log run at once, and
# nothing they touch may be shared unguarded. Any report fails it: the
# process that finds one exits with 66, so its test fails, and every report
# is also kept in a file and printed at the end, so that none goes unseen
# even in a run whose exit code a test does not look at.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${XFERWAT_JOBS:-$(nproc)}
build=build-tsan
cmake -S . -B "$build" -DXFERWAT_WERROR=ON -DXFERWAT_TESTS=ON -DXFERWAT_TSAN=ON
cmake --build "$build" -j"$jobs" --target xferwat xferwat_unit xferwat_e2e

reports=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-tsan.XXXXXX")
trap 'rm -rf "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:log_path=$reports/tsan"

status=0
# The unit and end-to-end suites; the package, the example scripts, the
# README's commands and the fault sweep (whose preload cannot share the
# sanitizer's runtime) are the plain build's.
ctest --test-dir "$build" --output-on-failure -j"$jobs" \
      -E '^(package|dosbox|mail_loop|example_node|readme)$' || status=1
if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
        echo "== thread-sanitizer report $(basename "$report")"
        cat "$report"
    done
    status=1
fi
exit "$status"
