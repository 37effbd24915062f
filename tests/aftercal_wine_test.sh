#!/bin/sh
# examples/AFTERCAL.BAT under Wine's cmd against xferwat.exe: one example
# node for each errorlevel a node's files can give, each one must reach its
# own branch of the batch file.
# Usage: aftercal_wine_test.sh <Linux build directory> <Windows build directory>
set -eu
LC_ALL=C
export LC_ALL
unset TERM NO_COLOR

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
build_win=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-aftercal-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
    printf 'aftercal_wine_test: %s\n' "$*" >&2
    exit 1
}

# A host path as Wine shows it: Z: is the root of the host.
winepath() {
    printf 'Z:%s' "$1" | tr / '\\'
}

log_line() {
    printf '20 Dec 10:00:00 FD   %s\r\n' "$1"
}

# A fresh example node (a file received incomplete) in $scratch/node.
fresh_node() {
    rm -rf "$scratch/node"
    "$build/examples/make_example_node" "$scratch/node" >/dev/null
    fd="$scratch/node/c/FD"
}

# A mailer log whose call ends with the given transfer line.
call_ending_with() {
    { log_line 'Calling 2:246/1 (Remote Node)'
      log_line 'Connect 33600/ARQ/V34'
      log_line "$1"
      log_line 'Mail transfer completed'; } >"$fd/FD.LOG"
}

