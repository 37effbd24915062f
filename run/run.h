// The program's one run, from start-up to the exit code.
#pragma once

#include "netmail/netmail.h"
#include "run/activity_log.h"
#include "run/outcome.h"
#include "screen/colours.h"
#include "toolkit/exit_status.h"

// A run owns what lasts while it runs and hands each step what it needs;
// the steps return what they found.
class RunSequence {
 public:
  // Runs every step in its order and returns the exit status. A step that
  // ends the run early gives its status; the activity log is closed either
  // way, and a failure of that close ends the run with its own number.
  ExitStatus Run();

 private:
  ExitStatus Steps();

  ColourScheme colours_;
  ActivityLog log_;
  NetmailWriter netmail_;
  OutcomeFacts facts_;
};
