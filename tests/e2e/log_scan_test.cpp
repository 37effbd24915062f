// The mailer's log: what the run finds in its last lines, and a log that
// cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// Runs the program against mailer logs of many shapes and checks the console, the exit code and,
// where the log is refused, the activity log. Each test sets up a node and has it write its files;
// a test that needs a missing, sparse or special log changes FD.LOG only after that, since the
// writing would put an ordinary log there again. Logs that can be read go through ExpectFinding,
// which compares the console up to the end of the scan, and refused ones through ExpectNoValidLog,
// which compares all of it.
const std::vector<std::string> kNoArgs;
const std::string kBlock = "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n";
// Fits a node with its default stamps, whose call is outbound; a test that turns the call inbound
// has to pass its own text instead.
const std::string kBeforeScan =
    "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
    "Lastcall was an outbound call\n\n\rRemote Node\n2:246/1.0\n";
const std::string kScan = "Checking: C:\\FD\\FD.LOG\nSearching for last transfer\n";
const std::string kNoMailerLog = "Checking: C:\\FD\\FD.LOG\nNo valid Logfile found, aborting!\n";

std::string Line(const std::string& text) { return text + "\n"; }

// ExpectFinding reads only scanLines and exitCode. The log must already be on disk when it is
// called, so callers that write it themselves leave mailerLog empty.
struct FindingCase {
  const char* name;
  std::string mailerLog;
  std::string scanLines;  // the lines the scan adds after "Searching for last transfer"
  int exitCode;
};

// The console up to and including the scan's lines is exact; what follows
// belongs to the semaphore and verdict steps.
void ExpectFinding(const harness::Node& node, const FindingCase& c, const std::string& beforeScan) {
  harness::RunResult r = node.Run(kNoArgs);
  std::string expected = harness::Banner() + beforeScan + kScan + c.scanLines;
  // A failed ASSERT leaves only this helper, not the test that called it, so a loop over cases
  // goes on with the next one.
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.console.substr(0, expected.size()), expected);
  // substr throws when its start lies past the end, so the start is capped at the console's
  // length; a run that printed too little then fails the comparison above instead of ending the
  // test with an exception.
  std::string rest = r.console.substr(std::min(expected.size(), r.console.size()));
  // The prefix alone would miss a surplus report: a case with empty scanLines would still match if
  // an "Incomplete file" line came right after it.
  EXPECT_EQ(rest.find("Incomplete file"), std::string::npos) << rest;
  EXPECT_EQ(r.exitCode, c.exitCode);
}

// Stops at the first line that reaches the size, so the result is at least that many bytes and
// ends with a whole line. None of the lines says "incomplete", so they add no finding of their
// own.
std::string ManyLines(std::size_t bytes) {
  std::string log;
  for (int i = 0; log.size() < bytes; ++i)
    log += fixtures::MailerLogLine("Rcvd FILE" + std::to_string(i) + ".ZIP");
  return log;
}

std::vector<FindingCase> FindingCases() {
  using harness::CallEndingWith;
  // On these outbound calls a received file gives 13, a sent one 14 and a mail packet 15 either
  // way. "Sentry.ZIP" contains "Sent", so its one line is reported twice, received first, and 13
  // wins. With a second blank after "Rcvd" the name is empty, which leaves two blanks in the
  // report. What follows a 0x1A byte does not count.
  return {
      {"complete", CallEndingWith("Sent /FD/OUT/00F60001.PKT"), "", 0},
      {"file received incomplete", CallEndingWith("Rcvd /FD/IN/FILE.ZIP incomplete"),
       Line("Incomplete file /FD/IN/FILE.ZIP received!"), 13},
      {"file sent incomplete", CallEndingWith("Sent FILE.ZIP incomplete"),
       Line("Incomplete file FILE.ZIP sent!"), 14},
      {"both words", CallEndingWith("Rcvd Sentry.ZIP incomplete"),
       Line("Incomplete file Sentry.ZIP received!") + Line("Incomplete file Sentry.ZIP sent!"), 13},
      {"neither word", CallEndingWith("Xfer FILE.ZIP incomplete"), "", 0},
      {"mail packet", CallEndingWith("Rcvd 0000FFFF.MO0 incomplete"),
       Line("Incomplete file 0000FFFF.MO0 received!"), 15},
      {"mail packet sent", CallEndingWith("Sent /FD/OUT/00F60001.TU3 incomplete"),
       Line("Incomplete file /FD/OUT/00F60001.TU3 sent!"), 15},
      {"blank right after Rcvd", CallEndingWith("Rcvd  FILE.ZIP incomplete"),
       Line("Incomplete file  received!"), 13},
      {"empty log", "", "", 0},
      {"no transfer end", fixtures::MailerLogLine("Calling 2:246/1"), "", 0},
      {"0x1A first", "\x1A" + CallEndingWith("Rcvd FILE.ZIP incomplete"), "", 0},
      {"0x1A after a complete call",
       CallEndingWith("Rcvd A.ZIP") + "\x1A" + CallEndingWith("Rcvd FILE.ZIP incomplete"), "", 0},
      {"newer call complete", CallEndingWith("Rcvd FILE.ZIP incomplete") + CallEndingWith("Rcvd A.ZIP"), "",
       0},
      {"last line without an end",
       CallEndingWith("Rcvd FILE.ZIP incomplete") + "+ 20 Dec 10:01:00 FD  Calling 2:246/2",
       Line("Incomplete file FILE.ZIP received!"), 13},
      {"a large log", ManyLines(3 << 20) + CallEndingWith("Rcvd FILE.ZIP incomplete"),
       Line("Incomplete file FILE.ZIP received!"), 13},
      {"transfer end older than the last 100 lines",
       CallEndingWith("Rcvd FILE.ZIP incomplete") + ManyLines(200 * 40), "", 0},
  };
}

