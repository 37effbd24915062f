// The end of the process: the run's own end, the exit, the automatic I/O
// check.
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/windows/windows_internal.h"

namespace platform {

namespace {

TerminateHandler terminateHandler = nullptr;

}  // namespace

void SetTerminateHandler(TerminateHandler handler) { terminateHandler = handler; }

void Terminate(int exitCode) {
  // Taken away first: a failure inside the handler ends the process at once.
  TerminateHandler handler = terminateHandler;
  terminateHandler = nullptr;
  if (handler != nullptr) handler(exitCode);
  ExitProcess(exitCode);
}

void ExitProcess(int exitCode) {
  detail::FinishConsole();
  std::exit(exitCode & 0xFF);
}

void IoCheck(int error) {
  if (error == 0) return;
  ConsoleLine("Runtime error " + std::to_string(error));
  std::string what = "runtime error " + std::to_string(error);
  const FailureDetail& failure = LastFailure();
  if (failure.error == error && !failure.dosPath.empty()) {
    ReportFailure(what + " while " + failure.operation, failure.dosPath);
  } else if (failure.error == error) {
    ReportFailure(what + " while " + failure.operation, {}, failure.reason);
  } else {
    ReportFailure(what);
  }
  Terminate(error);
}

}  // namespace platform
