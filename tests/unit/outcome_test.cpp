#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "run/outcome.h"
#include "tests/support/rows.h"

namespace {

struct OutcomeCase {
  const char* what;
  TransferState state = TransferState::kIncomplete;
  bool received = false;
  bool sent = false;
  bool mailPacket = false;
  Direction direction = Direction::kOutbound;
  bool autoMode = false;
  OutcomeKind kind;
  int exitCode;
  bool writeRequest = false;
};

void PrintTo(const OutcomeCase& row, std::ostream* os) { *os << row.what; }

class FollowsTheFindingTheDirectionAndAutoMode : public testing::TestWithParam<OutcomeCase> {};

TEST_P(FollowsTheFindingTheDirectionAndAutoMode, Row) {
  const OutcomeCase& c = GetParam();
  TransferFinding finding;
  finding.state = c.state;
  finding.received = c.received;
  finding.sent = c.sent;
  finding.mailPacket = c.mailPacket;
  RunOptions options;
  options.autoMode = c.autoMode;
  Outcome outcome = DecideOutcome(finding, c.direction, options);
  EXPECT_EQ(outcome.kind, c.kind) << c.what;
  EXPECT_EQ(ExitCode(outcome.status), c.exitCode) << c.what;
  EXPECT_EQ(outcome.writeRequest, c.writeRequest) << c.what;
}

INSTANTIATE_TEST_SUITE_P(DecideOutcome, FollowsTheFindingTheDirectionAndAutoMode, testing::ValuesIn(std::vector<OutcomeCase>{
      {.what = "no end line", .state = TransferState::kNoEndLine, .autoMode = true,
       .kind = OutcomeKind::kNoProblem, .exitCode = 0},
      {.what = "complete", .state = TransferState::kComplete, .received = true, .autoMode = true,
       .kind = OutcomeKind::kNoProblem, .exitCode = 0},
      {.what = "outbound packet", .received = true, .mailPacket = true, .kind = OutcomeKind::kPollAgain,
       .exitCode = 15},
      {.what = "outbound packet, auto", .sent = true, .mailPacket = true, .autoMode = true,
       .kind = OutcomeKind::kPollAgain, .exitCode = 15, .writeRequest = true},
      {.what = "inbound packet", .mailPacket = true, .direction = Direction::kInbound, .autoMode = true,
       .kind = OutcomeKind::kReceiverPollsAgain, .exitCode = 0},
      {.what = "outbound file received", .received = true, .kind = OutcomeKind::kRequestAgain, .exitCode = 13},
      {.what = "outbound file received, auto", .received = true, .autoMode = true,
       .kind = OutcomeKind::kRequestAgain, .exitCode = 13, .writeRequest = true},
      {.what = "both words: a request", .received = true, .sent = true, .autoMode = true,
       .kind = OutcomeKind::kRequestAgain, .exitCode = 13, .writeRequest = true},
      {.what = "outbound file sent", .sent = true, .autoMode = true, .kind = OutcomeKind::kSendAgain,
       .exitCode = 14, .writeRequest = true},
      {.what = "inbound file", .received = true, .direction = Direction::kInbound, .autoMode = true,
       .kind = OutcomeKind::kReceiverRequestsAgain, .exitCode = 0},
      {.what = "outbound file, neither word", .autoMode = true, .kind = OutcomeKind::kNothingToRepair,
       .exitCode = 0},
}), rows::NamedBy<&OutcomeCase::what>());

}  // namespace
