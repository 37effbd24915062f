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
  std::optional<ExitStatus> ended;  // the run ended early, its failure told
  try {
    status = Steps();
  } catch (const RunEnd& end) {
    ended = end.status;
    if (answered_.shown) SayTheEndDiffers(end.status, answered_);
  }
  // The one close of the activity log, however the run got here.
  platform::Status closed = activity_.CloseLog();
  if (answered_.stored) {
    if (answered_.afterStore.ok()) answered_.afterStore = closed;
    ReportPastStoredRequest(answered_.afterStore, status);
    return status;
  }
  if (!closed.ok() && answered_.shown && !ended) {
    // A failing close after the exit line: its own end, and the line that says so.
    try {
      CheckIo(closed);
    } catch (const RunEnd& end) {
      SayTheEndDiffers(end.status, answered_);
      throw;
    }
  }
  CheckIo(closed);
  return ended ? *ended : status;
}

ExitStatus RunSequence::Steps() {
  CheckIo(SetStartColours());
  ShowForeground(7);
  ShowBackground(0);
  ShowClearScreen();
  ShowBanner();

  KeepMailerDirectoryNames();
  SetupLoad load;
  CheckIo(LoadMailerSetup(SetupReader::kStartUp, load));
  if (!load.ok()) return SetupEndStatus(load.failure);
  const MailerSetup& setup = load.setup;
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

  CheckIo(activity_.OpenActivityLog(facts_.options.logPath));
  std::optional<LastCall> lastCall;
  CheckIo(ReadLastCall(facts_.options.lastCallPath, lastCall));
  if (!lastCall) return ExitStatus::kNoLastCall;
  facts_.lastCall = *lastCall;
  reached_.lastCall = true;
  std::optional<TransferFinding> transfer;
  CheckIo(ScanMailerLog(setup.mailerLogPath, transfer));
  if (!transfer) return ExitStatus::kNoMailerLog;
  facts_.transfer = *transfer;
  reached_.transfer = true;
  bool packetBrokeOff = facts_.transfer.Incomplete() && facts_.transfer.mailPacket;
  CheckIo(UpdateSemaphores(facts_.lastCall.semaphoreKey, facts_.options.semaphoreDir, packetBrokeOff, activity_));
  Outcome outcome = DecideOutcome(facts_.transfer, facts_.lastCall.direction, facts_.options);
  reached_.outcome = outcome;
  return HandleOutcome(outcome, facts_, activity_, writer_, answered_);
}
