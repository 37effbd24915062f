// The check mode: what a run would read and write, looked at, not touched.
#pragma once

#include <optional>

#include "toolkit/exit_status.h"

// With "--check" as the first argument: reads FD, SETUP.FD, LASTCALL.FD and
// the switches after it as a run would, and shows on the console, for every
// file and directory a run reads or writes, its DOS path, its host path and
// its state, then the switches as understood and the last call's node. It
// writes, creates and removes nothing (no banner, no colours, no activity
// log, no semaphores) and returns kNoProblem when a run could work, else
// kCheckFailed. Returns nothing, without a word, for any other command line.
std::optional<ExitStatus> AnswerCheck();
