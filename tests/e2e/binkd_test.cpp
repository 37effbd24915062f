// xferwat --binkd against the real binkd: two nodes on the loopback, every
// break made by killing a session process of binkd's in the middle of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/binkd_nodes.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

using binkd::Nodes;

harness::RunResult Judge(const Nodes& nodes, std::vector<std::string> more = {}) {
  harness::RunOptions options;
  options.args = {"--binkd", nodes.ours.config};
  options.args.insert(options.args.end(), more.begin(), more.end());
  return harness::Run(options);
}

std::string ActivityLog(const Nodes& nodes) { return fixtures::ReadFile(nodes.ours.dir + "/XFERWAT.LOG"); }

const std::string kLogHeader = "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n";

std::string Start(const Nodes& nodes) {
  return harness::Banner() + "Checking: " + nodes.ours.log + "\nSearching for sessions since the last run\n";
}

class BinkdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!binkd::Installed()) GTEST_SKIP() << "binkd is not installed";
  }
};

TEST_F(BinkdTest, AFileReceivedOnOurCallBrokenIsThirteenThenBinkdResumesIt) {
  Nodes nodes;
  nodes.theirs.slow = true;
  nodes.Configure();
  std::string file = nodes.Offer(nodes.theirs, "NODELIST.Z51", 200000);
  nodes.Call(nodes.ours, nodes.theirs, &nodes.theirs, "NODELIST.Z51");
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
  EXPECT_EQ(fixtures::ReadFile(nodes.ours.inbound + "/NODELIST.Z51"), fixtures::ReadFile(file));
  run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(binkd::WithoutTimes(run.console), Start(nodes) +
                                                  "Writing to Logfile: " + nodes.ours.dir + "/XFERWAT.LOG\n"
                                                  "No problem, received/sent Files OK!\n\r\n");
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n" +
                                    kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n");

  // Nothing new: nothing judged twice, nothing logged.
  run = Judge(nodes);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.console, Start(nodes) + "No session ended since the last run\n");
  EXPECT_EQ(ActivityLog(nodes), kLogHeader + "! 10:00:00  File NODELIST.Z51 from 2:1/2.0 incomplete received\r\n" +
                                    kLogHeader + "> 10:00:00  No problem, received/sent Files OK!\r\n");
}

// Each kind of break, made by binkd itself, and what the first run says of it.
TEST_F(BinkdTest, EachBreakOfBinkdsOwnGivesItsLinesEntryAndExitCode) {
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
      EXPECT_EQ(fixtures::ReadFile(nodes.ours.outbound + "/00010002.flo"), nodes.ours.dir + "/" + c.file + "\n");
    }
  }
}

}  // namespace
