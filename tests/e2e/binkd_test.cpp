// xferwat --binkd against the real binkd: two nodes on the loopback, every
// break made by killing a session process of binkd's in the middle of a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/binkd_nodes.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

using binkd::Nodes;

// Each plain run moves the mark that tells which sessions are already judged, so two calls in a
// row do not give the same result. A call with --check leaves the mark alone.
harness::RunResult Judge(const Nodes& nodes, std::vector<std::string> more = {}) {
  harness::RunOptions options;
  options.args = {"--binkd", nodes.ours.config};
  options.args.insert(options.args.end(), more.begin(), more.end());
  return harness::Run(options);
}

std::string ActivityLog(const Nodes& nodes) { return fixtures::ReadFile(nodes.ours.dir + "/XFERWAT.LOG"); }

// Each run that logs something puts this in front of its entries, so the number of headers in an
// expected log is the number of such runs. The 126 is the year counted from 1900, here 2026.
const std::string kLogHeader = "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n";

// What a judging run prints before it says anything about sessions. The expected texts add their
// own lines to it; a run with --check prints none of this.
std::string Start(const Nodes& nodes) {
  return harness::Banner() + "Checking: " + nodes.ours.log + "\nSearching for sessions since the last run\n";
}

class BinkdTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the tests on this fixture need a real
  // binkd. The BinkdInput and BinkdHistory tests write their logs by hand and run without it.
  void SetUp() override {
    if (!binkd::Installed()) GTEST_SKIP() << "binkd is not installed";
  }
};

// Three runs against one pair of nodes, each starting from the mark the one before it left: a
// broken session gives 13, the resumed one gives 0, and then there is nothing to judge. The
// activity log is compared whole after each, which shows that a run appends and never rewrites.
TEST_F(BinkdTest, AFileReceivedOnOurCallBrokenIsThirteenThenBinkdResumesIt) {
  Nodes nodes;
  nodes.theirs.slow = true;
  // Configure comes after each change to a side's settings and before the call that needs them.
  // The slow sender leaves time to kill the session while the file is still under way.
  nodes.Configure();
  std::string file = nodes.Offer(nodes.theirs, "NODELIST.Z51", 200000);
  nodes.Call(nodes.ours, nodes.theirs, &nodes.theirs, "NODELIST.Z51");
  // The part received is not in the inbound under the file's own name, which proves that the break
  // came before the end of the file.
  EXPECT_FALSE(std::filesystem::exists(nodes.ours.inbound + "/NODELIST.Z51"));

  harness::RunResult run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 13) << run.errors;
  EXPECT_EQ(binkd::WithoutTimes(run.console),
            Start(nodes) +
                "First run on this log: judging its newest session\n"
                "Writing to Logfile: " + nodes.ours.dir + "/XFERWAT.LOG\n"
                "Outbound session with 2:1/2.0, ended <time>\n"
                "Incomplete file NODELIST.Z51 received!\n"
                "binkd keeps the part received and resumes it on the next session\n"
                "Its a file, You should request again!\n\r\n"
                "exiting with errorlevel 13\n\r\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n");

  // binkd's next session, at full speed, resumes the file and ends it whole.
  nodes.theirs.slow = false;
  nodes.Configure();
  nodes.Call(nodes.ours, nodes.theirs);
  ASSERT_TRUE(std::filesystem::exists(nodes.ours.inbound + "/NODELIST.Z51"))
      << fixtures::ReadFile(nodes.ours.log) << fixtures::ReadFile(nodes.theirs.log);
  // Offer gave back the path of the file sent. Equal bytes show that the part kept from the broken
  // session and the rest sent now were joined correctly.
  EXPECT_EQ(fixtures::ReadFile(nodes.ours.inbound + "/NODELIST.Z51"), fixtures::ReadFile(file));
  run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(binkd::WithoutTimes(run.console), Start(nodes) +
                                                  "Writing to Logfile: " + nodes.ours.dir + "/XFERWAT.LOG\n"
                                                  "No problem, received/sent Files OK!\n\r\n");
  // The second run adds a header and one entry below the old ones. It does not repeat the line
  // about a first run either, since it has a mark to start from.
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n" +
                                    kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n");

  // Nothing new: nothing judged twice, nothing logged.
  run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 0);
  // No line names the activity log this time, because nothing is written to it: a run without new
  // sessions leaves not even a header.
  EXPECT_EQ(run.console, Start(nodes) + "No session ended since the last run\n");
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n" +
                                    kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n");
}

