// --help and --version: answered before anything else, with no node at all.
#include <gtest/gtest.h>

#include <cstdlib>


#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "xferwat_release.h"

namespace {

// Runs the program end to end and checks how words that begin with a dash decide a run before, or
// instead of, its real work. The two expected texts are built once at start-up and the table of
// argument lists copies them, so the three must stay in this order. The tests start the program
// either bare or on a harness::Node they have just written, then compare exit code, output and, in
// several of them, directory listings. The usage text's ending depends on whether XFERWAT_WINE_EXE
// is set in the tests' own environment; its value is not looked at.
const std::string kHelp =
    "Usage: xferwat [/A] [/L:<path\\logfile>] [/S:<path\\lstcfile>]\n"
    "               [/P:<path\\pwdfile>] [/N:<semaphore-dir>] [CRASH] [IMM] [KILL]\n"
    "               [h | help | ? | /h]\n"
    "       xferwat --check [switches] | --help | --version\n"
    "       xferwat --history [<path\\logfile> | /L:<path\\logfile>] [--since DAYS]\n"
    "               [--node ADDRESS] [--format text|csv|json]\n"
    "       xferwat [--check | --history ...] --binkd <binkd.cfg> [/L:<logfile>]\n"
    "\n"
    "Run after each call of the FD mailer: tells by its exit code whether the\n"
    "last transfer broke off, and with /A writes the netmail that repairs it.\n"
    "\n"
    "  /A              auto mode: write a poll, file request or file send\n"
    "  /L:<path>       the activity log (default XFERWAT.LOG in the system dir)\n"
    "  /S:<path>       the last-call file (default LASTCALL.FD in the system dir)\n"
    "  /P:<path>       the password file (default xferwat.pwd in the system dir)\n"
    "  /N:<dir>        the XW*.NOT semaphores' directory (default the system dir)\n"
    "  CRASH           requests carry the crash attribute\n"
    "  IMM             requests carry the flags text IMM\n"
    "  KILL            requests carry the kill-sent attribute\n"
    "  h, help, ?, /h  the program's own usage text, once SETUP.FD has been read\n"
    "  --help          this text (anywhere among the arguments; nothing else runs)\n"
    "  --version       the version (likewise)\n"
    "  --check         the run with every change held back: the files, the\n"
    "                  verdict, the exit code, the semaphores, the log entries\n"
    "                  and the message it would write, touching nothing\n"
    "                  (anywhere among the arguments; exit 0 when the run would\n"
    "                  give a verdict, else 1)\n"
    "  --history       what the activity log holds: per node the transfers that\n"
    "                  broke and the repairs written, and a chart of broken\n"
    "                  transfers per day; --since DAYS the last DAYS days, today\n"
    "                  among them, --node ADDRESS one node; reads the log the run\n"
    "                  writes, or the one named after it (anywhere among the\n"
    "                  arguments; changes nothing; exit 0 when the log was read,\n"
    "                  27 when it cannot be); --format csv or json the same as data\n"
    "  --binkd <cfg>   a binkd node: judges the sessions binkd ended since the\n"
    "                  last such run (the first run: the newest), shows and logs\n"
    "                  each broken transfer (XFERWAT.LOG beside binkd's log, or\n"
    "                  /L:) and exits 13, 14 or 15 for the newest on this node's\n"
    "                  call; binkd repairs it itself, so nothing of binkd's is\n"
    "                  changed and /A is refused; with --history the report of\n"
    "                  binkd's own logs; exit 26 or 28 for a configuration it\n"
    "                  cannot use, 2 for a log it cannot read\n"
    "  --anything-else refused with exit 64, before anything is read or written\n"
    "\n"
    "Switches match in any case, values are taken in upper case, and every path\n"
    "is a DOS path.\n"
    "\n"
    "Environment:\n"
    "  FD                      the mailer's system directory, holding SETUP.FD\n" +
    // Windows speaks of its own drives and its own manual.
    (std::getenv("XFERWAT_WINE_EXE") != nullptr
         ? std::string("  XFERWAT_DRIVE_<LETTER>  optional: a directory to use as that drive,\n"
                       "                          e.g. XFERWAT_DRIVE_C=D:\\FIDO\\C\n"
                       "  NO_COLOR                no colours on the console\n"
                       "\n"
                       "Exit codes: 0 nothing to repair, 13 request the file again, 14 send it\n"
                       "again, 15 poll again; the others are listed in xferwat.txt.\n")
         : std::string("  XFERWAT_DRIVE_<LETTER>  the Linux directory of a DOS drive,\n"
                       "                          e.g. XFERWAT_DRIVE_C=/srv/fido/c\n"
                       "  LC_ALL, LC_TIME, LANG   the order of dates and the time separator\n"
                       "  LC_ALL, LC_CTYPE, LANG  a UTF-8 locale shows code page 437 as UTF-8\n"
                       "  NO_COLOR, TERM          colours only on a terminal, TERM set, NO_COLOR unset\n"
                       "\n"
                       "Exit codes: 0 nothing to repair, 13 request the file again, 14 send it\n"
                       "again, 15 poll again; the others are listed in the manual page.\n"
                       "See man xferwat.\n"));

// Starting from a std::string lets + join the pieces, which two string literals alone do not
// allow. The newline belongs to the expected text because the tests compare the output whole.
const std::string kVersion = std::string("xferwat ") + XFERWAT_VERSION + "\n";

// An argument list and the complete console text it must give. Two tests loop over these rows, one
// without a node and one beside a written node, so a new row has to hold in both settings.
struct OptionCase {
  std::vector<std::string> args;
  std::string text;
};

// The leftmost of --help and --version decides: "--version --help" gives the version, "/A --help
// --version" the help. Ordinary switches and --check do not compete with them, so "--check /A
// --help" still gives the help.
const OptionCase kOptions[] = {
    {{"--help"}, kHelp},
    {{"--version"}, kVersion},
    {{"--help", "/A", "CRASH"}, kHelp},
    {{"--version", "--help"}, kVersion},
    {{"--help", "--version"}, kHelp},
    // Anywhere among the arguments they answer alone: "/A --help" used to
    // run and store a request, which nobody asking for help wants.
    {{"/A", "--help"}, kHelp},
    {{"/A", "CRASH", "--version"}, kVersion},
    {{"/A", "--help", "--version"}, kHelp},
    {{"--check", "/A", "--help"}, kHelp},
};

// Lists the paths at every depth, but not what the files hold: a file rewritten in place leaves
// the list unchanged, so its bytes need a comparison of their own. The names come in the
// iterator's order, unsorted, and a missing directory throws.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    names.push_back(entry.path().string());
  }
  return names;
}

