#!/usr/bin/env bash
# Writes cmake/startup_order.txt: the functions that a typical run calls, the
# C library's among them, which the static link (lld's symbol ordering) puts
# side by side, so that a run touches few pages of the program's text. Runs
# the plain build (BUILD_DIR, default build-bench) under callgrind on the
# example node, with and without /A, under C.UTF-8. Needs valgrind and nm.
# A name the program no longer has is passed over by the link; run this
# again when the run's path through the code has changed much.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target xferwat make_example_node -j"${XFERWAT_JOBS:-4}" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
"$build/examples/make_example_node" "$scratch/node" >/dev/null
for args in "" "/A"; do
  rm -rf "$scratch/node/c/FD/NETMAIL" && mkdir "$scratch/node/c/FD/NETMAIL"
  # shellcheck disable=SC2086 # no /A is no argument
  XFERWAT_DRIVE_C="$scratch/node/c" FD='C:\FD' LANG=C.UTF-8 \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$scratch/calls${args//\//}.out" \
    "$build/xferwat" $args >/dev/null 2>&1 || true
done
nm "$build/xferwat" >"$scratch/mangled"
nm -C "$build/xferwat" >"$scratch/demangled"
python3 - "$scratch" "$root/cmake/startup_order.txt" <<'EOF'
import glob, re, sys
scratch, out = sys.argv[1], sys.argv[2]
kinds = set("tTwW")
def symbols(path):
    rows = []
    for line in open(path):
        parts = line.rstrip("\n").split(" ", 2)
        if len(parts) == 3 and parts[1] in kinds:
            rows.append(parts[2])
    return rows
mangled = symbols(scratch + "/mangled")
named = dict(zip(symbols(scratch + "/demangled"), mangled))
have = set(mangled)
called = set()
for path in glob.glob(scratch + "/calls*.out"):
    for line in open(path):
        m = re.match(r"c?fn=\(\d+\) (.+)", line)
        if m:
            called.add(re.sub(r"'\d+$", "", m.group(1)))
order = sorted({name if name in have else named[name] for name in called if name in have or name in named})
with open(out, "w") as f:
    f.write("".join(name + "\n" for name in order))
print(f"{len(order)} functions written to {out}")
EOF