TEST(LogScan, ReportsEachKindOfFinding) {
  for (const auto& c : FindingCases()) {
    SCOPED_TRACE(c.name);
    // A new node for each case keeps the activity log and semaphores of one run out of the next.
    harness::Node node;
    node.mailerLog = c.mailerLog;
    node.Write();
    ExpectFinding(node, c, kBeforeScan);
  }
}

// The incomplete lines come whatever the direction; only the verdict differs.
TEST(LogScan, ReportsIncompleteFilesOnInboundCalls) {
  harness::Node node;
  // Makes the inbound stamp the greater one. The same packet that gives 15 on an outbound call is
  // still reported here, but the run ends with 0.
  node.lastCall.inbound.stamp = 3000;
  node.mailerLog = harness::CallEndingWith("Rcvd 0000FFFF.MO0 incomplete");
  node.Write();
  ExpectFinding(
      node, {"inbound", "", Line("Incomplete file 0000FFFF.MO0 received!"), 0},
      "Writing to Logfile: C:\\FD\\XFERWAT.LOG\nLastcall was an inbound call\n\n\rCaller Node\n2:240/5.0\n");
}

// A log of 20 GB that is mostly a hole: the hole is zero bytes, so the
// findings are those of the same bytes written out; the run does not read it.
TEST(LogScan, SparseLogsGiveTheSameFindings) {
  using harness::CallEndingWith;
  const std::uint64_t hole = 20'000'000'000;
  struct SparseCase {
    const char* name;
    // Each pair is the length of a hole and the text behind it, laid down in order; length 0 puts
    // the text straight at the end, and an empty text leaves the hole last.
    std::vector<std::pair<std::uint64_t, std::string>> holesAndTexts;
    std::string scanLines;
    int exitCode;
  };
  std::vector<SparseCase> cases = {
      {"a hole, then a call", {{hole, CallEndingWith("Rcvd /FD/IN/FILE.ZIP incomplete")}},
       Line("Incomplete file /FD/IN/FILE.ZIP received!"), 13},
      // The hole's NULs start the newer end line, which keeps only them.
      {"a call, a hole, then a newer end line",
       {{0, CallEndingWith("Rcvd FILE.ZIP incomplete")}, {hole, fixtures::MailerLogLine("Mail transfer completed")}},
       Line("Incomplete file FILE.ZIP received!"), 13},
      {"a call, a hole, then a newer call",
       {{0, CallEndingWith("Rcvd FILE.ZIP incomplete")}, {hole, "\r\n" + CallEndingWith("Rcvd A.ZIP")}}, "", 0},
      {"a call, then a hole", {{0, CallEndingWith("Sent FILE.ZIP incomplete")}, {hole, ""}},
       Line("Incomplete file FILE.ZIP sent!"), 14},
  };
  // Forty calls, then more small data regions than the newest lines, each
  // behind a hole of 8 GiB: the holes are never read, however many they are.
  std::string calls;
  // Calls 1 to 39 are complete and only the fortieth is not, so finding LAST.ZIP shows that the
  // newest call was reached.
  for (int call = 1; call < 40; ++call) calls += CallEndingWith("Rcvd FILE" + std::to_string(call) + ".ZIP");
  calls += CallEndingWith("Rcvd LAST.ZIP incomplete");
  auto behindHoles = [&calls](int regions, const std::string& text) {
    std::vector<std::pair<std::uint64_t, std::string>> pieces = {{0, calls}};
    // The ull suffix matters: 8 << 30 does not fit an int. 150 regions give the file an apparent
    // size of 1200 GiB, though only the small texts are data.
    for (int region = 0; region < regions; ++region) pieces.emplace_back(8ull << 30, text);
    return pieces;
  };
  // Without a line end all 150 regions are part of one line, so they do not push the call out of
  // the last 100 lines.
  cases.push_back({"40 calls, then 150 regions without a line end", behindHoles(150, "x"),
                   Line("Incomplete file LAST.ZIP received!"), 13});
  // Here each region ends a line, and 70 of them still leave the end of the last call within the
  // last 100.
  cases.push_back({"40 calls, then 70 regions of a line each", behindHoles(70, "x\r\n"),
                   Line("Incomplete file LAST.ZIP received!"), 13});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Node node;
    node.Write();
    const std::string log = node.Host("FD/FD.LOG");
    fixtures::WriteFile(log, "");
    for (const auto& [length, text] : c.holesAndTexts) {
      // Growing the file fills it with zero bytes without writing them. The stream below is a
      // temporary, closed at the end of its statement, so the next file_size already counts its
      // text.
      std::filesystem::resize_file(log, std::filesystem::file_size(log) + length);
      std::ofstream(log, std::ios::binary | std::ios::app) << text;
    }
    ExpectFinding(node, {c.name, "", c.scanLines, c.exitCode}, kBeforeScan);
  }
}