// Each kind of break, made by binkd itself, and what the first run says of it.
TEST_F(BinkdTest, EachBreakOfBinkdsOwnGivesItsLinesEntryAndExitCode) {
  // The flags choose the roles: weCall who dials, weSend who offers the file, killTheirs whose
  // process dies. The expected session line, Outbound or Inbound, follows from weCall too.
  struct Case {
    const char* what;
    bool weCall;
    bool weSend;
    const char* file;
    bool killTheirs;  // else ours
    int exitCode;
    const char* lines;  // after the session line
    const char* entry;
  };
  // On our own calls the code tells what is left to do: 14 for a file to send again, 15 for a mail
  // packet, which the .pkt name reveals. The last row is broken as well and gets its lines and its
  // log entry, yet it ends with 0, because a call made by the other side does not set the code.
  const Case cases[] = {
      {"a file we send on our call", true, true, "REPORT.ZIP", true, 14,
       "Incomplete file REPORT.ZIP sent!\n"
       "binkd keeps it in its outbound and sends it again on the next session\n"
       "Its a file, You should send again!\n\r\nexiting with errorlevel 14\n\r\n",
       "File to 2:1/2.0 incomplete sent"},
      {"a mail packet received on our call", true, false, "0000abcd.pkt", true, 15,
       "Incomplete file 0000abcd.pkt received!\n"
       "binkd dropped the partial packet: the other side sends it again\n"
       "Oh, its a mailpacket, You should poll again!\n\r\nexiting with errorlevel 15\n\r\n",
       "Mailpacket from 2:1/2.0 incomplete received"},
      {"a file received on their call, our session process killed", false, false, "NODEDIFF.A51", false, 0,
       "Incomplete file NODEDIFF.A51 received!\n"
       "binkd keeps the part received and resumes it on the next session\n",
       "File NODEDIFF.A51 from 2:1/2.0 incomplete received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Nodes nodes;
    // References into nodes, not copies: setting slow on the sender has to reach the side that
    // Configure works on.
    binkd::Side& sender = c.weSend ? nodes.ours : nodes.theirs;
    sender.slow = true;
    nodes.Configure();
    nodes.Offer(sender, c.file, 200000);
    binkd::Side& caller = c.weCall ? nodes.ours : nodes.theirs;
    binkd::Side& called = c.weCall ? nodes.theirs : nodes.ours;
    nodes.Call(caller, called, c.killTheirs ? &nodes.theirs : &nodes.ours, c.file);

    harness::RunResult run = Judge(nodes);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_EQ(binkd::WithoutTimes(run.console),
              Start(nodes) + "First run on this log: judging its newest session\nWriting to Logfile: " +
                  nodes.ours.dir + "/XFERWAT.LOG\n" + (c.weCall ? "Outbound" : "Inbound") +
                  " session with 2:1/2.0, ended <time>\n" + c.lines)
        << fixtures::ReadFile(nodes.ours.log);
    EXPECT_EQ(ActivityLog(nodes), kLogHeader + "! 10:00:00  " + c.entry + "\r\n");
    // binkd keeps what it has to send again; nothing of its own is changed.
    if (c.weSend) {
      // The name is net 1 and node 2 in four hex digits each, for 2:1/2. The list still holds the
      // file's path unaltered, so binkd will offer it again and the run has not touched it.
      EXPECT_EQ(fixtures::ReadFile(nodes.ours.outbound + "/00010002.flo"), nodes.ours.dir + "/" + c.file + "\n");
    }
  }
}

// Every file under dir, by its path, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  // Unlike a listing this keeps the contents, so a file changed in place shows up as well as a new
  // or missing one. Directories are left out, and an added empty one would pass unseen.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().string()] = fixtures::ReadFile(entry.path().string());
  }
  return files;
}

// binkd's own clock dates its lines: the moments of the report as "<moment>".
std::string WithoutMoments(const std::string& text) {
  static const std::regex kMoment("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");
  static const std::regex kDay("[0-9]{4}-[0-9]{2}-[0-9]{2}");
  // Moments go first. If the days were replaced before them, "2026-12-20 10:00" would become
  // "<day> 10:00" and the pattern for a moment would no longer fit.
  return std::regex_replace(std::regex_replace(text, kMoment, "<moment>"), kDay, "<day>");
}

TEST_F(BinkdTest, SessionsBetweenRunsAreJudgedOnceEachAndTheNewestOfOurCallsGivesTheCode) {
  Nodes nodes;
  nodes.Call(nodes.ours, nodes.theirs);
  // This clean session is judged to put a mark into the log, so that the next run has two sessions
  // behind the mark instead of being a first run that takes the newest alone.
  harness::RunResult run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n");

  // Their call breaks as they send, then ours breaks the same file again.
  nodes.theirs.slow = true;
  nodes.Configure();
  nodes.Offer(nodes.theirs, "NODELIST.Z51", 200000);
  nodes.Call(nodes.theirs, nodes.ours, &nodes.theirs, "NODELIST.Z51");
  // The order of the two calls matters: ours is the later one and it breaks, hence 13. The same
  // file broken twice is two sessions, and each is told and logged on its own.
  nodes.Call(nodes.ours, nodes.theirs, &nodes.theirs, "NODELIST.Z51");
  run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 13) << run.errors;
  EXPECT_EQ(binkd::WithoutTimes(run.console),
            Start(nodes) + "Writing to Logfile: " + nodes.ours.dir +
                "/XFERWAT.LOG\n"
                "Inbound session with 2:1/2.0, ended <time>\n"
                "Incomplete file NODELIST.Z51 received!\n"
                "binkd keeps the part received and resumes it on the next session\n"
                "Outbound session with 2:1/2.0, ended <time>\n"
                "Incomplete file NODELIST.Z51 received!\n"
                "binkd keeps the part received and resumes it on the next session\n"
                "Its a file, You should request again!\n\r\nexiting with errorlevel 13\n\r\n");
  // One header for the run, with both sessions below it, oldest first.
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n" + kLogHeader +
                                    "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n"
                                    "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n");

  // A rotated log is told, and the new one starts at its newest session.
  std::filesystem::rename(nodes.ours.log, nodes.ours.log + ".1");
  // The log was renamed, so binkd starts a new one with its next session, and the mark of the last
  // run no longer fits it. At full speed the waiting file arrives whole, and the newest session is
  // a good one.
  nodes.theirs.slow = false;
  nodes.Configure();
  nodes.Call(nodes.ours, nodes.theirs);
  run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.console, Start(nodes) +
                             "The log is not the one of the last run: judging its newest session\n"
                             "Writing to Logfile: " + nodes.ours.dir + "/XFERWAT.LOG\n"
                             "No problem, received/sent Files OK!\n\r\n");
}

