#!/bin/sh
# mail-loop.sh: keeps the FD mailer running under a DOS emulator, and runs
# xferwat (through after-call.sh) once after every mail session.
#
#   mail-loop.sh [CRASH] [IMM] [KILL]     words go on to after-call.sh
#
# The loop:
#   1. The emulator runs the mailer's batch file, MAILER.BAT below.
#   2. The batch file runs the mailer. When the mailer ends after a mail
#      session, the batch file writes the mailer's exit level to
#      C:\FD\EXITLVL.TXT and leaves the emulator; for other levels it acts
#      itself and starts the mailer again, without leaving.
#   3. Back on Linux, this script reads the level. Level 0 means the sysop
#      ended the mailer: the loop ends with 0, and xferwat does not run.
#      Any other level means a mail session took place: after-call.sh runs
#      xferwat /A and says by its exit status whether all is well.
#   4. After-call.sh ended with 0 (nothing to do, or the repair request is
#      in the netmail directory, where the mailer finds it on its next
#      scan): the emulator starts again. It ended with 1: something needs
#      the sysop, and the loop ends with 1.
#
# Why only after a mail session: xferwat's verdict comes from the newest
# "Mail transfer completed" line of the mailer's log and the line before
# it. After a call that never got as far as a transfer (no connect, a busy
# line), or when it runs twice on the same log, that newest line is still
# the one of the earlier session: xferwat reports that session again, and
# in auto mode writes a second request for the same file. So run it exactly
# once per session, which the level file of the batch file makes sure of.
#
# The batch file, C:\FD\MAILER.BAT in the DOS tree (CR LF line ends). The
# levels are examples: use those your mailer's setup gives on leaving after
# a mail session (here 100 and up), and your own for other events.
#
#   @ECHO OFF
#   :AGAIN
#   C:
#   CD \FD
#   FD
#   IF ERRORLEVEL 100 GOTO SESSION
#   IF ERRORLEVEL 1 GOTO EVENT
#   ECHO 0> C:\FD\EXITLVL.TXT
#   GOTO END
#   :EVENT
#   REM A level of another event: run its program here, then the mailer.
#   GOTO AGAIN
#   :SESSION
#   IF ERRORLEVEL 101 GOTO L101
#   ECHO 100> C:\FD\EXITLVL.TXT
#   GOTO END
#   :L101
#   ECHO 101> C:\FD\EXITLVL.TXT
#   :END
#
# DOS batch files have no variable that holds the level, so each level
# written is a line of its own, tested from the highest down.
#
# The settings, each taken from the environment when it is set there:
#   XFERWAT_DRIVE_C  the Linux directory of drive C: ($HOME/dos when unset);
#                    XFERWAT_DRIVE_D and so on for other drives. DOSBox
#                    mounts each drive that has its variable, quoted, so a
#                    directory whose name holds a blank works.
#   FD               the mailer's system directory as a DOS path (C:\FD);
#                    DOSBox starts on its drive.
#   MAILER_BAT       the mailer's batch file as a DOS path ($FD\MAILER.BAT).
#   LEVEL_FILE       the Linux path of the file the batch file writes its
#                    level to; by default $FD\EXITLVL.TXT on the drive of
#                    FD, found in whatever case the emulator wrote it. Give
#                    it when your batch file writes the level elsewhere.
#   EMULATOR         another command line to run instead of DOSBox.
#   AFTER_CALL       the after-call.sh to run (the one beside this script).
# A node outside C:\FD, for instance D:\FIDO on /srv/fido/d:
#   XFERWAT_DRIVE_D=/srv/fido/d FD='D:\FIDO' mail-loop.sh CRASH
# with the batch file writing D:\FIDO\EXITLVL.TXT.

: "${XFERWAT_DRIVE_C:=$HOME/dos}"
: "${FD:=C:\\FD}"
export XFERWAT_DRIVE_C FD
: "${MAILER_BAT:=${FD%\\}\\MAILER.BAT}"
# after-call.sh is installed beside this script.
: "${AFTER_CALL:=$(dirname "$0")/after-call.sh}"

# The drive of FD (C: when it names none), and the path below it.
case $FD in
    [A-Za-z]:*) fd_drive=$(printf '%s' "$FD" | cut -c1 | tr a-z A-Z); fd_path=${FD#??} ;;
    *) fd_drive=C; fd_path=$FD ;;
