// The outcome: console, activity log, repair request and exit code.
#include "run/outcome.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "netmail/netmail.h"
#include "platform/platform.h"
#include "run/console.h"
#include "run/failures.h"
#include "toolkit/version.h"
#include "sidefiles/log_entries.h"
#include "sidefiles/password.h"
#include "sidefiles/semaphores.h"

namespace {

// One repair case: what is shown, logged and asked of the mailer.
struct OutcomeAnswer {
  std::string outcome;
  bool outcomePair = false;  // the outcome line ends with LF CR as well
  LogEntry attentionEntry;   // what broke
  NetmailRequest request;
  bool passwordSuffix = false;  // the node's password follows the subject
  std::string announcement;
  LogEntry requestEntry;  // the repair written
};

// LF CR before the line end leaves an empty line below.
void ConsolePairLine(std::string_view text) {
  ShowText(text);
  ShowLineFeedReturn();
  ShowLineEnd();
}

void KeepFirstFailure(platform::Status& first, platform::Status next) {
  if (first.ok()) first = std::move(next);
}

// In red; a failing console is told, not ended with: the request stands.
platform::Status Announce(std::string_view text) {
  platform::Status failed = platform::SetForeground(4);
  KeepFirstFailure(failed, platform::ConsoleWrite(text));
  KeepFirstFailure(failed, platform::SetForeground(7));
  KeepFirstFailure(failed, platform::ConsoleLineEnd());
  return failed;
}

}  // namespace

namespace {

// The password rides in the subject only; it is never shown or logged, and
// the message is no wider than the password file.
void AppendPassword(NetmailRequest& request, const OutcomeFacts& facts) {
  Text passwordText;
  platform::FileAccess access;
  CheckIo(ReadPassword(passwordText, facts.options.passwordPath, facts.systemDir, facts.lastCall.addressText, &access));
  if (passwordText.Empty()) return;
  request.subject = request.subject + (" !" + passwordText);
  request.access = access;
}

void Repair(const OutcomeAnswer& repair, const Outcome& outcome, const OutcomeFacts& facts, ActivityLog& activity,
            NetmailWriter& writer, Answered& answered) {
  if (repair.outcomePair) {
    ConsolePairLine(repair.outcome);
  } else {
    ShowLine(repair.outcome);
  }
  ConsolePairLine("exiting with errorlevel " + std::to_string(ExitCode(outcome.status)));
  answered.shown = outcome.status;
  answered.requestAsked = outcome.writeRequest;
  CheckIo(activity.WriteLogEntry(repair.attentionEntry.prefix, repair.attentionEntry.text));
  if (!outcome.writeRequest) return;
  NetmailRequest request = repair.request;
  if (repair.passwordSuffix) AppendPassword(request, facts);
  NetmailResult written;
  CheckIo(writer.WriteNetmail(request, written));
  if (!written.ok()) EndWith(NetmailFailureOf(written));
  // The message stands and the mailer acts on it: a failure from here on is
  // told, and the run still ends with the verdict, so that no script stores
  // the request a second time.
  answered.stored = true;
  answered.afterStore = Announce(repair.announcement);
  KeepFirstFailure(answered.afterStore, activity.WriteLogEntry(repair.requestEntry.prefix, repair.requestEntry.text));
}

OutcomeAnswer PollCase(const NetmailRequest& common, const std::string& address) {
  OutcomeAnswer repair;
  repair.outcome = "Oh, its a mailpacket, You should poll again!";
  repair.attentionEntry = MakeEntry(EntryKind::kMailPacketBroken, address);
  repair.request = common;
  repair.request.subject = "POLL";
  repair.announcement = "Poll-Message to " + address + " initiated!";
  repair.requestEntry = MakeEntry(EntryKind::kPollWritten, address);
  return repair;
}

OutcomeAnswer RequestCase(const NetmailRequest& common, const std::string& address, const Text& fileName) {
  OutcomeAnswer repair;
  repair.outcome = "Its a file, You should request again!";
  repair.outcomePair = true;
  repair.attentionEntry = MakeEntry(EntryKind::kFileReceivedBroken, fileName.String(), address);
  repair.request = common;
  repair.request.subject = fileName;
  repair.passwordSuffix = true;
  repair.request.attributes |= MessageAttributes::kFileRequest;
  repair.announcement = "Request-Message for " + fileName.String() + " from " + address + " initiated!";
  repair.requestEntry = MakeEntry(EntryKind::kRequestWritten, address);
  return repair;
}

OutcomeAnswer SendCase(const NetmailRequest& common, const std::string& address, const Text& fileName) {
  OutcomeAnswer repair;
  repair.outcome = "Its a file, You should send again!";
  repair.outcomePair = true;
  repair.attentionEntry = MakeEntry(EntryKind::kFileSentBroken, address);
  repair.request = common;
  repair.request.subject = fileName;
  repair.request.attributes |= MessageAttributes::kFileAttached;
  repair.announcement = "Transmit-Message for " + fileName.String() + " to " + address + " initiated!";
  repair.requestEntry = MakeEntry(EntryKind::kTransmissionWritten, address);
  return repair;
}

// The fields that every repair request of the run shares.
NetmailRequest CommonRequest(const RunOptions& options, const PathText& addressText) {
  NetmailRequest request;
  request.toName = "Sysop";
  request.destAddress = addressText;
  request.attributes = MessageAttributes::kPrivate | MessageAttributes::kLocal;
  if (options.crash) request.attributes |= MessageAttributes::kCrash;
  if (options.kill) request.attributes |= MessageAttributes::kKillSent;
  request.pidText = "XFERWATCH ";
  request.pidText += versionText;
  if (options.imm) request.flagsText = "IMM";
  return request;
}

}  // namespace