TEST_F(BinkdTest, CheckTellsWhatTheRunWouldJudgeAndChangesNothing) {
  Nodes nodes;
  nodes.ours.slow = true;
  nodes.Configure();
  nodes.Offer(nodes.ours, "REPORT.ZIP", 200000);
  nodes.Call(nodes.ours, nodes.theirs, &nodes.theirs, "REPORT.ZIP");
  // Taken after the broken session and before the check, over both nodes and their common
  // directory.
  std::map<std::string, std::string> before = Tree(nodes.dir.path);
  harness::RunResult check = Judge(nodes, {"--check"});
  // The check itself succeeded, so it ends with 0; the 14 in its text is the code that a run would
  // give.
  EXPECT_EQ(check.exitCode, 0) << check.errors;
  const std::string& d = nodes.ours.dir;
  EXPECT_EQ(binkd::WithoutTimes(check.console),
            "binkd configuration  " + nodes.ours.config + "\n"
            "binkd's log          " + nodes.ours.log + "  found\n"
            "activity log         " + d + "/XFERWAT.LOG  missing, will be created\n"
            "last run's mark      " + d + "/XFERWAT.BKD  missing: the newest session alone is judged\n"
            "sessions to judge    1\n"
            "broken               Outbound session with 2:1/2.0, ended <time>: REPORT.ZIP sent, a file\n"
            "  log entry          ! File to 2:1/2.0 incomplete sent\n"
            "exit code            14\n"
            "changes              none to binkd's files; the run appends to the activity log and keeps its mark\n");
  // This covers the two files the check speaks of: neither the activity log nor the mark has been
  // created.
  EXPECT_EQ(Tree(nodes.dir.path), before);
  // The run then does what the check told.
  EXPECT_EQ(Judge(nodes).exitCode, 14);
}

