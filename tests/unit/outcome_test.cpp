#include <gtest/gtest.h>

#include <vector>

#include "run/outcome.h"

namespace {

struct VerdictCase {
  const char* what;
  TransferState state = TransferState::kIncomplete;
  bool received = false;
  bool sent = false;
  bool mailPacket = false;
  Direction direction = Direction::kOutbound;
  bool autoMode = false;
  VerdictKind kind;
  int exitCode;
  bool writeRequest = false;
};

TEST(DecideOutcome, FollowsTheFindingTheDirectionAndAutoMode) {
  const std::vector<VerdictCase> cases = {
      {.what = "no end line", .state = TransferState::kNoEndLine, .autoMode = true,
       .kind = VerdictKind::kNoProblem, .exitCode = 0},
      {.what = "complete", .state = TransferState::kComplete, .received = true, .autoMode = true,
       .kind = VerdictKind::kNoProblem, .exitCode = 0},
      {.what = "outbound packet", .received = true, .mailPacket = true, .kind = VerdictKind::kPollAgain,
       .exitCode = 15},
      {.what = "outbound packet, auto", .sent = true, .mailPacket = true, .autoMode = true,
       .kind = VerdictKind::kPollAgain, .exitCode = 15, .writeRequest = true},
      {.what = "inbound packet", .mailPacket = true, .direction = Direction::kInbound, .autoMode = true,
       .kind = VerdictKind::kReceiverPollsAgain, .exitCode = 0},
      {.what = "outbound file received", .received = true, .kind = VerdictKind::kRequestAgain, .exitCode = 13},
      {.what = "outbound file received, auto", .received = true, .autoMode = true,
       .kind = VerdictKind::kRequestAgain, .exitCode = 13, .writeRequest = true},
      {.what = "both words: a request", .received = true, .sent = true, .autoMode = true,
       .kind = VerdictKind::kRequestAgain, .exitCode = 13, .writeRequest = true},
      {.what = "outbound file sent", .sent = true, .autoMode = true, .kind = VerdictKind::kSendAgain,
       .exitCode = 14, .writeRequest = true},
      {.what = "inbound file", .received = true, .direction = Direction::kInbound, .autoMode = true,
       .kind = VerdictKind::kReceiverRequestsAgain, .exitCode = 0},
      {.what = "outbound file, neither word", .autoMode = true, .kind = VerdictKind::kNothingToRepair,
       .exitCode = 0},
  };
  for (const VerdictCase& c : cases) {
    TransferFinding finding;
    finding.state = c.state;
    finding.received = c.received;
    finding.sent = c.sent;
    finding.mailPacket = c.mailPacket;
    RunOptions options;
    options.autoMode = c.autoMode;
    Verdict verdict = DecideOutcome(finding, c.direction, options);
    EXPECT_EQ(verdict.kind, c.kind) << c.what;
    EXPECT_EQ(ExitCode(verdict.status), c.exitCode) << c.what;
    EXPECT_EQ(verdict.writeRequest, c.writeRequest) << c.what;
  }
}

}  // namespace