esac

say() {
    printf 'mail-loop: %s\n' "$*" >&2
}

# The Linux path of a DOS name below a directory, each part found without
# regard to case as DOS finds it (FD\EXITLVL.TXT is fd/exitlvl.txt on a tree
# in small letters); a part not found is given as written.
find_dos() {
    found=$1
    shift
    for part in "$@"; do
        match=
        if [ -e "$found/$part" ]; then
            match=$found/$part
        else
            for entry in "$found"/* "$found"/.[!.]*; do
                name=${entry##*/}
                if [ -e "$entry" ] && [ "$(printf '%s' "$name" | tr a-z A-Z)" = "$(printf '%s' "$part" | tr a-z A-Z)" ]; then
                    match=$entry
                    break
                fi
            done
        fi
        found=${match:-$found/$part}
    done
    printf '%s\n' "$found"
}

# The Linux directory of a drive letter, empty when it has no variable.
drive_dir() {
    eval "printf '%s' \"\${XFERWAT_DRIVE_$1:-}\""
}

# The file the batch file writes, as Linux sees it ($FD\EXITLVL.TXT); the
# emulator may write it in either case, so it is looked for after each run.
level_file() {
    if [ -n "${LEVEL_FILE:-}" ]; then
        printf '%s\n' "$LEVEL_FILE"
    else
        # shellcheck disable=SC2046
        find_dos "$(drive_dir "$fd_drive")" $(printf '%s' "$fd_path" | tr '\\' ' ') EXITLVL.TXT
    fi
}

# DOSBox: every drive that has its variable mounted, the path in quotes,
# then the drive of FD, the batch file with CALL, and exit.
run_dosbox() {
    set --
    for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
        dir=$(drive_dir "$letter")
        [ -n "$dir" ] || continue
        case $dir in
            *'"'*) say "XFERWAT_DRIVE_$letter holds a double quote, which DOSBox's mount cannot take: $dir"; exit 1 ;;
        esac
        set -- "$@" -c "mount $(printf '%s' "$letter" | tr A-Z a-z) \"$dir\""
    done
    dosbox "$@" -c "$fd_drive:" -c "CALL $MAILER_BAT" -c exit
}

# The emulator, started so that it ends when the batch file does (CALL, then
# exit: see "Under DOSBox" in the manual page xferwat(1)). EMULATOR names another command to run instead,
# read as a shell reads a command line, so quote its arguments as you would
# type them: EMULATOR="dosemu -E 'C:\FD\MAILER.BAT'" gives dosemu the two
# words -E and C:\FD\MAILER.BAT. A test gives its stand-in here.
run_emulator() {
    if [ -n "${EMULATOR:-}" ]; then
        eval "$EMULATOR"
    else
        run_dosbox
    fi
}

while :; do
    rm -f "$(level_file)"
    if [ -f "$(level_file)" ]; then
        say "cannot remove the old exit level $(level_file)"
        exit 1
    fi
    run_emulator
    status=$?
    if [ "$status" -ne 0 ]; then
        say "the emulator ended with status $status"
        exit 1
    fi
    LEVEL_PATH=$(level_file)
    if [ ! -f "$LEVEL_PATH" ]; then
        # DOSBox ends with 0 also when its mount failed and nothing ran.
        say "the emulator ended without an exit level of the mailer in $LEVEL_PATH: a mount that failed" \
            "(check XFERWAT_DRIVE_$fd_drive), a batch file $MAILER_BAT that did not run or wrote its level" \
            "elsewhere (LEVEL_FILE), or an emulator closed from outside"
        exit 1
    fi
    level=$(tr -d '\r\n\032 ' <"$LEVEL_PATH")
    case $level in
        0)
            say "the mailer was ended"
            exit 0
            ;;
        '' | *[!0-9]*)
            # Shown without its control bytes, whatever the batch file wrote.
            say "no exit level in $LEVEL_PATH: $(printf '%s' "$level" | tr -c ' -~' '?')"
            exit 1
            ;;
    esac
    say "mail session ended with level $level"
    # One run of xferwat for this session, and only for it.
    if ! sh "$AFTER_CALL" "$@"; then
        say "after-call.sh reports a problem; the mailer is not started again"
        exit 1
    fi
done
