#!/bin/sh
# The manual page's DOSBox commands, run headless: DOSBox mounts the node's
# drive C:, runs the mailer's batch file with CALL, leaves, and hands back
# to the script, which runs xferwat only when the batch file wrote its
# EXITLVL.TXT, that is, only when the mailer ran. A mistyped mount path
# leaves DOSBox ending with 0 all the same: then xferwat must not run.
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

# DOSBox keeps its settings below HOME: give it a scratch one whose name
# holds a blank, and the node at ~/dos, as the manual page has it.
HOME="$scratch/the home"
export HOME
mkdir -p "$HOME"
"$build/examples/make_example_node" "$scratch/made" >/dev/null
mv "$scratch/made/c" "$HOME/dos"
drive="$HOME/dos"
mkdir -p "$scratch/bin"
ln -s "$build/xferwat" "$scratch/bin/xferwat"
PATH="$scratch/bin:$PATH"
export PATH

# A stand-in for the mailer's batch file: it proves that it ran, and leaves
# the exit level of the "mailer" (here 100) where the script looks for it.
printf '@ECHO OFF\r\nECHO RAN> C:\\FD\\RAN.TXT\r\nECHO 100> C:\\FD\\EXITLVL.TXT\r\n' >"$drive/FD/MAILER.BAT"

# The manual page's commands; $1 is the directory to mount.
session() {
    status=0
    # shellcheck disable=SC2016
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 sh -c '
        rm -f "$HOME/dos/FD/EXITLVL.TXT"
        dosbox -c "mount c \"$1\"" -c "c:" -c "CALL FD\MAILER.BAT" -c exit >"$2/dosbox.out" 2>&1
        echo "dosbox $?" >"$2/dosbox.status"
        [ -f "$HOME/dos/FD/EXITLVL.TXT" ] &&
          XFERWAT_DRIVE_C="$HOME/dos" FD="C:\FD" xferwat /A
        true' sh "$1" "$scratch" >"$scratch/console" 2>&1 || status=$?
    [ "$status" -ne 124 ] || fail "the session did not end within 60 seconds"
    [ "$status" -eq 0 ] || { cat "$scratch/dosbox.out" "$scratch/console" >&2; fail "the commands ended with $status"; }
    [ "$(cat "$scratch/dosbox.status")" = "dosbox 0" ] || fail "$(cat "$scratch/dosbox.status")"
}

# A mistyped mount path: DOSBox still ends with 0, the mailer never ran, and
# so xferwat does not run either.
session "$HOME/dso"
[ ! -f "$drive/FD/RAN.TXT" ] || fail "the batch file ran on a mistyped mount"
[ -z "$(ls "$drive/FD/NETMAIL")" ] || fail "xferwat ran although the mailer did not: $(ls "$drive/FD/NETMAIL")"
[ ! -s "$scratch/console" ] || { cat "$scratch/console" >&2; fail "xferwat ran although the mailer did not"; }

# The mount as it should be: the batch file runs, and xferwat after it.
session "$drive"
[ -f "$drive/FD/RAN.TXT" ] || { cat "$scratch/dosbox.out" >&2; fail "the batch file did not run"; }
[ "$(tr -d '\r ' <"$drive/FD/EXITLVL.TXT")" = 100 ] || fail "EXITLVL.TXT holds $(cat "$drive/FD/EXITLVL.TXT")"
tail -n 1 "$scratch/console" | grep -q 'Request-Message for NODELIST.Z51' || { cat "$scratch/console" >&2; fail "xferwat wrote no request"; }
[ "$(ls "$drive/FD/NETMAIL")" = 2.MSG ] || fail "netmail holds: $(ls "$drive/FD/NETMAIL")"

# mail-loop.sh itself under DOSBox, on nodes below a path with a blank: the
# node of C:\FD, and one whose system directory is D:\FIDO, found through
# XFERWAT_DRIVE_D and FD alone. The batch file plays one session, then the
# sysop ending the mailer.
mailer_bat() {
    printf '%s\r\n' '@ECHO OFF' "IF EXIST $1\\RAN.TXT GOTO ENDED" "ECHO RAN> $1\\RAN.TXT" \
        "ECHO 100> $1\\EXITLVL.TXT" 'GOTO END' ':ENDED' "ECHO 0> $1\\EXITLVL.TXT" ':END' >"$2"
}
loop() {
    status=0
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XFERWAT="$build/xferwat" timeout 120 \
        sh "$(dirname "$0")/../examples/mail-loop.sh" >"$scratch/loop.out" 2>"$scratch/loop.err" || status=$?
    [ "$status" -eq 0 ] || { cat "$scratch/loop.out" "$scratch/loop.err" >&2; fail "$1: mail-loop.sh ended with $status"; }
    grep -qx 'mail-loop: mail session ended with level 100' "$scratch/loop.err" &&
        grep -qx 'mail-loop: the mailer was ended' "$scratch/loop.err" ||
        { cat "$scratch/loop.err" >&2; fail "$1: mail-loop.sh said otherwise"; }
}
rm -rf "$drive"
"$build/examples/make_example_node" "$scratch/made2" >/dev/null
mv "$scratch/made2/c" "$drive"
mailer_bat 'C:\FD' "$drive/FD/MAILER.BAT"
(unset XFERWAT_DRIVE_C FD; loop "the node of C:\\FD")
[ "$(ls "$drive/FD/NETMAIL")" = 2.MSG ] || fail "mail-loop.sh on C:\\FD left: $(ls "$drive/FD/NETMAIL")"

outside="$scratch/a node"
"$build/examples/make_example_node" --system 'D:\FIDO' "$outside" >/dev/null
mailer_bat 'D:\FIDO' "$outside/d/FIDO/MAILER.BAT"
(XFERWAT_DRIVE_C="$outside/c" XFERWAT_DRIVE_D="$outside/d" FD='D:\FIDO'
 export XFERWAT_DRIVE_C XFERWAT_DRIVE_D FD
 loop "the node of D:\\FIDO")
[ "$(ls "$outside/d/FIDO/NETMAIL")" = 2.MSG ] || fail "mail-loop.sh on D:\\FIDO left: $(ls "$outside/d/FIDO/NETMAIL")"

echo "dosbox_test: xferwat ran after DOSBox ran the batch file, and not after a mount that failed"
