// The run state that run control owns for the whole run.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

struct RunState {
  RunFlags flags;
  PathText systemDir;
  PathText mailerLogPath;
  PathText logPath;
  PathText lastCallPath;
  PathText semaphoreDir;
  PathText passwordPath;
  Text passwordText;
  PathText addressText;
  std::uint32_t semaphoreKey = 0;
  BoundedText<78> transferLine;
};

extern RunState runState;

// Ends the run: closes the activity log when it is open, then the process.
[[noreturn]] void EndRun(int exitCode);
