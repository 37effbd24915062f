// The automatic I/O check.
#include "run/exit_status.h"

#include <string>

#include "platform/platform.h"

namespace {

// "<what> while <operation>: <DOS path> (<host path>): <reason>", as far as
// the status carries them.
void ReportStatus(const std::string& what, const platform::Status& status) {
  const platform::FailureDetail* failure = status.detail();
  if (failure != nullptr && !failure->dosPath.empty()) {
    platform::ReportFailure(what + " while " + failure->operation, failure->dosPath, status);
  } else if (failure != nullptr) {
    platform::ReportFailure(what + " while " + failure->operation, {}, failure->reason);
  } else {
    platform::ReportFailure(what);
  }
}

}  // namespace

void CheckIo(const platform::Status& status) {
  if (status.ok()) return;
  int error = status.error();
  // The console that fails here ends the run with its own number; having
  // failed, it takes nothing more, so this cannot recurse further.
  CheckIo(platform::ConsoleLine("Runtime error " + std::to_string(error)));
  ReportStatus("runtime error " + std::to_string(error), status);
  EndRun(static_cast<ExitStatus>(error));
}

void ReportPastStoredRequest(const platform::Status& status, ExitStatus verdict) {
  if (status.ok()) return;
  ReportStatus("the request is stored and the run ends with " + std::to_string(ExitCode(verdict)) +
                   " all the same, but runtime error " + std::to_string(status.error()),
               status);
}
