// --history: what the activity log remembers of the runs, told at a glance.
#pragma once

#include <string>
#include <vector>

#include "run/exit_status.h"

// For "--history" among the words: reads the activity log that a run
// would use (FD, SETUP.FD and /L: as a run finds them), or the path given
// right after "--history", and shows its report: the head line, a row per
// node of its broken transfers and repairs, a chart of broken transfers per
// day. "--since DAYS" keeps the last DAYS days, today among them; "--node
// ADDRESS" one node. Changes nothing. Returns kNoProblem when the log was
// read; kNoActivityLog, after a line on standard error, when it cannot be;
// kBadLongOption for a value or a word it does not take; a run's own
// codes when SETUP.FD cannot be read.
ExitStatus AnswerHistory(const std::vector<std::string>& words);
