// The check mode: the run itself, with every change to the disk held back.
#pragma once

#include <string>
#include <vector>

#include "run/exit_status.h"

// For "--check" anywhere among the arguments: runs the run sequence on
// the switch words, with the same steps in the same order, reading and
// opening what a run reads and opens, while the platform holds back every
// write, create, emptying, cut, rename and removal and the run's console is
// muted. Then shows, for every file and directory the run got to, its DOS
// path, host path and state (for an activity log that can be read, the
// --history words that show it); each path value that was cut; after an
// outbound call, whether a line of the password file is the node's and, if
// none is, what may be why; the mailer-log line it acted on; its verdict
// (after an inbound call naming the receiver by the transfer's direction)
// and exit code; the semaphores it would remove and set; the entries it
// would append to the activity log; the message it would store (the
// password masked); and every change held back. Nothing on the disk
// changes. Returns kNoProblem when the run would end with a verdict, else
// kCheckFailed, the run's own line on standard error already written.
ExitStatus AnswerCheck(const std::vector<std::string>& switchWords);
