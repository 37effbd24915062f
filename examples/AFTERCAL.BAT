@ECHO OFF
REM AFTERCAL.BAT: call this right after each call of the FD mailer,
REM for instance with CALL AFTERCAL from the batch file that runs FD.
REM It asks XFERWAT whether the last transfer of the call broke off,
REM lets it leave the netmail message that repairs it (/A), and branches
REM on every errorlevel XFERWAT can end with.
REM
REM Words given to this batch file go to XFERWAT after /A: CRASH sends
REM the repair at once, IMM adds FLAGS IMM, KILL lets the mailer remove
REM the request once it is sent. Example: CALL AFTERCAL CRASH
REM
REM XFERWAT needs the variable FD, the mailer's system directory, where
REM SETUP.FD lies; this file sets it to C:\FD when it is not set.
REM
REM It runs in the Windows console (cmd), with xferwat.exe on the PATH.
REM On Linux, where the mailer runs inside a DOS emulator, after-call.sh
REM makes the same tests beside the emulator.
REM
REM It ends with errorlevel 0 when there was nothing to do or the repair
REM request is written (XFERWAT ended with 0, 13, 14 or 15), and with
REM errorlevel 1 when something needs the sysop, so the batch file that
REM calls it can test IF ERRORLEVEL 1 after CALL AFTERCAL.
REM
REM IF ERRORLEVEL n holds for n and every higher level, so the tests go
REM from the highest level down, and a band of levels that XFERWAT never
REM gives goes to OTHER first.

IF "%FD%"=="" SET FD=C:\FD
XFERWAT /A %1 %2 %3

IF ERRORLEVEL 106 GOTO OTHER
IF ERRORLEVEL 105 GOTO E105
IF ERRORLEVEL 102 GOTO OTHER
IF ERRORLEVEL 101 GOTO E101
IF ERRORLEVEL 100 GOTO E100
IF ERRORLEVEL 26 GOTO OTHER
IF ERRORLEVEL 25 GOTO E25
IF ERRORLEVEL 24 GOTO E24
IF ERRORLEVEL 23 GOTO E23
IF ERRORLEVEL 22 GOTO E22
IF ERRORLEVEL 16 GOTO OTHER
IF ERRORLEVEL 15 GOTO E15
IF ERRORLEVEL 14 GOTO E14
IF ERRORLEVEL 13 GOTO E13
IF ERRORLEVEL 6 GOTO OTHER
IF ERRORLEVEL 5 GOTO E5
IF ERRORLEVEL 4 GOTO E4
IF ERRORLEVEL 3 GOTO E3
IF ERRORLEVEL 2 GOTO E2
IF ERRORLEVEL 1 GOTO OTHER
GOTO E0

:E105
REM Runtime error 105: the activity log cannot be written.
ECHO AFTERCAL: the activity log XFERWAT.LOG cannot be written
GOTO FAILED

:E101
REM Runtime error 101: a write failed, as on a full disk.
ECHO AFTERCAL: a write failed, is the disk full?
GOTO FAILED

:E100
REM Runtime error 100: SETUP.FD or LASTCALL.FD is shorter than its record.
ECHO AFTERCAL: SETUP.FD or LASTCALL.FD is cut short
GOTO FAILED

:E25
REM The variable FD is missing or empty.
ECHO AFTERCAL: the variable FD is not set
GOTO FAILED

:E24
REM SETUP.FD is missing or read-only in the directory that FD names.
ECHO AFTERCAL: SETUP.FD not found in %FD%
GOTO FAILED

:E23
REM SETUP.FD is not a configuration of the expected mailer version.
ECHO AFTERCAL: SETUP.FD is corrupted
GOTO FAILED

:E22
REM LASTCALL.FD is missing, read-only, or not where /S: says.
ECHO AFTERCAL: no last-call file
GOTO FAILED

:E15
REM Outbound call, a mail packet incomplete: the poll is in the netmail
REM directory, and the node's semaphore file XW??????.NOT is set.
ECHO AFTERCAL: mail packet incomplete, poll written
GOTO DONE

:E14
REM Outbound call, a file sent incomplete: the message with the file
REM attached is in the netmail directory, and FD sends it again.
ECHO AFTERCAL: file sent incomplete, send written
GOTO DONE

:E13
REM Outbound call, a file received incomplete: the file request is in
REM the netmail directory, and FD asks for the file again.
ECHO AFTERCAL: file received incomplete, request written
GOTO DONE

:E5
REM The temporary netmail file cannot be created: the netmail directory
REM is missing or not writable. Also runtime error 5, access denied;
REM the last line on the screen tells them apart.
ECHO AFTERCAL: netmail not written, or access denied
GOTO FAILED

:E4
REM The finished message could not be stored: the netmail directory
REM refuses it, its path is too long, or no number is left (65535.MSG
REM exists). A number taken meanwhile only moves it on to the next.
REM Also runtime error 4, too many open files: raise FILES= in CONFIG.SYS.
ECHO AFTERCAL: netmail not written, or too many open files
GOTO FAILED

:E3
REM Runtime error 3: a directory is missing.
ECHO AFTERCAL: path not found
GOTO FAILED

:E2
REM The mailer log that SETUP.FD names cannot be opened. Also runtime
REM error 2, file not found.
ECHO AFTERCAL: no mailer log, or a file is missing
GOTO FAILED

:OTHER
REM A level that XFERWAT does not give: another runtime error.
ECHO AFTERCAL: XFERWAT ended with an unexpected errorlevel
GOTO FAILED

:E0
REM Nothing to do: no transfer broke off, or it broke off on an inbound
REM call (the caller polls or requests again), or the transfer line named
REM neither Rcvd nor Sent.

:DONE
EXIT /B 0

:FAILED
EXIT /B 1
