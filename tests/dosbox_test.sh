#!/bin/sh
# The README's DOSBox command, run headless: DOSBox mounts the node's drive
# C:, runs the mailer's batch file with CALL, leaves, and hands back to the
# script, which then runs xferwat on the same files.
# Usage: dosbox_test.sh <build directory>
set -eu
LC_ALL=C
export LC_ALL
unset TERM NO_COLOR

command -v dosbox >/dev/null 2>&1 || { echo "dosbox_test: no dosbox, skipped"; exit 77; }
command -v timeout >/dev/null 2>&1 || { echo "dosbox_test: no timeout, skipped"; exit 77; }

build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-dosbox-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
    printf 'dosbox_test: %s\n' "$*" >&2
    exit 1
}

# DOSBox keeps its settings below HOME: give it a scratch one.
HOME="$scratch/home"
export HOME
mkdir -p "$HOME"
"$build/examples/make_example_node" "$HOME" >/dev/null
drive="$HOME/c"

# A stand-in for the mailer's batch file: it proves that it ran, and leaves
# the exit level of the "mailer" (here 3) where the Linux script reads it.
printf '@ECHO OFF\r\nECHO RAN> C:\\FD\\RAN.TXT\r\nECHO 3> C:\\FD\\LEVEL.TXT\r\n' >"$drive/FD/FD.BAT"

# The command as the README gives it, with the mount pointing at the node.
status=0
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 \
    dosbox -c "mount c $drive" -c 'c:' -c 'CALL FD\FD.BAT' -c exit \
    >"$scratch/dosbox.out" 2>&1 || status=$?
[ "$status" -ne 124 ] || fail "dosbox did not return within 30 seconds"
[ "$status" -eq 0 ] || { cat "$scratch/dosbox.out" >&2; fail "dosbox ended with $status"; }
[ -f "$drive/FD/RAN.TXT" ] || { cat "$scratch/dosbox.out" >&2; fail "the batch file did not run"; }
[ "$(tr -d '\r ' <"$drive/FD/LEVEL.TXT")" = 3 ] || fail "LEVEL.TXT holds $(cat "$drive/FD/LEVEL.TXT")"

# Back in the script: xferwat on the files DOSBox showed as drive C:.
status=0
XFERWAT_DRIVE_C="$drive" FD='C:\FD' "$build/xferwat" /A >"$scratch/console" 2>&1 || status=$?
[ "$status" -eq 13 ] || { cat "$scratch/console" >&2; fail "xferwat ended with $status, not 13"; }
[ -f "$drive/FD/NETMAIL/2.MSG" ] || fail "no netmail message written"

echo "dosbox_test: DOSBox ran the batch file, returned, and xferwat ran after it"
