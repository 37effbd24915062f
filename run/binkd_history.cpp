// --history --binkd: the report of binkd's own logs.
#include "run/binkd_history.h"

ExitStatus BinkdHistory(const std::string& logPath) {
  (void)logPath;
  return ExitStatus::kNoProblem;
}
