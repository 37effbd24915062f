/*
 * Runs the program with different command-line words and compares the console, standard error,
 * exit code and log files with what those words should bring about. A test lays out a node on
 * disk, changes it where the case needs it, runs the binary in it and then looks at the result and
 * at the files left behind. Settings of a node have to be made before Write, removals after it.
 * Help words come first, then words that are no switch, then the paths given by switches and how
 * they are cut.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

using Words = std::vector<std::string>;

// Compared as a whole right after the banner, so one changed blank or line end fails the help
// tests.
const std::string kUsage =
    "Syntax: XFERWAT [/A] [/L:<path\\logfile>]\n"
    "                     [/S:<path\\lstcfile>]\n"
    "                     [/P:<path\\pwdfile>]\n"
    "\n"
    "[/A]                : Action if incomplete Files/Mail received, Auto-mode\n"
    "[/L:<path\\logfile>] : Path\\Name of Your wanted logfile\n"
    "                      default is XFERWAT.LOG in Your FD-System-dir\n"
    "[/S:<path\\lstcfile] : Path\\Name of Your wanted lastcall-file\n"
    "                      default is LASTCALL.FD in Your FD-System-dir\n"
    "[/P:<path\\pwdfile>] : Path\\Name of an optional Password-file\n"
    "                      default is XFERWAT.PWD in Your FD-System-dir\n";

// A help word counts in either case and at any place among the words: in "crash /h KILL" the
// middle one decides, and the words around it have no effect.
TEST(HelpWords, ShowTheUsageAndEndWithZeroBeforeTheLog) {
  for (const Words& words : std::vector<Words>{
           {"help"}, {"HELP"}, {"?"}, {"/H"}, {"h"}, {"/A", "help"}, {"crash", "/h", "KILL"}}) {
    // A fresh node for each list of words, so that a log left by one run cannot spoil the check
    // for a missing log in the next.
    harness::Node node;
    node.Write();
    harness::RunResult r = node.Run(words);
    std::string context = testing::PrintToString(words);
    EXPECT_FALSE(r.timedOut) << context;
    EXPECT_EQ(r.exitCode, 0) << context;
    EXPECT_EQ(r.console, harness::Banner() + kUsage) << context;
    EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG"))) << context;
  }
}

TEST(HelpWords, NothingIsWrittenAtAGivenLogPathEither) {
  harness::Node node;
  node.Write();
  // The directory exists, so a missing WATCH.LOG can only come from the help word and not from a
  // path that could not be opened.
  fixtures::MakeDirectories(node.Host("LOGS"));
  harness::RunResult r = node.Run({"/L:C:\\LOGS\\WATCH.LOG", "help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, harness::Banner() + kUsage);
  EXPECT_FALSE(fixtures::FileExists(node.Host("LOGS/WATCH.LOG")));
  EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG")));
}

// The mailer's configuration is checked before the words are acted on: with "help" given, a broken
// node still ends with its own code and line, and no usage is shown.
TEST(HelpWords, ABadMailerConfigurationEndsTheRunFirst) {
  struct Case {
    const char* name;
    int exitCode;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"no FD", 25, "Environment-variable FD not found - aborting!\n"},
      {"no SETUP.FD", 24, "Configuration-file SETUP.FD not found - aborting!\n"},
      {"bad signature", 23, "Configuration-file SETUP.FD corrupted, aborting!\n"},
  };
  for (const Case& c : cases) {
    harness::Node node;
    std::string name = c.name;
    // The length 5 keeps the closing NUL in the signature, which a plain literal would lose. It is
    // set before Write, which lays the setup down on disk.
    if (name == "bad signature") node.setup.signature = std::string("Xefa\0", 5);
    node.Write();
    if (name == "no SETUP.FD") std::remove(node.Host("FD/SETUP.FD").c_str());
    harness::RunOptions options;
    options.args = {"help"};
    if (name == "no FD") options.unset = {"FD"};
    harness::RunResult r = node.Run(options);
    EXPECT_EQ(r.exitCode, c.exitCode) << name;
    EXPECT_EQ(r.console, harness::Banner() + c.line) << name;
    EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG"))) << name;
  }
}

// Near misses of the help words: "?" and "/H" show the usage, but "/?" and "-h" do not, and "help"
// does so only without a slash.
TEST(Switches, NotAHelpWordLetsTheRunGoOn) {
  for (const Words& words : std::vector<Words>{{"/?"}, {"-h"}, {"FOO"}, {"/help"}}) {
    harness::Node node;
    node.Write();
    harness::RunResult r = node.Run(words);
    std::string context = testing::PrintToString(words);
    EXPECT_EQ(r.exitCode, 0) << context;
    // A search backwards from position 0 can match only at the very start, so this tests a prefix
    // and leaves the rest of the console open.
    EXPECT_EQ(r.console.rfind(harness::Banner() + "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n", 0), 0u)
        << context << "\n" << r.console;
    EXPECT_EQ(r.console.find("Syntax:"), std::string::npos) << context;
    EXPECT_TRUE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG"))) << context;
  }
}

// A word the run does not act on as typed changes nothing of the console or
// the exit code, and one line on standard error says what became of it, in
// the run and in the check alike.
TEST(Switches, AWordThatIsNoSwitchIsSaid) {
  struct Case {
    Words words;
    std::string said;
    Words same;  // the words that give the same run
  };
  // A later word can change an earlier one. With /L:X before XWATCH.LOG, the X is taken off and
  // WATCH.LOG remains; a word equal to the whole earlier value leaves nothing, hence the default.
  // A refused /AUTO still uses up the place of /A, so the /A after it does nothing either. The
  // escape byte in the last case is shown as a question mark.
  const Case cases[] = {
      {{"-A"}, "xferwat: -A is no switch (switches begin with /) and is ignored\n", {}},
      {{"/AUTO"}, "xferwat: /AUTO is no switch (/A stands alone) and is ignored\n", {}},
      {{"/A/L:x"}, "xferwat: /A/L:x is no switch (/A stands alone) and is ignored\n", {}},
      {{"/AUTO", "/A"},
       "xferwat: /AUTO is no switch (/A stands alone) and is ignored\n"
       "xferwat: /A is ignored: its switch is taken by the earlier /AUTO\n",
       {}},
      {{"/A", "/a"}, "xferwat: /a is given again and is ignored: the first counts\n", {"/A"}},
      {{"/A", "crashed", "ed"},
       "xferwat: crashed is no switch (CRASH stands alone) and is ignored\n"
       "xferwat: ed is no switch; after the earlier crashed it is taken as CRASH\n",
       {"/A", "CRASH"}},
      {{"/L:X", "XWATCH.LOG"}, "xferwat: XWATCH.LOG is no switch; after the earlier /L:X it is taken as /L:WATCH.LOG\n",
       {"/L:WATCH.LOG"}},
      {{"/L:C:\\FD\\X.LOG", "C:\\FD\\X.LOG"},
       "xferwat: C:\\FD\\X.LOG is no switch; it undoes the earlier /L:C:\\FD\\X.LOG, and the default is taken\n",
       {}},
      {{"/?", "foo\x1b"},
       "xferwat: /? is no switch and is ignored\n"
       "xferwat: foo? is no switch and is ignored\n",
       {}},
  };
  for (const Case& c : cases) {
    std::string context = testing::PrintToString(c.words);
    harness::Node node;
    // An incomplete file gives /A something to act on, so the runs compared below do more than
    // start and stop.
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    // The check first: it changes nothing the run then meets.
    Words checked = c.words;
    // Only the copy gets --check; c.words stays as typed for the real run.
    checked.insert(checked.begin(), "--check");
    harness::RunOptions options = node.Options(checked);
    // Relative names such as WATCH.LOG are resolved from here, so each run works in the FD
    // directory of its own node.
    options.cwd = node.Host("FD");
    EXPECT_EQ(node.Run(options).errors, c.said) << context;
    options = node.Options(c.words);
    options.cwd = node.Host("FD");
    harness::RunResult r = node.Run(options);
    EXPECT_EQ(r.errors, c.said) << context;
    // The comparison run gets a node of its own with the same mailer log, as the first run may
    // have left files that would change the outcome.
    harness::Node plain;
    plain.mailerLog = node.mailerLog;
    plain.Write();
    options = plain.Options(c.same);
    options.cwd = plain.Host("FD");
    harness::RunResult asTyped = plain.Run(options);
    EXPECT_EQ(r.exitCode, asTyped.exitCode) << context;
    EXPECT_EQ(r.console, asTyped.console) << context;
    // The words in same must themselves pass without remark, or they would be no measure for the
    // run above.
    EXPECT_EQ(asTyped.errors, "") << context;
  }
}

TEST(Switches, LogPathFromTheCommandLineInUpperCase) {
  harness::Node node;
  node.Write();
  fixtures::MakeDirectories(node.Host("LOGS"));
  // Typed in small letters, shown in capitals, and made on the host as LOGS/WATCH.LOG.
  harness::RunResult r = node.Run({"/l:c:\\logs\\watch.log"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console.rfind(harness::Banner() + "Writing to Logfile: C:\\LOGS\\WATCH.LOG\n", 0), 0u)
      << r.console;
  EXPECT_TRUE(fixtures::FileExists(node.Host("LOGS/WATCH.LOG")));
  EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG")));
}

TEST(Switches, FirstLogPathWins) {
  harness::Node node;
  node.Write();
  // Both directories exist, so either log could be made and only the choice between the switches
  // decides.
  fixtures::MakeDirectories(node.Host("A"));
  fixtures::MakeDirectories(node.Host("B"));
  harness::RunResult r = node.Run({"/L:C:\\A\\X.LOG", "/L:C:\\B\\X.LOG"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fixtures::FileExists(node.Host("A/X.LOG")));
  EXPECT_FALSE(fixtures::FileExists(node.Host("B/X.LOG")));
}

TEST(Switches, LastCallPathFromTheCommandLine) {
  harness::Node node;
  node.Write();
  // ELSE is never made: the path in the error line shows that the switch was taken instead of the
  // default.
  harness::RunResult r = node.Run({"/S:C:\\ELSE\\LASTCALL.FD"});
  EXPECT_EQ(r.exitCode, 22);
  EXPECT_NE(r.console.find("Information-file C:\\ELSE\\LASTCALL.FD not found - aborting!\n"),
            std::string::npos)
      << r.console;
}

// A path value longer than 71 characters is cut, and the cut is said on
// standard error, by the run and by the check alike: the switch, the value
// as given and what it became.
TEST(Switches, ACutPathIsSaid) {
  const std::string tail(70, 'x');  // with "c:\l\" a value of 74 characters
  struct Case {
    std::string word;
    int exitCode;
  };
  // Only /S: ends with 22, as there is no last-call file under the cut name. The other three runs
  // end with 0 although L starts out empty.
  const Case cases[] = {
      {"/l:c:\\l\\" + tail, 0},
      {"/S:c:\\l\\" + tail, 22},
      {"/n:c:\\l\\" + tail, 0},
      {"/p:c:\\l\\" + tail, 0},
  };
  for (const Case& c : cases) {
    harness::Node node;
    node.Write();
    fixtures::MakeDirectories(node.Host("L"));
    // Drops the slash, the letter and the colon; the message repeats the value in the case it was
    // typed.
    std::string given = c.word.substr(3);
    // The 5 characters of "c:\l\" and the tail of 70 make 75. The first 71 are kept, so 66 of the
    // tail remain, in capitals.
    std::string became = "C:\\L\\" + std::string(66, 'X');
    std::string said = "xferwat: the " + std::string(1, '/') + static_cast<char>(std::toupper(c.word[1])) +
                       ": value is longer than 71 characters and is cut: " + given + " becomes " + became + "\n";
    harness::RunResult r = node.Run({c.word});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.word;
    // Only the start is compared, as more lines may follow; the check must then give exactly the
    // same standard error.
    EXPECT_TRUE(r.errors.starts_with(said)) << c.word << "\n" << r.errors;
    harness::RunResult check = node.Run({"--check", c.word});
    EXPECT_EQ(check.errors, r.errors) << c.word;
    // The check repeats the message on the console behind a label, without the 9 characters of
    // "xferwat: ".
    std::string line = "cut                  " + said.substr(9);
    EXPECT_NE(check.console.find(line), std::string::npos) << c.word << "\n" << check.console;
  }
  // The log, cut, is made under its cut name.
  harness::Node node;
  node.Write();
  fixtures::MakeDirectories(node.Host("L"));
  harness::RunResult r = node.Run({"/L:C:\\L\\" + tail});
  EXPECT_TRUE(fixtures::FileExists(node.Host("L/" + std::string(66, 'X'))));
  // 71 characters fit, and nothing is said.
  for (const std::string& word : {"/L:C:\\L\\" + std::string(66, 'y'), std::string("/L:")}) {
    // The path is 5 and 66 characters, exactly the limit; one more would be cut. The bare /L:
    // shows that an empty value is accepted in silence too.
    r = node.Run({word});
    EXPECT_EQ(r.exitCode, 0) << word;
    EXPECT_EQ(r.errors, "") << word;
  }
}

}  // namespace