Outcome DecideOutcome(const TransferFinding& transfer, Direction direction, const RunOptions& options) {
  auto repair = [&](OutcomeKind kind, ExitStatus status) { return Outcome{kind, status, options.autoMode}; };
  bool outbound = direction == Direction::kOutbound;
  if (!transfer.Incomplete()) return {OutcomeKind::kNoProblem};
  if (transfer.mailPacket) {
    return outbound ? repair(OutcomeKind::kPollAgain, ExitStatus::kPollAgain)
                    : Outcome{OutcomeKind::kReceiverPollsAgain};
  }
  if (!outbound) return {OutcomeKind::kReceiverRequestsAgain};
  if (transfer.received) return repair(OutcomeKind::kRequestAgain, ExitStatus::kRequestAgain);
  if (transfer.sent) return repair(OutcomeKind::kSendAgain, ExitStatus::kSendAgain);
  return {OutcomeKind::kNothingToRepair};
}

void SayTheEndDiffers(ExitStatus status, const Answered& answered) {
  std::string code = std::to_string(ExitCode(status));
  // A run-time error may have the verdict's number (15, invalid drive).
  std::string differs = "the run ends with " + code;
  differs += status == answered.shown ? " as a runtime error, not as the verdict shown"
                                      : ", not with " + std::to_string(ExitCode(*answered.shown)) + " as shown";
  platform::ErrorLine(answered.requestAsked ? "the request was not stored: " + differs : differs);
}

ExitStatus HandleOutcome(const Outcome& outcome, const OutcomeFacts& facts, ActivityLog& activity,
                         NetmailWriter& writer, Answered& answered) {
  NetmailRequest common = CommonRequest(facts.options, facts.lastCall.addressText);
  std::string address = facts.lastCall.addressText.String();
  const Text& fileName = facts.transfer.fileName;
  switch (outcome.kind) {
    case OutcomeKind::kNoProblem:
      ConsolePairLine("No problem, received/sent Files OK!");
      CheckIo(activity.WriteLogEntry(FormOf(EntryKind::kNoProblem).prefix, EntryText(EntryKind::kNoProblem)));
      break;
    case OutcomeKind::kPollAgain: Repair(PollCase(common, address), outcome, facts, activity, writer, answered); break;
    case OutcomeKind::kRequestAgain:
      Repair(RequestCase(common, address, fileName), outcome, facts, activity, writer, answered);
      break;
    case OutcomeKind::kSendAgain:
      Repair(SendCase(common, address, fileName), outcome, facts, activity, writer, answered);
      break;
    case OutcomeKind::kReceiverPollsAgain: ShowLine("It was a mailpacket, receiver should poll again!"); break;
    case OutcomeKind::kReceiverRequestsAgain: ShowLine("It was a file, receiver should request again!"); break;
    case OutcomeKind::kNothingToRepair: break;
  }
  return outcome.status;
}
