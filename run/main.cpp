#include "platform/platform.h"
#include "run/check.h"
#include "run/long_options.h"
#include "run/run.h"
#include "toolkit/exit_status.h"

// Every end of the process comes through here.
int main(int argc, char** argv) {
  platform::StartUp(argc, argv);
  ExitStatus status = ExitStatus::kNoProblem;
  try {
    if (std::optional<ExitStatus> answered = AnswerLongOption()) {
      status = *answered;
    } else if (std::optional<ExitStatus> checked = AnswerCheck()) {
      status = *checked;
    } else {
      status = RunSequence().Run();
    }
  } catch (const RunEnd& end) {
    status = end.status;
  }
  platform::ExitProcess(ExitCode(status));
}
