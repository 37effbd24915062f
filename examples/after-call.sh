#!/bin/sh
# after-call.sh: run this right after each call of the FD mailer. It asks
# xferwat whether the last transfer of the call broke off, lets it leave the
# netmail message that repairs it (/A), and branches on every exit status.
#
# Copy it, set the three settings below for your node, and call it from the
# script that runs the mailer. Words given to this script go to xferwat
# after /A: CRASH sends the repair at once, IMM adds "FLAGS IMM", KILL lets
# the mailer remove the request once it is sent.
#
#   after-call.sh CRASH
#
# The script itself ends with 0 when there was nothing to do or the repair
# request is written, and with 1 when something needs the sysop.

# The Linux directory of the mailer's DOS drive C:, and the mailer's system
# directory as a DOS path (SETUP.FD lies there). Set XFERWAT_DRIVE_D and so
# on as well when SETUP.FD names paths on other drives. The defaults below
# (DOSEMU's drive C: directory, C:\FD) are taken only when the variable is
# unset or empty in the environment; a value given there always wins.
: "${XFERWAT_DRIVE_C:=$HOME/.dosemu/drive_c}"
: "${FD:=C:\\FD}"
# The program; give a full path if it is not on the PATH.
: "${XFERWAT:=xferwat}"
export XFERWAT_DRIVE_C FD

say() {
    printf 'after-call: %s\n' "$*" >&2
}

# xferwat writes its console lines to our standard output itself. Under a
# UTF-8 locale they are UTF-8, on a terminal, in a file or in a pipe alike.
# Under another locale, on a terminal it converts them for the terminal's
# character set, so that no byte 0x80 to 0x9F of a remote name (a control
# code to many terminals) reaches it, and in a file or a pipe they stay
# code page 437. Only its standard error passes through this script,
# unchanged, with its status after it.
exec 3>&1
errors=$( { "$XFERWAT" /A "$@" 2>&1 >&3 3>&-; printf '\nstatus %s' "$?"; } )
exec 3>&-
status=${errors##*status }
errors=${errors%status *}
errors=${errors%?}
printf '%s' "$errors" >&2

# A failure that xferwat did not expect ends it with "Runtime error N" on
# the console, N as its status and a line on standard error that begins
# "xferwat: runtime error N"; some of those numbers also stand in the table
# below, so that line decides first.
if printf '%s' "$errors" | grep -q '^xferwat: runtime error '; then
    case $status in
        2) say "a file is missing (runtime error 2)" ;;
        3) say "a directory is missing, or a drive has no XFERWAT_DRIVE_ variable (runtime error 3)" ;;
        4) say "too many open files (runtime error 4)" ;;
        5) say "access denied: check the owner and modes of the node's files (runtime error 5)" ;;
        6) say "a file or the console was not open (runtime error 6)" ;;
        29) say "write fault: an I/O error while writing (runtime error 29)" ;;
        30) say "read fault: an I/O error on a file of the node (runtime error 30)" ;;
        100) say "SETUP.FD or LASTCALL.FD is shorter than its record (runtime error 100)" ;;
        101) say "a write failed, is the disk full? (runtime error 101)" ;;
        105) say "the activity log cannot be written (runtime error 105)" ;;
        *) say "runtime error $status" ;;
    esac
    exit 1
fi

case $status in
    0)
        # Nothing to do: no transfer broke off, or it broke off on an inbound
        # call (the caller polls or requests again), or the transfer line
        # named neither Rcvd nor Sent. A help word ends with 0 as well.
        exit 0
        ;;
    13)
        # Outbound call, a file received incomplete: the file request is in
        # the netmail directory, and the mailer asks for the file again.
        say "file received incomplete, request written"
        exit 0
        ;;
    14)
        # Outbound call, a file sent incomplete: the message with the file
        # attached is in the netmail directory, and the mailer sends it again.
        say "file sent incomplete, send written"
        exit 0
        ;;
    15)
        # Outbound call, a mail packet incomplete: the poll is in the netmail
        # directory, and the node's semaphore file XW??????.NOT is set.
        say "mail packet incomplete, poll written"
        exit 0
        ;;
    2)
        # The mailer's log, as SETUP.FD names it, cannot be opened.
        say "no mailer log"
        ;;
    4)
        # The finished message could not be stored: the netmail directory
        # refuses it or its path is too long; or "Error writing Netmail
        # 65536": 65535.MSG exists, no number is left, and the netmail
        # directory needs tidying first. A number that another program
        # takes meanwhile only moves the message on to the next.
        say "netmail message not written (refused, or no number left)"
        ;;
    5)
        # The temporary netmail file cannot be created: the netmail
        # directory of SETUP.FD is missing or not writable.
        say "netmail message not written (netmail directory)"
        ;;
    22)
        # LASTCALL.FD is missing, read-only, or not where /S: says.
        say "no last-call file"
        ;;
    23)
        # SETUP.FD is not a configuration of the expected mailer version.
        say "SETUP.FD corrupted"
        ;;
    24)
        # SETUP.FD is missing or read-only in the directory that FD names.
        say "SETUP.FD not found"
        ;;
    25)
        # The variable FD is missing or empty.
        say "FD is not set"
        ;;
    64)
        # A word given to this script begins with -- and is no option of
        # xferwat (standard error names it); nothing was read or written.
        say "unknown option"
        ;;
    6 | 29)
        # Standard output was closed (6) or its reader went away (29), and
        # standard error said nothing either: the status still tells.
        say "xferwat lost its console (runtime error $status)"
        ;;
    *)
        # xferwat could not be started at all (126, 127), or was killed.
        say "xferwat ended with status $status"
        ;;
esac
exit 1
