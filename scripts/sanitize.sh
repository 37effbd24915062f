#!/usr/bin/env bash
# Builds the program and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs the whole suite. Any
# sanitizer report fails it: the process that finds one aborts, so its test
# fails, and every AddressSanitizer or LeakSanitizer report is also kept in
# a file and printed at the end, so that none goes unseen even in a run whose
# exit code a test does not look at.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${XFERWAT_JOBS:-$(nproc)}
build=build-asan
cmake -S . -B "$build" -DXFERWAT_WERROR=ON -DXFERWAT_TESTS=ON -DXFERWAT_SANITIZE=ON
cmake --build "$build" -j"$jobs"

reports=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-sanitize.XXXXXX")
trap 'rm -rf "$reports"' EXIT
# faketime's preload comes before the sanitizer runtime in the end-to-end runs.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:halt_on_error=1:abort_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
# The one leak suppressed is glibc's own (see the file).
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0:log_path=$reports/lsan"

status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" || status=1
if [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
        echo "== sanitizer report $(basename "$report")"
        cat "$report"
    done
    status=1
fi
exit "$status"
