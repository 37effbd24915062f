#!/bin/sh
# The example-node generator as a sysop meets it: on an empty directory, on
# a directory that holds a node already (capitals or small letters), with
# --force, and asked for help. A refused run must leave every byte as it was.
# Usage: example_node_test.sh <build directory>
set -eu
LC_ALL=C
export LC_ALL

build=$(cd "$1" && pwd)
generator="$build/examples/make_example_node"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-example-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
    printf 'example_node_test: %s\n' "$*" >&2
    exit 1
}

# A node of the sysop's own, in small letters: it must survive a refusal.
own_node() {
    mkdir -p "$1/c/fd/netmail"
    printf 'own setup\r\n' >"$1/c/fd/setup.fd"
    printf 'own log\r\n' >"$1/c/fd/fd.log"
    printf 'own message' >"$1/c/fd/netmail/7.msg"
}

# Every file under a directory with its checksum, to compare before and after.
snapshot() {
    (cd "$1" && find . -type f -exec md5sum {} + | sort -k 2)
}

# case | arguments | prepare | expected status | expected in stdout/stderr
while IFS='|' read -r name args prepare want said; do
    [ -n "$name" ] || continue
    dir="$scratch/$name"
    rm -rf "$dir"
    mkdir -p "$dir"
    case $prepare in
        own) own_node "$dir/node" ;;
        example) "$generator" "$dir/node" >/dev/null ;;
    esac
    before=$(snapshot "$dir")
    status=0
    (cd "$dir" && eval "\"\$generator\" $args") >"$dir.out" 2>"$dir.err" || status=$?
    [ "$status" -eq "$want" ] || { cat "$dir.out" "$dir.err" >&2; fail "$name: status $status, not $want"; }
    grep -qF -- "$said" "$dir.out" "$dir.err" || { cat "$dir.out" "$dir.err" >&2; fail "$name: no '$said'"; }
    case $name in
        refused-*|help|usage)
            [ "$(snapshot "$dir")" = "$before" ] || fail "$name: files changed"
            [ "$(ls -A "$dir")" = "$(printf '%s' "$before" | grep -q node && echo node)" ] || fail "$name: made $(ls -A "$dir")"
            ;;
    esac
done <<'TABLE'
empty|node|none|0|XFERWAT_DRIVE_C='
refused-own|node|own|1|already holds a node: setup.fd fd.log
refused-example|node|example|1|Nothing was written
refused-force-late|node --force|own|2|usage:
forced-own|--force node|own|0|Wrote the example node
help|--help|none|0|--force writes them anew
usage||none|2|usage:
TABLE

# The command the generator prints runs as printed, on the node it wrote.
hint=$(sed -n 's/^  //p' "$scratch/empty.out")
hint=$(printf '%s' "$hint" | sed "s|[^ ]*/xferwat /A\$|$build/xferwat /A|")
status=0
(eval "env -i PATH=/usr/bin:/bin $hint") >"$scratch/run.out" || status=$?
[ "$status" -eq 13 ] || { cat "$scratch/run.out" >&2; fail "the printed command ended with $status, not 13"; }
[ -f "$scratch/empty/node/c/FD/NETMAIL/2.MSG" ] || fail "the printed command wrote no request"

# --force over the sysop's small-letter node: one file of each name, the
# example's bytes, and the sysop's other files left alone.
forced="$scratch/forced-own/node/c/fd"
[ "$(ls "$forced" | sort | paste -sd' ' -)" = "FD.LOG LASTCALL.FD SETUP.FD XFERWAT.PWD netmail" ] ||
    fail "--force left $(ls "$forced")"
cmp -s "$forced/SETUP.FD" "$scratch/empty/node/c/FD/SETUP.FD" || fail "--force wrote another SETUP.FD"
[ "$(cat "$forced/netmail/7.msg")" = "own message" ] || fail "--force touched the netmail"

echo "example_node_test: the generator writes, refuses and forces as told"
