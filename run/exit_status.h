// Every exit status of the program, and the one way a run ends early.
#pragma once

#include <string_view>

#include "platform/platform.h"

// The exit status the process ends with. Scripts act on these numbers, so a
// number never changes its meaning. Where a failure of the program and a
// run-time error share a number, the comment says so; the console and standard
// error tell them apart.
enum class ExitStatus : int {
  // The outcomes.
  kNoProblem = 0,
  kRequestAgain = 13,
  kSendAgain = 14,
  kPollAgain = 15,  // shares 15 with invalid drive
  // The check mode's verdict that a run would fail.
  kCheckFailed = 1,
  // The program's own failures.
  kNoMailerLog = 2,       // shares 2 with file not found
  kNetmailNotStored = 4,  // shares 4 with too many open files
  kNoTemporaryFile = 5,   // shares 5 with access denied
  kNoLastCall = 22,
  kSetupCorrupted = 23,
  kSetupNotFound = 24,
  kNoFdVariable = 25,
  // --binkd: binkd's configuration, or a file it includes, cannot be read.
  kNoBinkdConfig = 26,
  // --history: the activity log cannot be read.
  kNoActivityLog = 27,
  // --binkd: binkd's configuration names no log, or includes itself.
  kBadBinkdConfig = 28,
  // A word that begins with "--" and is none of the long options, or a word
  // or value that a long option does not take there.
  kBadLongOption = 64,
  // The run-time errors of the automatic I/O check are the DOS error
  // numbers of the seam (platform::kFileNotFound and the rest), each ending
  // the run with its own number; these two the program raises itself.
  kNotEnoughMemory = platform::kNotEnoughMemory,
  kGeneralFailure = platform::kGeneralFailure,
};

// The number the process exits with.
constexpr int ExitCode(ExitStatus status) { return static_cast<int>(status); }

// Thrown to end the run early, by run/ alone once the failure is told
// (run/failures.h; the steps below it hand back what they met): it travels
// up to main, which ends the process with its status once the activity log
// has closed. The status may be any DOS error number a failed operation
// returned, not only a named one.
struct RunEnd {
  ExitStatus status;
};

// Ends the run with status.
[[noreturn]] inline void EndRun(ExitStatus status) { throw RunEnd{status}; }
