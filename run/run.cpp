// The run sequence: every step of a run in its order, and its one end.
#include "run/run.h"

#include <optional>
#include <string>
#include <utility>

#include "mailer/last_call.h"
#include "mailer/setup.h"
#include "platform/platform.h"
#include "mailer/mailer_log.h"
#include "run/switches.h"
#include "screen/colours.h"
#include "sidefiles/semaphores.h"
#include "run/console.h"
#include "run/exit_status.h"
#include "run/failures.h"
#include "toolkit/version.h"

void ShowBanner() {
  ShowForeground(15);
  ShowBackground(2);
  std::string banner("\xB0\xB0\xB1\xB1\xB2\xB2 ** XFERWATCH Ver ");
  banner += versionText;
  banner += " 04/93,   [h] Help ** \xB2\xB2\xB1\xB1\xB0\xB0";
  ShowText(banner);
  ShowForeground(7);
  ShowBackground(0);
  ShowLineEnd();
  ShowLineEnd();
}

RunSequence::RunSequence(std::vector<std::string> switchWords) : switchWords_(std::move(switchWords)) {}

ExitStatus RunSequence::Run() {
  ExitStatus status = ExitStatus::kNoProblem;
  bool told = false;  // the run ended early, its failure told
  try {
    status = Steps();
  } catch (const RunEnd& end) {
    status = end.status;
    told = true;
    if (answered_.shown) SayTheEndDiffers(end.status, answered_);
  }
  // The one close of the activity log, however the run got here.
  platform::Status closed = activity_.CloseLog();
  if (answered_.stored) {
    if (answered_.afterStore.ok()) answered_.afterStore = closed;
    TellPastStoredRequest(answered_.afterStore, status);
    return status;
  }
  if (closed.ok()) return status;
  // A failing close ends the run with its own number; after the exit line
  // shown, with the line that says so.
  ExitStatus end = Tell(RuntimeError(closed), told);
  if (answered_.shown && !told) SayTheEndDiffers(end, answered_);
  return end;
}

ExitStatus RunSequence::Steps() {
  CheckIo(SetStartColours());
  ShowForeground(7);
  ShowBackground(0);
  ShowClearScreen();
  ShowBanner();

  KeepMailerDirectoryNames();
  const MailerSetup setup = LoadSetupOrEnd(SetupReader::kStartUp);
  reached_.setup = setup;
  facts_.systemDir = setup.systemDir;
  facts_.options = ApplySwitchWords(setup.systemDir, switchWords_);
  reached_.options = true;
  if (facts_.options.helpAsked) {
    ShowUsage();
    return ExitStatus::kNoProblem;
  }
  // A cut path names another file than the one typed: say so.
  for (const CutValue& cut : facts_.options.cuts) platform::ErrorLine(CutWords(cut));
  // A word the run does not act on as typed is said, so a typo is seen.
  for (const std::string& word : facts_.options.ignored) platform::ErrorLine(word);

  OpenLogOrEnd(activity_, facts_.options.logPath);
  std::optional<LastCall> lastCall;
  platform::Status notOpened;
  CheckIo(ReadLastCall(facts_.options.lastCallPath, lastCall, notOpened));
  if (!lastCall) EndNotOpened(FailureKind::kNoLastCall, facts_.options.lastCallPath.View(), notOpened);
  facts_.lastCall = *lastCall;
  reached_.lastCall = true;
  std::optional<TransferFinding> transfer;
  CheckIo(ScanMailerLog(setup.mailerLogPath, transfer, notOpened));
  if (!transfer) EndNotOpened(FailureKind::kNoMailerLog, setup.mailerLogPath.View(), notOpened);
  facts_.transfer = *transfer;
  reached_.transfer = true;
  bool packetBrokeOff = facts_.transfer.Incomplete() && facts_.transfer.mailPacket;
  CheckIo(UpdateSemaphores(facts_.lastCall.semaphoreKey, facts_.options.semaphoreDir, packetBrokeOff, activity_,
                           TellLeftInPlace));
  Outcome outcome = DecideOutcome(facts_.transfer, facts_.lastCall.direction, facts_.options);
  reached_.outcome = outcome;
  return HandleOutcome(outcome, facts_, activity_, writer_, answered_);
}
