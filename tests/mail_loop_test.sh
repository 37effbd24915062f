#!/bin/sh
# examples/mail-loop.sh with a stand-in for the emulator: each start plays
# one ending of the mailer's batch file, and xferwat must run once for each
# mail session and never otherwise.
# Usage: mail_loop_test.sh <build directory>
set -eu
LC_ALL=C
export LC_ALL
unset TERM NO_COLOR

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-loop-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
    printf 'mail_loop_test: %s\n' "$*" >&2
    exit 1
}

sh -n "$source_dir/examples/mail-loop.sh" || fail "mail-loop.sh does not parse"

# The stand-in emulator: start n writes the n-th word of $ENDINGS as the
# batch file's exit level ("none" writes no file at all) into $LEVEL_AT,
# the level file as the emulator names it, and keeps its arguments, one a
# line, in $STARTS.args.
cat >"$scratch/emulator" <<'STUB'
#!/bin/sh
count=$(($(cat "$STARTS" 2>/dev/null || echo 0) + 1))
echo "$count" >"$STARTS"
printf '%s\n' "$@" >"$STARTS.args"
set -- $ENDINGS
shift $((count - 1))
[ "$1" = none ] || printf '%s\r\n' "$1" >"$XFERWAT_DRIVE_C/$LEVEL_AT"
STUB
chmod +x "$scratch/emulator"

# Runs the loop on a fresh example node; sets status, starts and blocks.
# The node's tree is in capitals, or with "lower" in small letters, as a
# Linux copy of a DOS tree may be; the emulator then writes fd/exitlvl.txt.
run_loop() {
    rm -rf "$scratch/node" "$scratch/starts"
    "$build/examples/make_example_node" "$scratch/node" >/dev/null
    fd_dir=$scratch/node/c/FD
    netmail=$fd_dir/NETMAIL
    level_at=FD/EXITLVL.TXT
    if [ "${3:-}" = lower ]; then
        for name in NETMAIL SETUP.FD LASTCALL.FD FD.LOG XFERWAT.PWD; do
            mv "$fd_dir/$name" "$fd_dir/$(printf '%s' "$name" | tr A-Z a-z)"
        done
        mv "$fd_dir" "$scratch/node/c/fd"
        fd_dir=$scratch/node/c/fd
        netmail=$fd_dir/netmail
        level_at=fd/exitlvl.txt
    fi
    status=0
    env -i PATH="${PATH_FIRST:-}/usr/bin:/bin" LC_ALL=C HOME="$scratch" XFERWAT_DRIVE_C="$scratch/node/c" FD="${2:-C:\\FD}" \
        XFERWAT="$build/xferwat" EMULATOR="${EMULATOR_LINE-\"$scratch/emulator\"}" STARTS="$scratch/starts" \
        ENDINGS="$1" LEVEL_AT="${LEVEL_AT_GIVEN:-$level_at}" ${LEVEL_FILE:+LEVEL_FILE="$LEVEL_FILE"} \
        sh "$source_dir/examples/mail-loop.sh" >"$scratch/out" 2>"$scratch/err" || status=$?
    starts=$(cat "$scratch/starts")
    blocks=0
    log=$(ls "$fd_dir"/[Xx][Ff][Ee][Rr][Ww][Aa][Tt].[Ll][Oo][Gg] 2>/dev/null || true)
    [ -n "$log" ] && blocks=$(grep -c 'XFERWATCH' "$log")
    messages=$(ls "$netmail" | tr '\n' ' ')
}

expect() {
    [ "$status" -eq "$1" ] && [ "$starts" -eq "$2" ] && [ "$blocks" -eq "$3" ] && [ "$messages" = "$4" ] ||
        { cat "$scratch/out" "$scratch/err" >&2
          fail "$5: status $status starts $starts runs $blocks messages '$messages'"; }
}

# One session, then the sysop ends the mailer: one run, one request.
run_loop "100 0"
expect 0 2 1 "2.MSG " "a session, then level 0"
[ "$(cat "$scratch/err")" = "mail-loop: mail session ended with level 100
after-call: file received incomplete, request written
mail-loop: the mailer was ended" ] || fail "a session, then level 0: said $(cat "$scratch/err")"

# Two sessions: a run after each, and the second reports the same log again,
# which is why the batch file leaves only after a real session.
run_loop "100 101 0"
expect 0 3 2 "2.MSG 3.MSG " "two sessions"

# The mailer ended at once: xferwat never runs.
run_loop "0"
expect 0 1 0 "" "level 0 at once"

# The emulator closed from outside: no level, no run, status 1.
run_loop "none"
expect 1 1 0 "" "no level file"
grep -q 'without an exit level of the mailer in .*/c/FD/EXITLVL.TXT: a mount that failed (check XFERWAT_DRIVE_C), a batch file C:\\FD\\MAILER.BAT that did not run' "$scratch/err" ||
    fail "no level file: said $(cat "$scratch/err")"

# The batch file writes its level elsewhere, and LEVEL_FILE says where.
LEVEL_FILE="$scratch/node/c/LEVEL.TXT" LEVEL_AT_GIVEN=LEVEL.TXT
run_loop "100 0"
expect 0 2 1 "2.MSG " "a level file of LEVEL_FILE"
unset LEVEL_FILE LEVEL_AT_GIVEN

# DOSBox itself, a stand-in that keeps its arguments: every drive mounted
# with its path quoted, so a blank in it reaches mount whole, then the
# drive of FD and the batch file with CALL.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/dosbox" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >"$STARTS.args"
echo 1 >"$STARTS"
printf '0\r\n' >"$XFERWAT_DRIVE_C/$LEVEL_AT"
STUB
chmod +x "$scratch/bin/dosbox"
PATH_FIRST="$scratch/bin:" EMULATOR_LINE=''
run_loop "0"
expect 0 1 0 "" "DOSBox's command line"
[ "$(cat "$scratch/starts.args")" = "-c
mount c \"$scratch/node/c\"
-c
C:
-c
CALL C:\\FD\\MAILER.BAT
-c
exit" ] || fail "DOSBox got: $(cat "$scratch/starts.args")"
unset PATH_FIRST EMULATOR_LINE

# after-call.sh needs the sysop (SETUP.FD not found): the loop stops. The
# batch file writes its level where it always does, which FD no longer names.
LEVEL_FILE="$scratch/node/c/FD/EXITLVL.TXT"
run_loop "100 0" 'C:\NOWHERE'
unset LEVEL_FILE
expect 1 1 0 "" "after-call.sh fails"
grep -q 'not started again' "$scratch/err" || fail "after-call.sh fails: said $(cat "$scratch/err")"

# A tree in small letters, and the emulator's command with arguments as a
# sysop writes it: quoted words arrive whole and without their quotes.
EMULATOR_LINE="\"$scratch/emulator\" -E 'C:\\FD\\MAILER.BAT' \"two words\""
run_loop "100 101 0" 'C:\FD' lower
expect 0 3 2 "2.MSG 3.MSG " "a tree in small letters"
[ "$(cat "$scratch/starts.args")" = '-E
C:\FD\MAILER.BAT
two words' ] || fail "the emulator got: $(cat "$scratch/starts.args")"
[ ! -e "$fd_dir/exitlvl.txt" ] || [ "$(tr -d '\r\n' <"$fd_dir/exitlvl.txt")" = 0 ] ||
    fail "an old level file was left: $(ls "$fd_dir")"
[ ! -e "$fd_dir/EXITLVL.TXT" ] || fail "the loop looked for EXITLVL.TXT in capitals"
unset EMULATOR_LINE

echo "mail_loop_test: the loop runs xferwat once per session"
