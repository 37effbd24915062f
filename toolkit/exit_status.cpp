// The automatic I/O check.
#include "toolkit/exit_status.h"

#include <string>

#include "platform/platform.h"

void CheckIo(int error) {
  if (error == 0) return;
  // The console that fails here ends the run with its own number; having
  // failed, it takes nothing more, so this cannot recurse further.
  CheckIo(platform::ConsoleLine("Runtime error " + std::to_string(error)));
  std::string what = "runtime error " + std::to_string(error);
  const platform::FailureDetail& failure = platform::LastFailure();
  if (failure.error == error && !failure.dosPath.empty()) {
    platform::ReportFailure(what + " while " + failure.operation, failure.dosPath);
  } else if (failure.error == error) {
    platform::ReportFailure(what + " while " + failure.operation, {}, failure.reason);
  } else {
    platform::ReportFailure(what);
  }
  EndRun(static_cast<ExitStatus>(error));
}
