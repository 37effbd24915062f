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
refused-address|--address 2:246 node|none|2|--address 2:246 is no address
refused-zero-zone|--remote 0:246/1 node|none|2|--remote 0:246/1 is no address
refused-system|--system FIDO node|none|2|--system FIDO is no DOS path with a drive
refused-log|--log 'D:\\' node|none|2|--log D:\\ is no DOS path
refused-long|--netmail "C:\\$(printf '%070d' 0)" node|none|2|longer than SETUP.FD's field of 70 characters
refused-value|node --log|none|2|usage:
TABLE

# The command the generator prints runs as printed, on the node it wrote.
hint=$(sed -n 's/^  //p' "$scratch/empty.out")
hint=$(printf '%s' "$hint" | sed "s|[^ ]*/xferwat /A\$|$build/xferwat /A|")
status=0
(eval "env -i PATH=/usr/bin:/bin $hint") >"$scratch/run.out" || status=$?
[ "$status" -eq 13 ] || { cat "$scratch/run.out" >&2; fail "the printed command ended with $status, not 13"; }
[ -f "$scratch/empty/node/c/FD/NETMAIL/2.MSG" ] || fail "the printed command wrote no request"

# A node of the sysop's own layout: its own addresses, and its paths on
# three drives, each a folder below the directory. The printed command runs
# as printed, and the run reads each field where the options put it.
own="$scratch/layout"
"$generator" --address 1:105/42.3 --remote=2:240/5 --system 'D:\FIDO' --netmail 'C:\MAIL\NET' \
    --log 'e:/logs/fd.log' "$own" >"$own.out" || fail "the generator refused a layout of its options"
hint=$(sed -n 's/^  //p' "$own.out" | sed "s|[^ ]*/xferwat /A\$|$build/xferwat /A|")
case $hint in
    "XFERWAT_DRIVE_C='$own/c' XFERWAT_DRIVE_D='$own/d' XFERWAT_DRIVE_E='$own/e' FD='D:\FIDO' "*) ;;
    *) fail "the command printed for three drives: $hint" ;;
esac
status=0
(eval "env -i PATH=/usr/bin:/bin $hint") >"$own.run" || status=$?
[ "$status" -eq 13 ] || { cat "$own.run" >&2; fail "the layout's run ended with $status, not 13"; }
grep -aqxF 'Checking: E:\LOGS\FD.LOG' "$own.run" || fail "the run did not read the log of --log"
grep -aqxF '2:240/5.0' "$own.run" || fail "the run did not meet the node of --remote"
[ -f "$own/d/FIDO/SETUP.FD" ] && [ -f "$own/d/FIDO/XFERWAT.PWD" ] || fail "no SETUP.FD in the folder of D:"
message="$own/c/MAIL/NET/2.MSG"
[ -f "$message" ] || fail "no request in the netmail directory of --netmail: $(find "$own" -type f)"
tr '\001' '\n' <"$message" | grep -q '^INTL 2:240/5 1:105/42' || fail "the request's INTL line is not the two nodes'"
tr '\001' '\n' <"$message" | grep -q '^FMPT 3' || fail "the request comes not from point 3"
tr '\000' '\n' <"$message" | grep -q '^NODELIST.Z51 !SECRET$' || fail "the request carries not the remote's password"

# --force over the sysop's small-letter node: one file of each name, the
# example's bytes, and the sysop's other files left alone.
forced="$scratch/forced-own/node/c/fd"
[ "$(ls "$forced" | sort | paste -sd' ' -)" = "FD.LOG LASTCALL.FD SETUP.FD XFERWAT.PWD netmail" ] ||
    fail "--force left $(ls "$forced")"
cmp -s "$forced/SETUP.FD" "$scratch/empty/node/c/FD/SETUP.FD" || fail "--force wrote another SETUP.FD"
[ "$(cat "$forced/netmail/7.msg")" = "own message" ] || fail "--force touched the netmail"

echo "example_node_test: the generator writes, refuses and forces as told"