// The run header stays in the activity log when the run ends with 2.
void ExpectNoValidLog(const harness::Node& node, const std::string& checkedPath) {
  harness::RunResult r = node.Run(kNoArgs);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 2);
  // Compared whole, so a run that printed "Searching for last transfer" before giving up would
  // fail.
  EXPECT_EQ(r.console, harness::Banner() + kBeforeScan + Line("Checking: " + checkedPath) +
                           Line("No valid Logfile found, aborting!"));
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), kBlock);
}

TEST(LogScan, MissingLogEndsWith2) {
  harness::Node node;
  node.Write();
  std::remove(node.Host("FD/FD.LOG").c_str());
  ExpectNoValidLog(node, "C:\\FD\\FD.LOG");
}

TEST(LogScan, LogInAMissingDirectoryEndsWith2) {
  harness::Node node;
  // Has to be set before Write(), which stores the path in the set-up the run reads.
  node.setup.mailerLogPath = "C:\\NONE\\FD.LOG";
  node.Write();
  ExpectNoValidLog(node, "C:\\NONE\\FD.LOG");
}

TEST(LogScan, LogOnAnUnmappedDriveEndsWith2) {
  harness::Node node;
  node.setup.mailerLogPath = "Q:\\FD\\FD.LOG";
  node.Write();
  ExpectNoValidLog(node, "Q:\\FD\\FD.LOG");
}

TEST(LogScan, DirectoryAsLogEndsWith2) {
  harness::Node node;
  node.Write();
  // The ordinary log must go first, as a directory cannot be made where a file stands.
  std::remove(node.Host("FD/FD.LOG").c_str());
  fixtures::MakeDirectories(node.Host("FD/FD.LOG"));
  ExpectNoValidLog(node, "C:\\FD\\FD.LOG");
}

// Nobody writes to the FIFO: opening it must not wait for a writer.
TEST(LogScan, FifoAsLogIsRefusedWithoutWaiting) {
  harness::Node node;
  node.Write();
  std::remove(node.Host("FD/FD.LOG").c_str());
  // mkfifo fails if the name is taken, hence the removal above. A run that blocked while opening
  // the FIFO would show up as timedOut in ExpectNoValidLog.
  ASSERT_EQ(mkfifo(node.Host("FD/FD.LOG").c_str(), 0644), 0);
  ExpectNoValidLog(node, "C:\\FD\\FD.LOG");
}

TEST(LogScan, LogNameIsMatchedWithoutCase) {
  harness::Node node;
  // The file on disk is in capitals; the console is still expected to show the path as spelled
  // here.
  node.setup.mailerLogPath = "C:\\fd\\fd.log";
  node.mailerLog = harness::CallEndingWith("Sent FILE.ZIP incomplete");
  node.Write();
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 14);
  std::string expected =
      harness::Banner() + kBeforeScan +
      "Checking: C:\\fd\\fd.log\nSearching for last transfer\nIncomplete file FILE.ZIP sent!\n";
  EXPECT_EQ(r.console.substr(0, expected.size()), expected);
}

}  // namespace
