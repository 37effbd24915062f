/*
 * Checks how DecideOutcome turns a transfer finding, a direction and the run options into an
 * outcome, and checks the table kOutcomeRows it answers from. The parameterized test feeds
 * hand-written cases and compares kind, exit code and the request flag. The OutcomeRows tests walk
 * the table itself: one repeats the first-match search over 32 combinations of facts, the other
 * checks that the fields of a row agree with each other.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "run/outcome.h"
#include "tests/support/rows.h"

namespace {

// The defaults describe an incomplete outbound transfer outside auto mode, so a row names only
// what differs. Designated initializers must follow declaration order in C++, so moving a field
// here can stop the rows from compiling.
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

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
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

// A mail packet outranks the words: outbound with received set, it ends in 15, not 13. With both
// received and sent set, the request (13) wins over sending again (14). Between paired outbound
// rows autoMode changes only writeRequest, and the inbound rows expect no request even with it on.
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

namespace {

// kEither fits both values of the fact, kYes needs it true, and the remaining value needs it
// false, because false == false holds.
bool Holds(Is is, bool fact) { return is == Is::kEither || (is == Is::kYes) == fact; }

// Whatever the finding and the direction, some row answers it, and the row
// DecideOutcome gives is the first that does.
TEST(OutcomeRows, EveryFindingHasItsRowAndTheFirstFittingOneAnswers) {
  // Five facts, one bit each. For example 21 is 16 + 4 + 1: an incomplete outbound transfer with
  // sent set, no packet and nothing received.
  for (int bits = 0; bits < 32; ++bits) {
    TransferFinding finding;
    finding.state = (bits & 1) != 0 ? TransferState::kIncomplete : TransferState::kComplete;
    finding.mailPacket = (bits & 2) != 0;
    bool outbound = (bits & 4) != 0;
    finding.received = (bits & 8) != 0;
    finding.sent = (bits & 16) != 0;
    const OutcomeRow* first = nullptr;
    for (const OutcomeRow& row : kOutcomeRows) {
      const OutcomeWhen& w = row.when;
      if (Holds(w.incomplete, finding.Incomplete()) && Holds(w.packet, finding.mailPacket) &&
          Holds(w.outbound, outbound) && Holds(w.received, finding.received) && Holds(w.sent, finding.sent)) {
        // The loop variable is a reference, so this address points into kOutcomeRows and can be
        // compared with outcome.row below.
        first = &row;
        break;
      }
    }
    // Fatal, because first is dereferenced further down.
    ASSERT_NE(first, nullptr) << "no row for finding " << bits;
    Outcome outcome = DecideOutcome(finding, outbound ? Direction::kOutbound : Direction::kInbound, RunOptions{});
    EXPECT_EQ(outcome.row, first) << "finding " << bits;
    EXPECT_EQ(outcome.kind, first->kind) << "finding " << bits;
  }
}

// A row is whole: its entries get the fields their forms hold, a repair has
// an exit status, a request and what is logged once it stands, and an
// answer that repairs nothing asks nothing of the mailer.
TEST(OutcomeRows, EachRowIsWhole) {
  // Number of fields an entry's facts fill: none 0, an address 1, anything else 2.
  auto fieldsOf = [](EntryFacts facts) { return facts == EntryFacts::kNone ? 0 : facts == EntryFacts::kAddress ? 1 : 2; };
  for (const OutcomeRow& row : kOutcomeRows) {
    SCOPED_TRACE(row.checkWords);
    EXPECT_FALSE(row.checkWords.empty());
    if (row.entry) {
      EXPECT_EQ(FormOf(*row.entry).fields, fieldsOf(row.entryFacts));
    } else {
      EXPECT_EQ(row.entryFacts, EntryFacts::kNone);
    }
    if (row.repair) {
      EXPECT_NE(ExitCode(row.status), 0);
      EXPECT_FALSE(row.line.empty());
      EXPECT_TRUE(row.entry.has_value());
      EXPECT_FALSE(row.subject.empty());
      EXPECT_FALSE(row.announcement.empty());
      // Fatal, because the next line dereferences the optional.
      ASSERT_TRUE(row.written.has_value());
      EXPECT_EQ(FormOf(*row.written).fields, 1);
    } else {
      EXPECT_EQ(ExitCode(row.status), 0);
      EXPECT_TRUE(row.subject.empty());
      EXPECT_TRUE(row.announcement.empty());
      EXPECT_FALSE(row.written.has_value());
      EXPECT_FALSE(row.password);
    }
  }
}

}  // namespace
