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

// The password rides in the subject only; it is never shown or logged, and
// the message is no wider than the password file.
void AppendPassword(NetmailRequest& request, const OutcomeFacts& facts) {
  Text passwordText;
  platform::FileAccess access;
  platform::Status notOpened;
  Text path;
  CheckIo(ReadPassword(passwordText, facts.options.passwordPath, facts.systemDir, facts.lastCall.addressText, &access,
                       &notOpened, &path));
  if (!notOpened.ok()) {
    // A file named on the command line is meant to be there.
    Failure notice;
    notice.kind =
        facts.options.passwordPath.Empty() ? FailureKind::kPasswordFileMissing : FailureKind::kNamedPasswordFileMissing;
    notice.first = path.String();
    notice.second = notOpened.detail() != nullptr ? notOpened.detail()->reason : std::string();
    TellNotice(notice);
  }
  if (passwordText.Empty()) return;
  request.subject = request.subject + (" !" + passwordText);
  request.access = access;
}

// The row's text with {address} and {file} in place.
std::string Filled(std::string_view text, const std::string& address, const Text& fileName) {
  std::string filled;
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string_view rest = text.substr(at);
    if (rest.starts_with("{address}")) {
      filled += address;
      at += 8;
    } else if (rest.starts_with("{file}")) {
      filled += fileName.String();
      at += 5;
    } else {
      filled += text[at];
    }
  }
  return filled;
}

LogEntry EntryOf(EntryKind kind, EntryFacts facts, const std::string& address, const Text& fileName) {
  switch (facts) {
    case EntryFacts::kNone: break;
    case EntryFacts::kAddress: return MakeEntry(kind, address);
    case EntryFacts::kFileAndAddress: return MakeEntry(kind, fileName.String(), address);
  }
  return MakeEntry(kind);
}

bool Fits(Is is, bool fact) { return is == Is::kEither || (is == Is::kYes) == fact; }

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
  bool outbound = direction == Direction::kOutbound;
  for (const OutcomeRow& row : kOutcomeRows) {
    const OutcomeWhen& when = row.when;
    if (Fits(when.incomplete, transfer.Incomplete()) && Fits(when.packet, transfer.mailPacket) &&
        Fits(when.outbound, outbound) && Fits(when.received, transfer.received) && Fits(when.sent, transfer.sent)) {
      return {row.kind, row.status, row.repair && options.autoMode, &row};
    }
  }
  return {};  // the last row takes what no other does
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
  const OutcomeRow& row = *outcome.row;
  std::string address = facts.lastCall.addressText.String();
  const Text& fileName = facts.transfer.fileName;
  if (row.pairLine) {
    ShowPairLine(Filled(row.line, address, fileName));
  } else if (!row.line.empty()) {
    ShowLine(Filled(row.line, address, fileName));
  }
  if (row.repair) {
    ShowPairLine("exiting with errorlevel " + std::to_string(ExitCode(outcome.status)));
    answered.shown = outcome.status;
    answered.requestAsked = outcome.writeRequest;
  }
  if (row.entry) {
    LogEntry entry = EntryOf(*row.entry, row.entryFacts, address, fileName);
    CheckIo(activity.WriteLogEntry(entry.prefix, entry.text));
  }
  if (!outcome.writeRequest) return outcome.status;
  NetmailRequest request = CommonRequest(facts.options, facts.lastCall.addressText);
  request.subject.Assign(Filled(row.subject, address, fileName));
  request.attributes |= row.attributes;
  if (row.password) AppendPassword(request, facts);
  NetmailResult written;
  CheckIo(writer.WriteNetmail(request, written));
  if (!written.ok()) EndWith(NetmailFailureOf(written));
  // The message stands and the mailer acts on it: a failure from here on is
  // told, and the run still ends with the verdict, so that no script stores
  // the request a second time.
  answered.stored = true;
  answered.afterStore = Announce(Filled(row.announcement, address, fileName));
  if (row.written) {
    LogEntry entry = MakeEntry(*row.written, address);
    KeepFirstFailure(answered.afterStore, activity.WriteLogEntry(entry.prefix, entry.text));
  }
  return outcome.status;
}
