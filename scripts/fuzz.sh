#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each for a given time,
# then prints per target the executions and any crash. Exits non-zero when a
# target does not build or finds a fault.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
jobs=${XFERWAT_JOBS:-$(nproc)}
# Every fuzz/<name>_fuzz.cpp is a target, as fuzz/CMakeLists.txt builds them.
targets=()
for source in fuzz/*_fuzz.cpp; do
    name=${source#fuzz/}
    targets+=("${name%_fuzz.cpp}")
done

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DXFERWAT_FUZZ=ON -DXFERWAT_TESTS=OFF >/dev/null ||
    { echo "fuzz: cmake failed"; exit 1; }
cmake --build "$build" --target fuzz_seeds -j"$jobs" >/dev/null ||
    { echo "fuzz: the seeds cannot be built"; exit 1; }

# The files the readers open live here, in memory where the machine allows.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=/tmp
scratch=$(mktemp -d "$shm/xferwat-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XFERWAT_FUZZ_SCRATCH="$scratch"

out="$build/fuzz"
mkdir -p "$out/logs" "$out/crashes"
passed=0
failed=0
for target in "${targets[@]}"; do
    log="$out/logs/$target.log"
    if ! cmake --build "$build" --target "fuzz_$target" -j"$jobs" >"$log" 2>&1; then
        echo "$target: does not build"
        tail -n 20 "$log"
        failed=$((failed + 1))
        continue
    fi
    # The corpus grows from run to run; remove $out/corpus to start from the seeds.
    mkdir -p "$out/corpus/$target"
    "$out/fuzz_$target" "$out/corpus/$target" "$out/seeds/$target" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$out/crashes/$target-" >"$log" 2>&1
    status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        printf '%-10s %10s executions in %s s, nothing found\n' "$target" "${executions:-?}" "${took:-$seconds}"
        passed=$((passed + 1))
    else
        printf '%-10s CRASH (exit %s) after %s executions; log %s\n' "$target" "$status" "${executions:-?}" "$log"
        grep -E '^fuzz: |ERROR: |SUMMARY: |Test unit written' "$log" | head -n 10
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
