// The command line read once: which command the words ask for, and what is
// refused before anything runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "run/long_options.h"
#include "tests/support/rows.h"

namespace {

// One row: words go into ParseCommand and the other fields are what must come back. switchWords
// holds what is left once the option words are taken out, so an option's value such as B.CFG or 7
// stays in it.
struct CommandCase {
  const char* what;
  std::vector<std::string> words;
  CommandKind kind;
  std::vector<std::string> switchWords;
  std::string refusal;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandCase; without it a failing row would print as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }

// The rows fix the precedence: an unknown option or a misplaced history option is refused even
// beside --help. --binkd wins over --history, and --history over --check, whatever their order.
// Between --help and --version the first one given wins.
const CommandCase kCases[] = {
    {"no words is the run", {}, CommandKind::kRun, {}, ""},
    {"switches are the run's", {"/A", "crash", "/L:X.LOG"}, CommandKind::kRun, {"/A", "crash", "/L:X.LOG"}, ""},
    {"check keeps the switches", {"/A", "--check", "KILL"}, CommandKind::kCheck, {"/A", "KILL"}, ""},
    {"history before check", {"--check", "--history"}, CommandKind::kHistory, {}, ""},
    {"help before history", {"--history", "--help"}, CommandKind::kHelp, {}, ""},
    {"binkd before history and check", {"--check", "--history", "--binkd", "B.CFG"}, CommandKind::kBinkd, {"B.CFG"}, ""},
    {"the first of help and version", {"--version", "/A", "--help"}, CommandKind::kVersion, {"/A"}, ""},
    {"since with history", {"--history", "--since", "7"}, CommandKind::kHistory, {"7"}, ""},
    {"an unknown option before all", {"--help", "--chek"}, CommandKind::kRefused, {}, "unknown option --chek (see xferwat --help)"},
    {"the first unknown option", {"--a", "--b"}, CommandKind::kRefused, {}, "unknown option --a (see xferwat --help)"},
    {"an unknown option shows no control byte", {"--x\x1b"}, CommandKind::kRefused, {}, "unknown option --x? (see xferwat --help)"},
    {"since without history", {"/A", "--since", "7"}, CommandKind::kRefused, {}, "--since goes with --history (see xferwat --help)"},
    {"format without history", {"--binkd", "B.CFG", "--format", "csv"}, CommandKind::kRefused, {}, "--format goes with --history (see xferwat --help)"},
    {"node without history, with help", {"--node", "1:2/3", "--help"}, CommandKind::kRefused, {}, "--node goes with --history (see xferwat --help)"},
};

class ParseCommandRow : public testing::TestWithParam<CommandCase> {};

TEST_P(ParseCommandRow, AsksForItsCommand) {
  const CommandCase& c = GetParam();
  Command command = ParseCommand(c.words);
  EXPECT_EQ(command.kind, c.kind);
  EXPECT_EQ(command.words, c.words);
  // A refused row leaves switchWords empty without claiming what the parser put there, so the
  // field is not compared. The original words must come back in either case.
  if (c.kind != CommandKind::kRefused) {
    EXPECT_EQ(command.switchWords, c.switchWords);
  }
  EXPECT_EQ(command.refusal, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Words, ParseCommandRow, testing::ValuesIn(kCases), rows::NamedBy<&CommandCase::what>());

}  // namespace