# Runs AFTERCAL.BAT on the node; the line it says must be the expected one,
# and its errorlevel 0 for nothing to do or a repair written, else 1.
# libfaketime is preloaded straight, not through the faketime wrapper, whose
# semaphore named after its process id fails where a killed one left it.
expect_branch() {
    what=$1
    level=0
    (cd "$scratch" && WINEPATH="$(winepath "$build_win")" XFERWAT_DRIVE_C="$(winepath "$scratch/node/c")" \
        FD='C:\FD' LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' FAKETIME='2026-12-20 10:00:00' wine cmd /c "$(winepath "$source_dir/examples/AFTERCAL.BAT")" \
        </dev/null >"$scratch/out" 2>"$scratch/err") || level=$?
    said=$(tr -d '\r' <"$scratch/out" | grep '^AFTERCAL' || true)
    [ "$said" = "$2" ] || { cat "$scratch/err" >&2; fail "$what: said '$said', not '$2'"; }
    [ "$level" -eq "$3" ] || fail "$what: AFTERCAL.BAT ended with errorlevel $level, not $3"
}

fresh_node
call_ending_with 'Rcvd A.ZIP'
expect_branch "a call without a broken transfer" "" 0
[ -z "$(ls "$fd/NETMAIL")" ] || fail "a call without a broken transfer wrote netmail"

fresh_node
expect_branch "a file received incomplete" "AFTERCAL: file received incomplete, request written" 0
[ "$(ls "$fd/NETMAIL")" = "2.MSG" ] || fail "no request: $(ls "$fd/NETMAIL")"

fresh_node
call_ending_with 'Sent FILE.ZIP incomplete'
expect_branch "a file sent incomplete" "AFTERCAL: file sent incomplete, send written" 0

fresh_node
call_ending_with 'Rcvd 0000FFFF.MO0 incomplete'
expect_branch "a mail packet incomplete" "AFTERCAL: mail packet incomplete, poll written" 0
ls "$fd" | grep -q '^XW.*\.NOT$' || fail "a mail packet incomplete set no semaphore"

fresh_node
rm "$fd/FD.LOG"
expect_branch "no mailer log" "AFTERCAL: no mailer log, or a file is missing" 1

fresh_node
rm -r "$fd/NETMAIL"
expect_branch "no netmail directory" "AFTERCAL: netmail not written, or access denied" 1

fresh_node
printf 'old' >"$fd/NETMAIL/65535.MSG"
expect_branch "no message number left" "AFTERCAL: netmail not written, or too many open files" 1

fresh_node
rm "$fd/LASTCALL.FD"
expect_branch "no last-call file" "AFTERCAL: no last-call file" 1

fresh_node
printf 'X' | dd of="$fd/SETUP.FD" bs=1 conv=notrunc status=none
expect_branch "a corrupted SETUP.FD" "AFTERCAL: SETUP.FD is corrupted" 1

fresh_node
rm "$fd/SETUP.FD"
expect_branch "no SETUP.FD" "AFTERCAL: SETUP.FD not found in C:\\FD" 1

fresh_node
truncate -s 223 "$fd/LASTCALL.FD"
expect_branch "a short LASTCALL.FD" "AFTERCAL: SETUP.FD or LASTCALL.FD is cut short" 1

# Another program holds the activity log without sharing it: it cannot be
# opened, runtime error 105.
fresh_node
: >"$fd/XFERWAT.LOG"
# It holds the file until its standard input, a FIFO kept open here, ends.
: >"$scratch/held"
mkfifo "$scratch/hold_input"
wine "$build_win/hold_file.exe" "$(winepath "$fd/XFERWAT.LOG")" <"$scratch/hold_input" >"$scratch/held" 2>&1 &
holder=$!
exec 3>"$scratch/hold_input"
tries=0
until grep -q held "$scratch/held"; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || { exec 3>&-; fail "hold_file.exe never held the activity log"; }
    sleep 0.1
done
expect_branch "the activity log held" "AFTERCAL: the activity log XFERWAT.LOG cannot be written" 1
exec 3>&-
wait "$holder"


# README.txt as written, on Wine's own drive C:: the ZIP unzipped into
# C:\XFERWAT, the node's files in C:\FD, and the commands the README has
# one types (each indented by five spaces), in its order, as a batch file
# with no drive variable and nothing on the PATH but what it sets.
zip=$(ls "$build_win"/xferwat-*-win64.zip | head -n 1)
[ -f "$zip" ] || fail "no ZIP in $build_win"
c_drive=${WINEPREFIX:?the Wine prefix}/drive_c
[ -d "$c_drive" ] || fail "no drive C: in $WINEPREFIX"
rm -rf "$c_drive/XFERWAT" "$c_drive/FD" "$c_drive/TRY.BAT"
trap 'rm -rf "$scratch" "$c_drive/XFERWAT" "$c_drive/FD" "$c_drive/TRY.BAT"' EXIT INT TERM
unzip -q "$zip" -d "$c_drive/XFERWAT"
"$build/examples/make_example_node" "$scratch/windows" >/dev/null
mv "$scratch/windows/c/FD" "$c_drive/FD"
tr -d '\r' <"$c_drive/XFERWAT/README.txt" | sed -n 's/^     \([^ ]\)/\1/p' >"$scratch/typed"
grep -q '^SET PATH=' "$scratch/typed" && grep -q '^CALL AFTERCAL.BAT' "$scratch/typed" ||
    fail "README.txt gives these commands: $(cat "$scratch/typed")"
{ cat "$scratch/typed"; echo 'ECHO TRY: errorlevel %ERRORLEVEL%'; } | sed 's/$/\r/' >"$c_drive/TRY.BAT"
(cd "$scratch" && env -u XFERWAT_DRIVE_C -u FD -u WINEPATH wine cmd /c 'C:\TRY.BAT' </dev/null >"$scratch/out" 2>"$scratch/err") ||
    { cat "$scratch/out" "$scratch/err" >&2; fail "the README's commands failed"; }
tr -d '\r' <"$scratch/out" >"$scratch/said"
for line in 'verdict              an outbound call received part of a file: request it again' \
    'AFTERCAL: file received incomplete, request written' \
    'Node                       Rcvd  Sent  Mail  Poll   Req  Send  Last broken       Files most often broken' \
    'TRY: errorlevel 0'; do
    grep -qxF "$line" "$scratch/said" || { cat "$scratch/said" "$scratch/err" >&2; fail "README.txt's commands did not say: $line"; }
done
! grep -qx 'xferwat needs the sysop' "$scratch/said" || { cat "$scratch/said" >&2; fail "README.txt's commands need the sysop"; }
[ "$(ls "$c_drive/FD/NETMAIL")" = 2.MSG ] || fail "README.txt's commands left: $(ls "$c_drive/FD/NETMAIL")"
# The run README.txt pictures is the one its commands gave, line for line.
tr -d '\r' <"$c_drive/XFERWAT/README.txt" | sed -n '/below its banner:$/,/^and ends with errorlevel/p' |
    sed '1d;$d' | sed 's/^  //' | sed '/./,$!d' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$scratch/pictured"
[ "$(wc -l <"$scratch/pictured")" -ge 10 ] || fail "README.txt pictures no run: $(cat "$scratch/pictured")"
awk 'NR == FNR { want[n++] = $0; next }
     { got[m++] = $0 }
     END { for (i = 0; i + n <= m; i++) { for (j = 0; j < n && got[i + j] == want[j]; j++) {} if (j == n) exit 0 } exit 1 }' \
    "$scratch/pictured" "$scratch/said" || { cat "$scratch/said" >&2; fail "the run is not the one README.txt pictures"; }

# The generator of the ZIP, as README.txt's one run has it tried: the
# command it gives, then the commands the generator prints, in one console.
rm -rf "$c_drive/XW-TRY"
trap 'rm -rf "$scratch" "$c_drive/XFERWAT" "$c_drive/FD" "$c_drive/TRY.BAT" "$c_drive/XW-TRY"' EXIT INT TERM
generate=$(tr -d '\r' <"$c_drive/XFERWAT/README.txt" | sed -n 's/^    \(xferwat-example-node .*\)/\1/p')
[ -n "$generate" ] || fail "README.txt gives no command of the generator"
printf '%s\r\n' '@ECHO OFF' 'SET PATH=%PATH%;C:\XFERWAT' "$generate" >"$c_drive/TRY.BAT"
(cd "$scratch" && env -u XFERWAT_DRIVE_C -u FD -u WINEPATH wine cmd /c 'C:\TRY.BAT' </dev/null >"$scratch/generated" 2>&1) ||
    { cat "$scratch/generated" >&2; fail "the generator of the ZIP failed"; }
tr -d '\r' <"$scratch/generated" | sed -n 's/^  //p' >"$scratch/printed"
grep -qxF 'SET XFERWAT_DRIVE_C=C:\XW-TRY\c' "$scratch/printed" && grep -qxF 'SET FD=C:\FD' "$scratch/printed" ||
    { cat "$scratch/generated" >&2; fail "the generator printed: $(cat "$scratch/printed")"; }
{ echo '@ECHO OFF'; echo 'SET PATH=%PATH%;C:\XFERWAT'; cat "$scratch/printed"; echo 'ECHO TRY: errorlevel %ERRORLEVEL%'; } | sed 's/$/\r/' >"$c_drive/TRY.BAT"
# The batch file ends with the run's errorlevel, 13.
(cd "$scratch" && env -u XFERWAT_DRIVE_C -u FD -u WINEPATH wine cmd /c 'C:\TRY.BAT' </dev/null >"$scratch/out" 2>"$scratch/err") || true
tr -d '\r' <"$scratch/out" >"$scratch/said"
grep -qxF 'TRY: errorlevel 13' "$scratch/said" || { cat "$scratch/said" "$scratch/err" >&2; fail "the generator's node did not end with 13"; }
awk 'NR == FNR { want[n++] = $0; next }
     { got[m++] = $0 }
     END { for (i = 0; i + n <= m; i++) { for (j = 0; j < n && got[i + j] == want[j]; j++) {} if (j == n) exit 0 } exit 1 }' \
    "$scratch/pictured" "$scratch/said" || { cat "$scratch/said" >&2; fail "the generator's node did not give README.txt's run"; }
[ "$(ls "$c_drive/XW-TRY/c/FD/NETMAIL")" = 2.MSG ] || fail "the generator's node holds: $(ls "$c_drive/XW-TRY/c/FD/NETMAIL")"

echo "aftercal_wine_test: every branch as expected, and README.txt works as written"
