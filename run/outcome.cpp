// The verdict: console, activity log, repair request and exit code.
#include "run/outcome.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "netmail/netmail.h"
#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/version.h"
#include "sidefiles/password.h"

namespace {

constexpr std::uint16_t kPrivateLocal = 0x0101;
constexpr std::uint16_t kCrash = 0x0002;
constexpr std::uint16_t kKillSent = 0x0080;
constexpr std::uint16_t kFileRequest = 0x0800;
constexpr std::uint16_t kFileAttached = 0x0010;

// One repair case: what is shown, logged and asked of the mailer.
struct RepairCase {
  std::string verdict;
  bool verdictPair = false;  // the verdict line ends with LF CR as well
  std::string attentionEntry;
  NetmailRequest request;
  bool passwordSuffix = false;  // the node's password follows the subject
  std::string announcement;
  char requestPrefix = ' ';
  std::string requestEntry;
};

// LF CR before the line end leaves an empty line below.
void ConsolePairLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleLineFeedReturn();
  ConsoleLineEnd();
}

void Announce(std::string_view text) {
  SetForeground(4);
  ConsoleWrite(text);
  SetForeground(7);
  ConsoleLineEnd();
}

// The password rides in the subject only; it is never shown or logged, and
// the message is no wider than the password file.
void AppendPassword(NetmailRequest& request, const OutcomeFacts& facts) {
  Text passwordText;
  platform::FileAccess access;
  ReadPassword(passwordText, facts.options.passwordPath, facts.systemDir, facts.lastCall.addressText, &access);
  if (passwordText.Empty()) return;
  request.subject = request.subject + (" !" + passwordText);
  request.access = access;
}

void Repair(const RepairCase& repair, const Verdict& verdict, const OutcomeFacts& facts, ActivityLog& log,
            NetmailWriter& netmail) {
  if (repair.verdictPair) {
    ConsolePairLine(repair.verdict);
  } else {
    ConsoleLine(repair.verdict);
  }
  ConsolePairLine("exiting with errorlevel " + std::to_string(ExitCode(verdict.status)));
  log.WriteLogEntry('!', repair.attentionEntry);
  if (!verdict.writeRequest) return;
  NetmailRequest request = repair.request;
  if (repair.passwordSuffix) AppendPassword(request, facts);
  netmail.WriteNetmail(request);
  Announce(repair.announcement);
  log.WriteLogEntry(repair.requestPrefix, repair.requestEntry);
}

RepairCase PollCase(const NetmailRequest& common, const std::string& address) {
  RepairCase repair;
  repair.verdict = "Oh, its a mailpacket, You should poll again!";
  repair.attentionEntry = "Mailpacket from " + address + " incomplete received";
  repair.request = common;
  repair.request.subject = "POLL";
  repair.announcement = "Poll-Message to " + address + " initiated!";
  repair.requestPrefix = 'P';
  repair.requestEntry = "New poll to " + address + " initiated";
  return repair;
}

RepairCase RequestCase(const NetmailRequest& common, const std::string& address, const Text& fileName) {
  RepairCase repair;
  repair.verdict = "Its a file, You should request again!";
  repair.verdictPair = true;
  repair.attentionEntry = "File " + fileName.String() + " from " + address + " incomplete received";
  repair.request = common;
  repair.request.subject = fileName;
  repair.passwordSuffix = true;
  repair.request.attributes |= kFileRequest;
  repair.announcement = "Request-Message for " + fileName.String() + " from " + address + " initiated!";
  repair.requestPrefix = 'R';
  repair.requestEntry = "New Request from " + address + " initiated";
  return repair;
}

RepairCase SendCase(const NetmailRequest& common, const std::string& address, const Text& fileName) {
  RepairCase repair;
  repair.verdict = "Its a file, You should send again!";
  repair.verdictPair = true;
  repair.attentionEntry = "File to " + address + " incomplete sent";
  repair.request = common;
  repair.request.subject = fileName;
  repair.request.attributes |= kFileAttached;
  repair.announcement = "Transmit-Message for " + fileName.String() + " to " + address + " initiated!";
  repair.requestPrefix = 'T';
  repair.requestEntry = "New Transmission to " + address + " initiated";
  return repair;
}

// The fields that every repair request of the run shares.
NetmailRequest CommonRequest(const RunOptions& options, const PathText& addressText) {
  NetmailRequest request;
  request.toName = "Sysop";
  request.destAddress = addressText;
  request.attributes = kPrivateLocal;
  if (options.crash) request.attributes |= kCrash;
  if (options.kill) request.attributes |= kKillSent;
  request.pidText = "XFERWATCH ";
  request.pidText += versionText;
  if (options.imm) request.flagsText = "IMM";
  return request;
}

}  // namespace

Verdict DecideOutcome(const TransferFinding& transfer, Direction direction, const RunOptions& options) {
  auto repair = [&](VerdictKind kind, ExitStatus status) { return Verdict{kind, status, options.autoMode}; };
  bool outbound = direction == Direction::kOutbound;
  if (!transfer.Incomplete()) return {VerdictKind::kNoProblem};
  if (transfer.mailPacket) {
    return outbound ? repair(VerdictKind::kPollAgain, ExitStatus::kPollAgain) : Verdict{VerdictKind::kReceiverPollsAgain};
  }
  if (!outbound) return {VerdictKind::kReceiverRequestsAgain};
  if (transfer.received) return repair(VerdictKind::kRequestAgain, ExitStatus::kRequestAgain);
  if (transfer.sent) return repair(VerdictKind::kSendAgain, ExitStatus::kSendAgain);
  return {VerdictKind::kNothingToRepair};
}

ExitStatus HandleOutcome(const Verdict& verdict, const OutcomeFacts& facts, ActivityLog& log,
                         NetmailWriter& netmail) {
  NetmailRequest common = CommonRequest(facts.options, facts.lastCall.addressText);
  std::string address = facts.lastCall.addressText.String();
  Text fileName = TransferFileName(facts.transfer.line.View());
  switch (verdict.kind) {
    case VerdictKind::kNoProblem:
      ConsolePairLine("No problem, received/sent Files OK!");
      log.WriteLogEntry('>', "No problem, received/sent Files OK!");
      break;
    case VerdictKind::kPollAgain:
      Repair(PollCase(common, address), verdict, facts, log, netmail);
      break;
    case VerdictKind::kRequestAgain:
      Repair(RequestCase(common, address, fileName), verdict, facts, log, netmail);
      break;
    case VerdictKind::kSendAgain:
      Repair(SendCase(common, address, fileName), verdict, facts, log, netmail);
      break;
    case VerdictKind::kReceiverPollsAgain:
      ConsoleLine("It was a mailpacket, receiver should poll again!");
      break;
    case VerdictKind::kReceiverRequestsAgain:
      ConsoleLine("It was a file, receiver should request again!");
      break;
    case VerdictKind::kNothingToRepair:
      break;
  }
  return verdict.status;
}
