// The run sequence: every step of a run in its order, and its one end.
#include "run/run.h"

#include <string>

#include "mailer/last_call.h"
#include "mailer/setup.h"
#include "platform/platform.h"
#include "run/activity_log.h"
#include "run/log_scan.h"
#include "run/outcome.h"
#include "run/switches.h"
#include "screen/colours.h"
#include "sidefiles/semaphores.h"

RunState runState;

void EndRun(int exitCode) {
  CloseActivityLog();
  platform::ExitProcess(exitCode);
}

namespace {

void ShowBanner() {
  platform::SetForeground(15);
  platform::SetBackground(2);
  std::string banner("\xB0\xB0\xB1\xB1\xB2\xB2 ** XFERWATCH Ver ");
  banner += versionText;
  banner += " 04/93,   [h] Help ** \xB2\xB2\xB1\xB1\xB0\xB0";
  platform::ConsoleWrite(banner);
  platform::SetForeground(7);
  platform::SetBackground(0);
  platform::ConsoleLineEnd();
  platform::ConsoleLineEnd();
}

}  // namespace

[[noreturn]] void RunSequence() {
  platform::SetTerminateHandler(EndRun);
  ChooseColourScheme();
  EmptyLogRing(logRing);
  platform::SetForeground(7);
  platform::SetBackground(0);
  platform::ClearScreen();
  ShowBanner();

  runState = RunState{};
  MailerSetup setup = LoadMailerSetup();
  runState.systemDir = setup.systemDir;
  runState.mailerLogPath = setup.mailerLogPath;
  runState.lastCallPath = "LASTCALL.FD";
  runState.logPath = "XFERWAT.LOG";
  ApplySwitches(runState);

  OpenActivityLog(runState.logPath);
  LastCallInfo lastCall = ReadLastCall(runState.lastCallPath, runState.flags,
                                       runState.addressText, runState.semaphoreKey);
  // An inbound call has no key of its own; its node's address gives one, so
  // that both directions mark and clear a node's semaphore alike.
  if (runState.flags.inboundCall) runState.semaphoreKey = SemaphoreKey(lastCall.inboundAddress);

  ScanMailerLog(runState.mailerLogPath, runState.flags, runState.transferLine);
  UpdateSemaphores(runState.semaphoreKey, runState.semaphoreDir, runState.flags, WriteLogEntry);
  HandleOutcome();
}
