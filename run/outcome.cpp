// The verdict: console, activity log, repair request and exit code.
#include "run/outcome.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "netmail/netmail.h"
#include "platform/platform.h"
#include "run/activity_log.h"
#include "run/log_scan.h"
#include "run/run_state.h"
#include "sidefiles/password.h"

namespace {

constexpr std::uint16_t kPrivateLocal = 0x0101;
constexpr std::uint16_t kCrash = 0x0002;
constexpr std::uint16_t kKillSent = 0x0080;
constexpr std::uint16_t kFileRequest = 0x0800;
constexpr std::uint16_t kFileAttached = 0x0010;

// One repair case: what is shown, logged and asked of the mailer.
struct RepairCase {
  int exitCode = 0;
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
  platform::ConsoleWrite(text);
  platform::ConsoleLineFeedReturn();
  platform::ConsoleLineEnd();
}

void Announce(std::string_view text) {
  platform::SetForeground(4);
  platform::ConsoleWrite(text);
  platform::SetForeground(7);
  platform::ConsoleLineEnd();
}

// The password rides in the subject only; it is never shown or logged.
void AppendPassword(NetmailRequest& request) {
  ReadPassword(runState.passwordText, runState.passwordPath, runState.systemDir, runState.addressText);
  if (runState.passwordText.Empty()) return;
  runState.passwordText = " !" + runState.passwordText;
  request.subject = request.subject + runState.passwordText;
}

[[noreturn]] void Repair(const RepairCase& repair) {
  if (repair.verdictPair) {
    ConsolePairLine(repair.verdict);
  } else {
    platform::ConsoleLine(repair.verdict);
  }
  ConsolePairLine("exiting with errorlevel " + std::to_string(repair.exitCode));
  WriteLogEntry('!', repair.attentionEntry);
  if (runState.flags.autoMode) {
    NetmailRequest request = repair.request;
    if (repair.passwordSuffix) AppendPassword(request);
    bool written = false;
    WriteNetmail(request, written);
    if (written) {
      Announce(repair.announcement);
      WriteLogEntry(repair.requestPrefix, repair.requestEntry);
    }
  }
  EndRun(repair.exitCode);
}

RepairCase PollCase(const NetmailRequest& common, const std::string& address) {
  RepairCase repair;
  repair.exitCode = 15;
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
  repair.exitCode = 13;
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
  repair.exitCode = 14;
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

[[noreturn]] void NoProblem() {
  ConsolePairLine("No problem, received/sent Files OK!");
  WriteLogEntry('>', "No problem, received/sent Files OK!");
  EndRun(0);
}

[[noreturn]] void ReceiverShouldRepeat(std::string_view verdict) {
  platform::ConsoleLine(verdict);
  EndRun(0);
}

// The fields that every repair request of the run shares.
NetmailRequest CommonRequest(const RunFlags& flags, const PathText& addressText) {
  NetmailRequest request;
  request.toName = "Sysop";
  request.destAddress = addressText;
  request.attributes = kPrivateLocal;
  if (flags.crashFlag) request.attributes |= kCrash;
  if (flags.killFlag) request.attributes |= kKillSent;
  request.pidText = "XFERWATCH ";
  request.pidText += versionText;
  if (flags.immFlag) request.flagsText = "IMM";
  return request;
}

}  // namespace

void HandleOutcome() {
  const RunFlags& flags = runState.flags;
  if (!flags.transferIncomplete) NoProblem();
  NetmailRequest common = CommonRequest(flags, runState.addressText);
  std::string address = runState.addressText.String();
  if (flags.outboundCall && flags.isMailPacket) Repair(PollCase(common, address));
  if (flags.inboundCall && flags.isMailPacket) {
    ReceiverShouldRepeat("It was a mailpacket, receiver should poll again!");
  }
  Text fileName = TransferFileName(runState.transferLine.View());
  if (flags.outboundCall && flags.isFile && flags.received) Repair(RequestCase(common, address, fileName));
  if (flags.outboundCall && flags.isFile && flags.sent) Repair(SendCase(common, address, fileName));
  if (flags.inboundCall && flags.isFile) ReceiverShouldRepeat("It was a file, receiver should request again!");
  // An outbound file whose line names neither direction: nothing to repair.
  EndRun(0);
}