TEST_F(BinkdTest, HistoryReadsBothLogsAsTextCsvAndJson) {
  Nodes nodes;
  nodes.theirs.slow = true;
  nodes.Configure();
  nodes.Offer(nodes.theirs, "NODELIST.Z51", 200000);
  nodes.Call(nodes.ours, nodes.theirs, &nodes.theirs, "NODELIST.Z51");
  // The two runs in this test matter for its end, where the activity log they write is itself read
  // with --history.
  EXPECT_EQ(Judge(nodes).exitCode, 13);
  nodes.theirs.slow = false;
  nodes.Configure();
  nodes.Call(nodes.ours, nodes.theirs);
  EXPECT_EQ(Judge(nodes).exitCode, 0);

  // binkd's own clock dates its lines, so the report runs on it too.
  auto history = [&](const binkd::Side& side, std::vector<std::string> more) {
    harness::RunOptions options;
    options.args = {"--history", "--binkd", side.config};
    options.args.insert(options.args.end(), more.begin(), more.end());
    // An empty time leaves the program on the real clock, the one binkd wrote its lines by. On the
    // harness's fixed date the sessions could lie in the future or in the wrong year.
    options.fakeTime = "";
    return harness::Run(options);
  };
  harness::RunResult ours = history(nodes.ours, {});
  EXPECT_EQ(ours.exitCode, 0) << ours.errors;
  // The chart's week begins on a Monday, so the day's place in it is the weekday's.
  EXPECT_TRUE(std::regex_match(
      WithoutMoments(ours.console),
      std::regex(std::regex_replace("binkd's log " + nodes.ours.log, std::regex("[.]"), "[.]") +
                 ": 2 sessions on <day>, 1 without a problem\n"
                 "\n"
                 "                          broken transfers  sessions\n"
                 "Node                       Rcvd  Sent  Mail  Failed  Last broken       Files most often broken\n"
                 "2:1/2[.]0                      1     0     0       1  <moment>  NODELIST[.]Z51 [(]1[)]\n"
                 "\n"
                 "Broken transfers per day, <day> to <day> [(][.] none, - 1, [+] 2, [*] 3 or 4, # 5 or more[)]:\n"
                 "<day>  [ ]*-\n")))
      << ours.console;
  // The same broken transfer read from the other side's log: there it counts as sent, not
  // received, and the node named is ours, 2:1/1.0.
  harness::RunResult csv = history(nodes.theirs, {"--format", "csv"});
  EXPECT_EQ(csv.exitCode, 0) << csv.errors;
  EXPECT_EQ(WithoutMoments(csv.console),
            "node,received,sent,mail_packets,sessions_failed,last_broken,files\n"
            "2:1/1.0,0,1,0,1,<moment>,NODELIST.Z51 (1)\n");
  // The node is asked for as 2:1/2 and reported as 2:1/2.0, the missing point being taken as 0.
  // Two sessions with one good one leave a single failure, the same numbers the text report gives.
  harness::RunResult json = history(nodes.ours, {"--format", "json", "--node", "2:1/2"});
  EXPECT_EQ(json.exitCode, 0) << json.errors;
  EXPECT_EQ(WithoutMoments(json.console),
            "{\n"
            "  \"log\": \"" + nodes.ours.log + "\",\n"
            "  \"kind\": \"binkd\",\n"
            "  \"since\": null,\n"
            "  \"node\": \"2:1/2.0\",\n"
            "  \"sessions\": 2,\n"
            "  \"without_problem\": 1,\n"
            "  \"first_day\": \"<day>\",\n"
            "  \"last_day\": \"<day>\",\n"
            "  \"dated_after_today\": 0,\n"
            "  \"skipped_lines\": 0,\n"
            "  \"nodes\": [\n"
            "    {\"node\": \"2:1/2.0\", \"received\": 1, \"sent\": 0, \"mail_packets\": 0, \"sessions_failed\": 1, "
            "\"last_broken\": \"<moment>\", \"files\": [{\"name\": \"NODELIST.Z51\", \"count\": 1}]}\n"
            "  ],\n"
            "  \"days\": [\n"
            "    {\"day\": \"<day>\", \"broken\": 1}\n"
            "  ]\n"
            "}\n");

  // The activity log the run wrote is one like any other for plain --history.
  harness::RunOptions plain;
  // This run keeps the fixed clock. The moment of the break is 10:00 on 20 December, when Judge
  // wrote the entry, and not the time in binkd's log. The later good session adds no count, and
  // the columns are those of an activity log, with polls, requests and sends.
  plain.args = {"--history", nodes.ours.dir + "/XFERWAT.LOG", "--format", "csv"};
  harness::RunResult activity = harness::Run(plain);
  EXPECT_EQ(activity.exitCode, 0) << activity.errors;
  EXPECT_EQ(activity.console,
            "node,received,sent,mail_packets,polls,requests,sends,last_broken,files\n"
            "2:1/2.0,1,0,0,0,0,0,2026-12-20 10:00,NODELIST.Z51 (1)\n");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in, so a replacement that contains what it
  // replaces does not loop: "." to ".." turns "a.b" into "a..b". from must not be empty, as an
  // empty text is found at each place and the loop would never end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Put in front of PATH, this makes the bare name xferwat in the hook and in the example commands
// mean the program under test and not one installed on the host.
std::string ProgramDir() { return std::filesystem::path(XFERWAT_BINARY).parent_path().string(); }

// The example files as a sysop copies them, with the node's configuration named.
TEST_F(BinkdTest, ThePerlHookJudgesEachSessionAsBinkdEndsIt) {
  Nodes nodes;
  std::string hooks = nodes.dir.path + "/xferwat-hooks.pl";
  // The example is copied with this node's configuration in place of its usual path. The file in
  // the examples directory is not touched.
  fixtures::WriteFile(hooks, Replaced(fixtures::ReadFile(std::string(XFERWAT_EXAMPLES) + "/xferwat-hooks.pl"),
                                      "/etc/binkd/binkd.cfg", nodes.ours.config));
  nodes.ours.extra = "perl-hooks " + hooks + "\n";
  nodes.theirs.slow = true;
  // The hook line and the slow sender both have to be set by now, since this is the one Configure
  // before the call.
  nodes.Configure();
  nodes.Offer(nodes.theirs, "NODELIST.Z51", 200000);
  // getenv gives a null pointer for an unset variable, and a std::string must not be built from
  // one.
  std::string path = std::getenv("PATH") == nullptr ? "/usr/bin:/bin" : std::getenv("PATH");
  // The test changes its own environment because the hook runs inside binkd, which inherits it
  // from here. The old value is put back right after the call, so that later tests find the PATH
  // they expect.
  setenv("PATH", (ProgramDir() + ":" + path).c_str(), 1);
  nodes.Call(nodes.ours, nodes.theirs, &nodes.theirs, "NODELIST.Z51");
  setenv("PATH", path.c_str(), 1);
  // Judge is never called in this test, so the entry can come from nowhere but the hook. It ran on
  // the real clock, hence patterns for the weekday, the date, the three-digit year and the time.
  EXPECT_TRUE(std::regex_match(ActivityLog(nodes),
                               std::regex("\r\n----------  [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{3}, "
                                          "XFERWATCH 2[.]8 \xE1\r\n! [0-9:]{8}  File NODELIST[.]Z51 from 2:1/2[.]0 "
                                          "incomplete received\r\n")))
      << ActivityLog(nodes);
  // The hook also reports into binkd's own log, which shows that it saw the program's exit code.
  EXPECT_NE(fixtures::ReadFile(nodes.ours.log).find("xferwat ended with exit code 13"), std::string::npos);
}

TEST_F(BinkdTest, TheTimersAndCronsCommandRunsAsWritten) {
  Nodes nodes;
  nodes.Call(nodes.ours, nodes.theirs);
  std::string service = fixtures::ReadFile(std::string(XFERWAT_EXAMPLES) + "/xferwat-binkd.service");
  std::string cron = fixtures::ReadFile(std::string(XFERWAT_EXAMPLES) + "/xferwat-binkd.cron");
  // Codes 13 to 15 tell about broken transfers and are not failures of the program; without this
  // line systemd would mark the service as failed after each of them.
  EXPECT_NE(service.find("\nSuccessExitStatus=13 14 15\n"), std::string::npos);
  std::smatch exec, line;
  ASSERT_TRUE(std::regex_search(service, exec, std::regex("\nExecStart=(.*)\n")));
  // Five time fields and the user ftn come before the command in a system crontab. The pattern
  // skips them and takes the rest of the line, which is what cron would give to the shell.
  ASSERT_TRUE(std::regex_search(cron, line, std::regex("\n(?:[^ #\n]+ ){5}ftn (.*)\n")));
  for (std::string command : {exec[1].str(), line[1].str()}) {
    SCOPED_TRACE(command);
    // The example's fixed paths are swapped for this node's configuration and for the bare program
    // name, which the PATH set below resolves to the program under test.
    command = Replaced(Replaced(command, "/etc/binkd/binkd.cfg", nodes.ours.config), "/usr/bin/xferwat", "xferwat");
    std::string output = nodes.dir.path + "/output";
    // libfaketime preloaded as the harness does: the faketime wrapper's semaphores outlive killed runs.
    int status = std::system(("PATH='" + ProgramDir() + "':\"$PATH\" FAKETIME='2026-12-20 10:00:00' NO_FAKE_STAT=1 "
                              "LD_PRELOAD='/usr/$LIB/faketime/libfaketime.so.1' sh -c '" + command + "' >" + output +
                              " 2>&1")
                                 .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << fixtures::ReadFile(output);
  }
  // Both commands ran on the same node, yet there is one entry: the first judged the session and
  // moved the mark, and the second found nothing new. Both cases end with 0.
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n");
}

}  // namespace

namespace {

// A session of binkd's, in its own line format, that broke a file received on our call.
const std::string kBrokenCall =
    "+ 21 Dec 12:52:20 [100] call to 2:1/2@fidonet\n"
    "- 21 Dec 12:52:27 [100] receiving NODELIST.Z51 (2000000 byte(s), off 0)\n"
    "+ 21 Dec 12:52:30 [100] done (to 2:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))\n";

// In config and error, "D/" stands for the test's temporary directory, which is not known until
// the case runs; Replaced puts it in on both sides, so what is written and what is expected agree.
struct BadInput {
  const char* what;
  std::string config;  // the text of binkd.cfg; "-" none, "/" a directory
  std::string log;     // the text of binkd.log; "-" none
  int exitCode;
  std::string error;  // with D for the directory
  bool consoleShown;  // the banner and the log's lines before the failure
};

// The codes fall into three groups: 26 for a configuration or an include that cannot be read, 28
// for one that can be read but leads to no log, 2 for the log itself. The first two fail before
// anything is printed, while the trouble with the log comes after the opening lines.
TEST(BinkdInput, EachBadInputGetsOneLineItsCodeAndNothingWritten) {
  // The binary log is built with its length, because a string taken from the bare literal would
  // end at its first NUL. "\x7F" stands apart from "ELF" since E would otherwise be read as
  // another hex digit.
  const BadInput cases[] = {
      {"no configuration", "-", "-", 26,
       "xferwat: cannot read binkd's configuration: D/binkd.cfg (D/binkd.cfg): No such file or directory\n", false},
      {"a directory", "/", "-", 26,
       "xferwat: cannot read binkd's configuration: D/binkd.cfg (D/binkd.cfg): Is a directory\n", false},
      {"no log line", "address 2:1/1@fidonet\n# log D/binkd.log\n", "-", 28,
       "xferwat: binkd's configuration D/binkd.cfg has no log line: binkd keeps no log to read\n", false},
      {"an include loop", "log D/binkd.log\ninclude D/more.cfg\n", "-", 28,
       "xferwat: binkd's configuration D/binkd.cfg is included within itself\n", false},
      {"a missing include", "log D/binkd.log\ninclude D/none.cfg\n", "-", 26,
       "xferwat: cannot read binkd's configuration: D/none.cfg (D/none.cfg): No such file or directory\n", false},
      {"no log", "log D/binkd.log\n", "-", 2,
       "xferwat: cannot read binkd's log: D/binkd.log (D/binkd.log): No such file or directory\n", true},
      {"a log of binary bytes", "log D/binkd.log\n", std::string("\x7F" "ELF\x02\x01\x01\0\0\n\x01\x02\n\xFF\xFE", 16), 2,
       "xferwat: binkd's log D/binkd.log holds no line of binkd's\n", true},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    harness::TempDir dir;
    const std::string& d = dir.path;
    if (c.config == "/") {
      std::filesystem::create_directory(d + "/binkd.cfg");
    } else if (c.config != "-") {
      fixtures::WriteFile(d + "/binkd.cfg", Replaced(c.config, "D/", d + "/"));
    }
    // more.cfg includes binkd.cfg, which includes more.cfg.
    if (c.config.find("more.cfg") != std::string::npos) fixtures::WriteFile(d + "/more.cfg", "include " + d + "/binkd.cfg\n");
    // An empty text would still create a file, so a lone dash is what means that there is no log
    // at all.
    if (c.log != "-") fixtures::WriteFile(d + "/binkd.log", c.log);
    harness::RunOptions options;
    options.args = {"--binkd", d + "/binkd.cfg"};
    harness::RunResult run = harness::Run(options);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.errors, Replaced(c.error, "D/", d + "/"));
    EXPECT_EQ(run.console, c.consoleShown ? harness::Banner() + "Checking: " + d +
                                                "/binkd.log\nSearching for sessions since the last run\n"
                                                "No valid Logfile found, aborting!\n"
                                          : "");
    // A run that fails must leave neither an activity log nor a mark; a mark left here could make
    // a later run pass over sessions that nobody has judged.
    EXPECT_FALSE(std::filesystem::exists(d + "/XFERWAT.LOG"));
    EXPECT_FALSE(std::filesystem::exists(d + "/XFERWAT.BKD"));
  }
}

TEST(BinkdInput, AConfigurationNobodyMayReadIsRefusedAsUnreadable) {
  harness::TempDir dir;
  // The other user needs to get through the directory, so that the refusal comes from the file's
  // own permissions and not from the path to it.
  std::filesystem::permissions(dir.path, std::filesystem::perms::all);
  fixtures::WriteFile(dir.path + "/binkd.cfg", "log " + dir.path + "/binkd.log\n");
  std::filesystem::permissions(dir.path + "/binkd.cfg", std::filesystem::perms::none);
  harness::RunOptions options;
  options.args = {"--binkd", dir.path + "/binkd.cfg"};
  // Root reads a file whatever its permission bits say, so the program is run as nobody. Changing
  // the user with runuser in turn requires that the tests themselves run as root.
  options.wrapper = {"/usr/sbin/runuser", "-u", "nobody", "--"};
  harness::RunResult run = harness::Run(options);
  EXPECT_EQ(run.exitCode, 26);
  EXPECT_EQ(run.errors, "xferwat: cannot read binkd's configuration: " + dir.path + "/binkd.cfg (" + dir.path +
                            "/binkd.cfg): Permission denied\n");
}

// Lines that are none of binkd's are passed over and counted; a hole of a
// sparse log is not read; the session among them is judged all the same.
TEST(BinkdInput, ForeignTornBinaryAndHugeLinesArePassedOverAndTheSessionJudged) {
  harness::TempDir dir;
  const std::string& d = dir.path;
  fixtures::WriteFile(d + "/binkd.cfg", "log " + d + "/binkd.log\n");
  // Four foreign lines stand before the session: another program's, one torn off inside the
  // brackets, one with a NUL, for which the length 5 is given, and one of 3 MiB. The long one lies
  // right before the session, so the end of the log that a first run reads holds none of the other
  // three.
  std::string log = "Dec 21 12:00:00 host cron[1]: a line of another program\n" +
                    std::string("- 21 Dec 12:51:00 [9") + "\n" + std::string("\x01\x02\0\x03\n", 5) +
                    std::string(3 << 20, 'x') + "\n" + kBrokenCall;
  fixtures::WriteFile(d + "/binkd.log", log);
  harness::RunOptions options;
  options.args = {"--binkd", d + "/binkd.cfg"};
  harness::RunResult run = harness::Run(options);
  EXPECT_EQ(run.exitCode, 13);
  EXPECT_EQ(run.errors, "");  // the first run reads only the log's end
  EXPECT_NE(run.console.find("Outbound session with 2:1/2.0, ended 21 Dec 12:52:30\n"), std::string::npos);

  // The next run reads what follows the mark: the same lines again, after a hole of a gigabyte.
  std::filesystem::resize_file(d + "/binkd.log", log.size() + (1ull << 30));
  std::ofstream(d + "/binkd.log", std::ios::app | std::ios::binary) << "\n" << log;
  run = harness::Run(options);
  EXPECT_EQ(run.exitCode, 13);
  // Four lines, and the zeros of the blocks the hole begins and ends in, as the file system keeps them.
  EXPECT_TRUE(std::regex_match(run.errors, std::regex("xferwat: binkd's log " + d + "/binkd[.]log: [4-7] lines not "
                                                      "binkd's, passed over\n")))
      << run.errors;
  // The same session text is judged and logged a second time, because the mark is a place in the
  // log and not a memory of which sessions were seen.
  EXPECT_EQ(fixtures::ReadFile(d + "/XFERWAT.LOG"),
            kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n" + kLogHeader +
                "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n");
}

// The bytes a run read from the file at path, as strace tells every read of
// it (-y names each descriptor's file).
std::uint64_t BytesReadFrom(const std::string& trace, const std::string& path) {
  std::uint64_t bytes = 0;
  std::istringstream lines(fixtures::ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    // With -f strace may begin a line with the process number, so digits and blanks are skipped to
    // reach the name of the call. From a line such as 12 read(3</d/binkd.log>, ""..., 4096) = 512
    // the sum grows by 512. The path is compared with its angle brackets, so a longer name that
    // merely contains it does not count.
    std::size_t call = line.find_first_not_of("0123456789 ");
    bool read = line.compare(call, 5, "read(") == 0 || line.compare(call, 8, "pread64(") == 0;
    // The last " = " on the line is the one before the result; the number starts 3 characters
    // further on.
    std::size_t equals = line.rfind(" = ");
    if (read && line.find("<" + path + ">") != std::string::npos && equals != std::string::npos)
      bytes += std::strtoull(line.c_str() + equals + 3, nullptr, 10);
  }
  return bytes;
}

// After its mark a run reads what binkd wrote since, not the log before it;
// the history reads it all.
TEST(BinkdInput, ARunAfterItsMarkReadsOnlyWhatIsNew) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  harness::TempDir dir;
  const std::string& d = dir.path;
  const std::string log = d + "/binkd.log";
  fixtures::WriteFile(d + "/binkd.cfg", "log " + log + "\n");
  std::string sessions;
  // Good sessions of four lines each, until the log reaches 8 MiB. Each has its own process
  // number, which is what ties its lines together.
  for (int pid = 1000; sessions.size() < (8u << 20); ++pid) {
    std::string p = " [" + std::to_string(pid) + "] ";
    sessions += "+ 20 Dec 10:00:00" + p + "call to 2:1/2@fidonet\n- 20 Dec 10:00:01" + p +
                "receiving NODELIST.Z50 (2000 byte(s), off 0)\n+ 20 Dec 10:00:02" + p +
                "rcvd: NODELIST.Z50 (2000, 2000.00 CPS, 2:1/2@fidonet)\n+ 20 Dec 10:00:03" + p +
                "done (to 2:1/2@fidonet, OK, S/R: 0/1 (0/2000 bytes))\n";
  }
  fixtures::WriteFile(log, sessions);
  const std::string trace = d + "/trace";
  auto traced = [&](std::vector<std::string> args) {
    harness::RunOptions options;
    options.args = std::move(args);
    // strace stands in front of the program and starts the trace file afresh for each run, so
    // BytesReadFrom counts one run alone. -s 0 keeps the log's own text out of the trace, where it
    // could be mistaken for part of a call.
    options.wrapper = {"/usr/bin/strace", "-f", "-qq", "-y", "-s", "0", "-e", "trace=read,pread64,readv,preadv",
                       "-e", "signal=none", "-o", trace};
    harness::RunResult run = harness::Run(options);
    // Added to the error text just so that a failing check also prints how much was read.
    run.errors += "read " + std::to_string(BytesReadFrom(trace, log)) + " bytes";
    return run;
  };
  harness::RunResult first = traced({"--binkd", d + "/binkd.cfg"});
  EXPECT_EQ(first.exitCode, 0) << first.errors;
  // The first run looks for the newest session in the log's end alone.
  EXPECT_LT(BytesReadFrom(trace, log), 1u << 20);

  // These few lines are all that is new behind the mark, and they are broken, so 13 shows that the
  // run really read them and did not stay under the limit by reading nothing.
  std::ofstream(log, std::ios::app | std::ios::binary) << kBrokenCall;
  harness::RunResult next = traced({"--binkd", d + "/binkd.cfg"});
  EXPECT_EQ(next.exitCode, 13) << next.errors;
  EXPECT_NE(next.console.find("Incomplete file NODELIST.Z51 received!\n"), std::string::npos) << next.console;
  // The new session, the bytes before the mark that tell the log again, and
  // on a host that cannot tell where the data end, single bytes looked for.
  EXPECT_LT(BytesReadFrom(trace, log), 4096u) << next.errors;

  harness::RunResult history = traced({"--history", "--binkd", d + "/binkd.cfg"});
  EXPECT_EQ(history.exitCode, 0) << history.errors;
  // The history has to read the whole log, at least 8 MiB. This also proves that the trace does
  // count reads of this file, without which the two upper limits above would hold for no reason.
  EXPECT_GE(BytesReadFrom(trace, log), sessions.size() + kBrokenCall.size()) << history.errors;
}