// Takes away what could lead the program to a node: FD is unset and the working directory is a new
// one. Exit code 0 with the exact text then shows that the answer needs neither.
TEST(LongOptions, AnswerWithoutAnyNodeOrVariable) {
  for (const OptionCase& c : kOptions) {
    std::string context = testing::PrintToString(c.args);
    harness::TempDir cwd;
    harness::RunOptions options;
    options.args = c.args;
    options.unset = {"FD"};
    options.cwd = cwd.path;
    options.env = {{"TERM", "xterm"}};
    harness::RunResult r = harness::Run(options);
    EXPECT_FALSE(r.timedOut) << context;
    EXPECT_EQ(r.exitCode, 0) << context;
    EXPECT_EQ(r.console, c.text) << context;
    // The directory is made anew for each row, so an entry found here comes from this run and not
    // from an earlier one.
    EXPECT_TRUE(Entries(cwd.path).empty()) << context;
  }
}

TEST(LongOptions, GoToStandardOutputOnly) {
  for (const char* option : {"--help", "--version"}) {
    harness::RunOptions options;
    options.args = {option};
    options.cwd = "/";
    harness::RunResult r = harness::Run(options);
    EXPECT_EQ(r.exitCode, 0) << option;
    // The std::string makes this compare characters; option == "--help" would compare two
    // pointers.
    EXPECT_EQ(r.console, std::string(option) == "--help" ? kHelp : kVersion) << option;
    EXPECT_EQ(r.errors, "") << option;
  }
}

// The mailer's log ends in a broken transfer, so there is real work to be done here: the same log
// with /A alone ends with 13 in WordsWithOneDashAreIgnored. Exit code 0 therefore shows that the
// option answered in place of the run.
TEST(LongOptions, ANodeIsNeitherReadNorWritten) {
  for (const OptionCase& c : kOptions) {
    std::string context = testing::PrintToString(c.args);
    harness::Node node;
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    // Taken after Write, so the node's own files are the baseline and a newly stored message would
    // show as an extra path.
    std::vector<std::string> before = Entries(node.root);
    std::string setup = fixtures::ReadFile(node.Host("FD/SETUP.FD"));
    harness::RunResult r = node.Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << context;
    EXPECT_EQ(r.console, c.text) << context;
    EXPECT_EQ(Entries(node.root), before) << context;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/SETUP.FD")), setup) << context;
  }
}

// A word that begins with "--" and is none of ours is refused before
// anything is read or written: a misspelt --check used to do the real job.
TEST(LongOptions, AnUnknownOneIsRefusedBeforeAnything) {
  // The second field is the word as the error line shows it, which in the last row differs from
  // the argument.
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // Matching is exact: another case, an added "=all" and a bare "--" are all unknown. Of several
  // unknown words the first is named, so "--check --verbose --x" reports --verbose. The escape
  // character is shown as "?", which keeps the erase-display sequence in the last row from
  // reaching the terminal.
  const Case cases[] = {
      {{"--chek", "/A"}, "--chek"},
      {{"/A", "--Check"}, "--Check"},
      {{"--HELP", "/A"}, "--HELP"},
      {{"--help=all"}, "--help=all"},
      {{"--"}, "--"},
      // Refused whatever else stands, --help and --check too.
      {{"/A", "--chek", "--help"}, "--chek"},
      {{"--check", "--verbose", "--x"}, "--verbose"},
      {{"--node\x1b[2J"}, "--node?[2J"},
  };
  for (const Case& c : cases) {
    std::string context = testing::PrintToString(c.args);
    harness::Node node;
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    std::vector<std::string> before = Entries(node.root);
    harness::RunResult r = node.Run(c.args);
    EXPECT_EQ(r.exitCode, 64) << context;
    // The refusal goes to the error output alone, and no start-up lines may have been printed
    // before it.
    EXPECT_EQ(r.console, "") << context;
    EXPECT_EQ(r.errors, "xferwat: unknown option " + c.named + " (see xferwat --help)\n") << context;
    EXPECT_EQ(Entries(node.root), before) << context;
  }
  // The same refusal with FD unset: the exit code stays 64, so the word is judged without the
  // system directory.
  harness::RunOptions noFd;
  noFd.args = {"--chek"};
  noFd.unset = {"FD"};
  harness::RunResult r = harness::Run(noFd);
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.errors, "xferwat: unknown option --chek (see xferwat --help)\n");
}

