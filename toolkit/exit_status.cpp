// The automatic I/O check.
#include "toolkit/exit_status.h"

#include <string>

#include "platform/platform.h"

void CheckIo(const platform::Status& status) {
  if (status.ok()) return;
  int error = status.error();
  // The console that fails here ends the run with its own number; having
  // failed, it takes nothing more, so this cannot recurse further.
  CheckIo(platform::ConsoleLine("Runtime error " + std::to_string(error)));
  std::string what = "runtime error " + std::to_string(error);
  const platform::FailureDetail* failure = status.detail();
  if (failure != nullptr && !failure->dosPath.empty()) {
    platform::ReportFailure(what + " while " + failure->operation, failure->dosPath, status);
  } else if (failure != nullptr) {
    platform::ReportFailure(what + " while " + failure->operation, {}, failure->reason);
  } else {
    platform::ReportFailure(what);
  }
  EndRun(static_cast<ExitStatus>(error));
}
