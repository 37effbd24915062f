#include <exception>
#include <new>
#include <string>

#include "platform/platform.h"
#include "run/binkd_command.h"
#include "run/check.h"
#include "run/history_command.h"
#include "run/long_options.h"
#include "run/run.h"
#include "run/exit_status.h"
#include "run/failures.h"

namespace {

// A failure that no step expected still ends as a run-time error: its line
// on standard error, its console line, its own number; never an abort.
ExitStatus UnexpectedEnd(ExitStatus status, std::string_view what, const char* detail = nullptr) noexcept {
  try {
    Failure failure;
    failure.kind = FailureKind::kUnexpected;
    failure.number = ExitCode(status);
    failure.first = detail == nullptr ? std::string(what) : std::string(what) + ": " + detail;
    return Tell(failure);
  } catch (...) {
  }
  return status;
}

}  // namespace

// Every end of the process comes through here, and no exception passes it.
int main(int argc, char** argv) {
  ExitStatus status = ExitStatus::kNoProblem;
  try {
    platform::StartUp(argc, argv);
    Command command = ParseCommand(platform::ArgumentWords());
    switch (command.kind) {
      case CommandKind::kRefused:
        platform::ErrorLine(command.refusal);
        status = ExitStatus::kBadLongOption;
        break;
      case CommandKind::kHelp: ShowHelp(); break;
      case CommandKind::kVersion: ShowVersion(); break;
      case CommandKind::kBinkd: status = AnswerBinkd(command.words); break;
      case CommandKind::kHistory: status = AnswerHistory(command.words); break;
      case CommandKind::kCheck: status = AnswerCheck(command.switchWords); break;
      case CommandKind::kRun: status = RunSequence(command.switchWords).Run(); break;
    }
  } catch (const RunEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    status = UnexpectedEnd(ExitStatus::kNotEnoughMemory, "runtime error 8, not enough memory");
  } catch (const std::exception& failure) {
    status = UnexpectedEnd(ExitStatus::kGeneralFailure, "runtime error 31, unexpected failure", failure.what());
  } catch (...) {
    status = UnexpectedEnd(ExitStatus::kGeneralFailure, "runtime error 31, unexpected failure");
  }
  platform::ExitProcess(ExitCode(status));
}