// A timer's run and binkd's hook at the same moment: the second waits for
// the first's turn to end and finds the session judged.
TEST(BinkdInput, TwoRunsAtOnceJudgeANewSessionOnce) {
  harness::TempDir dir;
  const std::string& d = dir.path;
  fixtures::WriteFile(d + "/binkd.cfg", "log " + d + "/binkd.log\n");
  fixtures::WriteFile(d + "/binkd.log", kBrokenCall);
  harness::RunOptions options;
  options.args = {"--binkd", d + "/binkd.cfg"};
  // The first run judges the old session and sets the mark, so that the session appended next is
  // the only one the two competing runs can find.
  ASSERT_EQ(harness::Run(options).exitCode, 13);
  std::ofstream(d + "/binkd.log", std::ios::app | std::ios::binary)
      << "+ 21 Dec 13:00:00 [200] call to 2:1/2@fidonet\n"
         "- 21 Dec 13:00:01 [200] receiving NODELIST.Z52 (2000000 byte(s), off 0)\n"
         "+ 21 Dec 13:00:05 [200] done (to 2:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))\n";

  // The first is held within its turn, where it opens the activity log; the
  // second is let go at its lock while the first still stands there.
  harness::Hold firstHold("OpenAppendUncut#1@XFERWAT.LOG");
  harness::RunOptions first = options;
  first.hold = &firstHold;
  // The launch policy makes the run start at once on a thread of its own. A deferred one would not
  // begin before get(), and Await would wait for a run that does not exist.
  auto firstRun = std::async(std::launch::async, [&] { return harness::Run(first); });
  bool reached = firstHold.Await();
  // The release comes before the assertion because a failed one leaves the function, and the
  // future's destructor then waits for the run to end. A run still held would never do so.
  if (!reached) firstHold.Release();
  ASSERT_TRUE(reached) << "the first run never opened the activity log";
  harness::Hold secondHold("LockAppends#1@binkd.log");
  harness::RunOptions second = options;
  second.hold = &secondHold;
  auto secondRun = std::async(std::launch::async, [&] { return harness::Run(second); });
  reached = secondHold.Await();
  // The second run is let go first, while the first still stands inside its turn, so it meets a
  // lock that is really held. Both are released before the assertion, so that neither future can
  // wait for a held run if it fails.
  secondHold.Release();
  firstHold.Release();
  ASSERT_TRUE(reached) << "the second run never came to the lock";
  harness::RunResult runs[2] = {firstRun.get(), secondRun.get()};

  // The first run had the turn and reports the new session with 13. The second finds the mark
  // already moved and ends with 0, and so the log below has one entry for NODELIST.Z52 and not
  // two.
  EXPECT_EQ(runs[0].exitCode, 13);
  EXPECT_NE(runs[0].console.find("Incomplete file NODELIST.Z52 received!\n"), std::string::npos) << runs[0].console;
  EXPECT_EQ(runs[1].exitCode, 0);
  EXPECT_NE(runs[1].console.find("No session ended since the last run\n"), std::string::npos) << runs[1].console;
  EXPECT_EQ(fixtures::ReadFile(d + "/XFERWAT.LOG"),
            kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n" + kLogHeader +
                "! 10:00:00  File NODELIST.Z52 from 2:1/2.0 incomplete received\r\n");
}

}  // namespace