// A temporary message name is random: eight hex digits before ".$$$".
std::string MaskTemporaryName(std::string text) {
  // Each name is overwritten by eight characters for eight, so later positions stay valid and the
  // search can go on at at + 1. "0000ABCD.$$$" has at = 8 and becomes "########.$$$". The test at
  // >= 8 keeps the unsigned at - 8 from wrapping round.
  for (std::size_t at = text.find(".$$$"); at != std::string::npos && at >= 8; at = text.find(".$$$", at + 1)) {
    text.replace(at - 8, 8, "########");
  }
  return text;
}

// --check counts anywhere, as --help and --version do, and the other words
// are its switches in their order.
TEST(LongOptions, CheckCountsAnywhere) {
  // One node serves all four runs, which works because --check stores nothing: had the first run
  // written 2.MSG, that number would be taken and the next report would name another.
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  std::vector<std::string> before = Entries(node.root);
  harness::RunResult first = node.Run({"--check", "/A", "KILL"});
  ASSERT_EQ(first.exitCode, 0);
  // The message line proves that /A took effect under --check, so the equal texts below are not
  // merely equally empty reports.
  ASSERT_NE(first.console.find("message              C:\\FD\\NETMAIL\\2.MSG\n"), std::string::npos)
      << first.console;
  // /A stays before KILL in each list, so the place of --check is what varies; the last list gives
  // it twice, which must change nothing.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/A", "--check", "KILL"}, {"/A", "KILL", "--check"}, {"--check", "/A", "--check", "KILL"}}) {
    std::string context = testing::PrintToString(args);
    harness::RunResult r = node.Run(args);
    EXPECT_EQ(r.exitCode, 0) << context;
    // Both sides are masked because the random name differs from run to run, while the rest of the
    // report must match.
    EXPECT_EQ(MaskTemporaryName(r.console), MaskTemporaryName(first.console)) << context;
    EXPECT_EQ(r.errors, "") << context;
    EXPECT_EQ(Entries(node.root), before) << context;
  }
}

// The words of the history listing are known, so never refused; until that
// listing comes they leave the run as it was.
TEST(LongOptions, TheHistoryWordsAreKnown) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--history"}, {"--history", "--since", "7"}, {"--node", "2:246/1", "--history"}}) {
    std::string context = testing::PrintToString(args);
    harness::Node node;
    node.Write();
    harness::RunResult r = node.Run(args);
    // Only the refusal is ruled out, by its exit code here and its wording below; what else the
    // run returns is left open.
    EXPECT_NE(r.exitCode, 64) << context;
    EXPECT_EQ(r.errors.find("unknown option"), std::string::npos) << context << r.errors;
  }
}

// Words with one dash are switches' words: unknown ones are ignored, and
// the run goes on as without them.
TEST(LongOptions, WordsWithOneDashAreIgnored) {
  struct Case {
    std::vector<std::string> args;
  };
  // Each list holds a long option's name with one dash too few. If dashes were simply stripped,
  // these would act as --help, --check or --version and end with 0 instead of 13.
  const Case cases[] = {
      {{"-help", "/A"}}, {{"-check", "/A"}}, {{"/A", "-version"}},
  };
  // The reference node stays alive through the loop, which reads its log text and its stored
  // message again.
  harness::Node plain;
  plain.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  plain.Write();
  harness::RunResult reference = plain.Run({"/A"});
  ASSERT_EQ(reference.exitCode, 13);
  for (const Case& c : cases) {
    std::string context = testing::PrintToString(c.args);
    harness::Node node;
    node.mailerLog = plain.mailerLog;
    node.Write();
    harness::RunResult r = node.Run(c.args);
    EXPECT_EQ(r.exitCode, 13) << context;
    EXPECT_EQ(r.console, reference.console) << context;
    // The messages are compared byte for byte, date field included, so both runs must see the same
    // time.
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")),
              fixtures::ReadFile(plain.Host("FD/NETMAIL/2.MSG")))
        << context;
  }
  // The counterpart with two dashes: --help wins over the /A before it, even with FD unset.
  harness::RunOptions noFd;
  noFd.args = {"/A", "--help"};
  noFd.unset = {"FD"};
  harness::RunResult r = harness::Run(noFd);
  // Answered before FD is looked at, as --help first always was.
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, kHelp);
}

}  // namespace