namespace {

// Writes one failed call as three lines with the same time and process number. The time is given
// in binkd's form without a year, with a blank in front of a day of one digit, as in " 1 Jan
// 00:10:00".
std::string Broken(const std::string& when, int pid, const std::string& file) {
  std::string p = "[" + std::to_string(pid) + "] ";
  return "+ " + when + " " + p + "call to 2:1/2@fidonet\n- " + when + " " + p + "receiving " + file +
         " (2000 byte(s), off 0)\n+ " + when + " " + p + "done (to 2:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))\n";
}

// binkd writes no year: each file's stamp gives its last line's, and a
// month that falls back begins the next year.
TEST(BinkdHistory, RotatedLogsPackedOrNotAreReadOldestFirstAcrossTheYear) {
  harness::TempDir dir;
  const std::string& d = dir.path;
  fixtures::WriteFile(d + "/binkd.cfg", "log " + d + "/binkd.log\n");
  fixtures::WriteFile(d + "/binkd.log.2", Broken("30 Dec 10:00:00", 10, "NODELIST.Z51"));
  // gzip replaces the file by binkd.log.2.gz, so the history has to unpack the oldest log; -n
  // leaves the name and time out of the packed data.
  ASSERT_EQ(std::system(("gzip -n " + d + "/binkd.log.2").c_str()), 0);
  // The stamp is set after packing and decides the year: the last line of this log is of 30
  // December, so the session belongs to 2025.
  harness::SetFileTime(d + "/binkd.log.2.gz", "2025-12-30 10:00:00");
  // One log across New Year. Its stamp puts the last line, 1 January, in 2026, and the line of 31
  // December before it must therefore be 2025; taking the stamp's year for both would date it
  // almost a year late.
  fixtures::WriteFile(d + "/binkd.log.1", Broken("31 Dec 23:59:50", 11, "NODELIST.Z51") +
                                              Broken(" 1 Jan 00:10:00", 12, "NODEDIFF.A01"));
  harness::SetFileTime(d + "/binkd.log.1", "2026-01-01 00:10:00");
  fixtures::WriteFile(d + "/binkd.log",
                      "+ 20 Dec 09:00:00 [13] call to 2:1/2@fidonet\n"
                      "+ 20 Dec 09:00:05 [13] done (to 2:1/2@fidonet, OK, S/R: 0/0 (0/0 bytes))\n");
  harness::SetFileTime(d + "/binkd.log", "2026-12-20 09:00:05");
  harness::RunOptions options;
  options.args = {"--history", "--binkd", d + "/binkd.cfg", "--format", "json"};
  harness::RunResult run = harness::Run(options);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // Four sessions, three of them broken. The good one of 20 December moves last_day but does not
  // appear under days, which lists broken transfers, and last_broken stays at 1 January 2026.
  EXPECT_EQ(run.console, "{\n"
                         "  \"log\": \"" + d + "/binkd.log\",\n"
                         "  \"kind\": \"binkd\",\n"
                         "  \"since\": null,\n"
                         "  \"node\": null,\n"
                         "  \"sessions\": 4,\n"
                         "  \"without_problem\": 1,\n"
                         "  \"first_day\": \"2025-12-30\",\n"
                         "  \"last_day\": \"2026-12-20\",\n"
                         "  \"dated_after_today\": 0,\n"
                         "  \"skipped_lines\": 0,\n"
                         "  \"nodes\": [\n"
                         "    {\"node\": \"2:1/2.0\", \"received\": 3, \"sent\": 0, \"mail_packets\": 0, "
                         "\"sessions_failed\": 3, \"last_broken\": \"2026-01-01 00:10\", \"files\": [{\"name\": "
                         "\"NODELIST.Z51\", \"count\": 2}, {\"name\": \"NODEDIFF.A01\", \"count\": 1}]}\n"
                         "  ],\n"
                         "  \"days\": [\n"
                         "    {\"day\": \"2025-12-30\", \"broken\": 1},\n"
                         "    {\"day\": \"2025-12-31\", \"broken\": 1},\n"
                         "    {\"day\": \"2026-01-01\", \"broken\": 1}\n"
                         "  ]\n"
                         "}\n");

  // A packed log cut short is named, with its own code.
  std::string packed = fixtures::ReadFile(d + "/binkd.log.2.gz");
  // Half of the packed file keeps a valid beginning, so the damage shows itself only when the data
  // end too early.
  fixtures::WriteFile(d + "/binkd.log.2.gz", packed.substr(0, packed.size() / 2));
  run = harness::Run(options);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errors, "xferwat: cannot read binkd's log: " + d + "/binkd.log.2.gz (" +
                            harness::ShownHostPath(d + "/binkd.log.2.gz") + "): a gzip file cut short\n");
  // One log that cannot be read withholds the whole report. A history without the oldest sessions
  // would otherwise look like a complete one.
  EXPECT_EQ(run.console, "");
}

// The rotated logs are found from one listing of their directory, a name
// in another case too, and read oldest first.
TEST(BinkdHistory, RotatedLogsAreFoundByOneListingInAnyCase) {
  harness::TempDir dir;
  const std::string& d = dir.path;
  fixtures::WriteFile(d + "/binkd.cfg", "log " + d + "/binkd.log\n");
  // The oldest log has its name in capitals. Were it missed, the report would begin on 20 November
  // with two sessions.
  fixtures::WriteFile(d + "/BINKD.LOG.2", Broken("19 Nov 10:00:00", 10, "NODELIST.Z51"));
  fixtures::WriteFile(d + "/binkd.log.1", Broken("20 Nov 10:00:00", 11, "NODEDIFF.A01"));
  fixtures::WriteFile(d + "/binkd.log", Broken("21 Nov 10:00:00", 12, "NODELIST.Z51"));
  // This name ends in a letter and not a number, so it is no rotated log. Its session of 22
  // November would make four and move the last day, which the expected line rules out.
  fixtures::WriteFile(d + "/binkd.log.x", Broken("22 Nov 10:00:00", 13, "NODELIST.Z51"));
  // One stamp for all four files, not earlier than any of their sessions, so each is dated in 2026
  // and the order must come from the numbers in the names and not from the file times.
  for (const char* name : {"/BINKD.LOG.2", "/binkd.log.1", "/binkd.log", "/binkd.log.x"})
    harness::SetFileTime(d + name, "2026-11-22 10:00:00");
  harness::RunOptions options;
  options.args = {"--history", "--binkd", d + "/binkd.cfg"};
  harness::RunResult run = harness::Run(options);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // The first line alone is compared, as it holds the count and both ends of the period. All three
  // sessions read are broken, which leaves 0 without a problem.
  EXPECT_EQ(run.console.substr(0, run.console.find('\n')),
            "binkd's log " + d + "/binkd.log: 3 sessions from 2026-11-19 to 2026-11-21, 0 without a problem");
}

}  // namespace
