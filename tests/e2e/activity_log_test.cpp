// The activity log: created, appended to, its end-of-text mark, and its
// presence in the file at every end of the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

const std::vector<std::string> kNoArgs;
const std::string kHeader = "----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1";
const std::string kBlock = "\r\n" + kHeader + "\r\n";

std::string Line(const std::string& text) { return text + "\n"; }

// A node whose run ends right after the header: exit 22, no LASTCALL.FD.
struct ShortNode {
  harness::Node node;
  ShortNode() {
    node.Write();
    std::remove(node.Host("FD/LASTCALL.FD").c_str());
  }
  std::string LogPath() const { return node.Host("FD/XFERWAT.LOG"); }
  std::string Log() const { return fixtures::ReadFile(LogPath()); }
};

void ExpectEndedAt22(const harness::RunResult& r, const std::string& logPath = "C:\\FD\\XFERWAT.LOG") {
  EXPECT_EQ(r.exitCode, 22);
  EXPECT_EQ(r.console, harness::Banner() + Line("Writing to Logfile: " + logPath) +
                           Line("Information-file C:\\FD\\LASTCALL.FD not found - aborting!"));
}

TEST(ActivityLog, CreatedOnTheFirstRunAndAppendedOnTheNext) {
  ShortNode n;
  ASSERT_FALSE(fixtures::FileExists(n.LogPath()));
  ExpectEndedAt22(n.node.Run(kNoArgs));
  EXPECT_EQ(n.Log(), kBlock);
  ExpectEndedAt22(n.node.Run(kNoArgs));
  EXPECT_EQ(n.Log(), kBlock + kBlock);
}

// The log is never read: whatever stands there stays, and the block follows.
TEST(ActivityLog, ExistingTextIsKept) {
  for (const std::string& old : {std::string("> old entry\r\n"), std::string("no line end"),
                                std::string("\0\xFF\r\r\n", 5)}) {
    ShortNode n;
    fixtures::WriteFile(n.LogPath(), old);
    ExpectEndedAt22(n.node.Run(kNoArgs));
    EXPECT_EQ(n.Log(), old + kBlock);
  }
}

struct MarkCase {
  const char* what;
  std::string before;
  std::string after;  // the log's text before the new block
};

TEST(ActivityLog, EndOfTextMarkInTheLast128BytesIsCut) {
  const MarkCase cases[] = {
      {"mark at the end", "text\r\n\x1A", "text\r\n"},
      {"first of several marks", "text\r\n\x1A\x1A" "ab\x1A", "text\r\n"},
      {"mark 128 bytes from the end", "0123456789\x1A" + std::string(127, 'B'), "0123456789"},
      {"mark 129 bytes from the end", "0123456789\x1A" + std::string(128, 'B'),
       "0123456789\x1A" + std::string(128, 'B')},
      {"earlier mark kept, later cut",
       "\x1A" + std::string(200, 'B') + "\x1A" "C", "\x1A" + std::string(200, 'B')},
      {"a file of the mark alone", "\x1A", ""},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShortNode n;
    fixtures::WriteFile(n.LogPath(), c.before);
    ExpectEndedAt22(n.node.Run(kNoArgs));
    EXPECT_EQ(n.Log(), c.after + kBlock);
  }
}

TEST(ActivityLog, PathFromTheSwitchIsShownAndUsed) {
  ShortNode n;
  ExpectEndedAt22(n.node.Run({"/L:C:\\FD\\other.log"}), "C:\\FD\\OTHER.LOG");
  EXPECT_EQ(fixtures::ReadFile(n.node.Host("FD/OTHER.LOG")), kBlock);
  EXPECT_FALSE(fixtures::FileExists(n.LogPath()));
}

// The log cannot be created where its directory is missing.
TEST(ActivityLog, MissingDirectoryEndsWithRuntimeError3) {
  harness::Node node;
  node.setup.systemDir = "C:\\NOWHERE\\";
  node.Write();
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.console, harness::Banner() + Line("Writing to Logfile: C:\\NOWHERE\\XFERWAT.LOG") +
                           Line("Runtime error 3"));
  EXPECT_FALSE(fixtures::FileExists(node.Host("NOWHERE")));
}

// A log that exists but cannot be opened is reported and never replaced;
// the header's write then fails as a write to a file not open for output.
TEST(ActivityLog, DirectoryAtTheLogPathEndsWithRuntimeError105) {
  harness::Node node;
  node.Write();
  fixtures::MakeDirectories(node.Host("FD/XFERWAT.LOG"));
  fixtures::WriteFile(node.Host("FD/XFERWAT.LOG/KEEP"), "kept");
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 105);
  EXPECT_EQ(r.console, harness::Banner() + Line("Writing to Logfile: C:\\FD\\XFERWAT.LOG") +
                           Line("Unable to write logfile C:\\FD\\XFERWAT.LOG !") +
                           Line("Runtime error 105"));
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG/KEEP")), "kept");
}

struct SeparatorCase {
  const char* what;
  std::string path;
  bool directoryExists;
};

// A path that ends in a separator names a directory, whether or not one
// stands there: the run ends as for a directory at the log path, and no
// file of that name is made.
TEST(ActivityLog, PathEndingInASeparatorEndsAsADirectoryDoes) {
  const SeparatorCase cases[] = {
      {.what = "existing directory", .path = "C:\\FD\\LOGS\\", .directoryExists = true},
      {.what = "missing name", .path = "C:\\FD\\LOGS\\", .directoryExists = false},
      {.what = "missing name, slash", .path = "C:\\FD\\LOGS/", .directoryExists = false},
  };
  for (const SeparatorCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Node node;
    node.Write();
    if (c.directoryExists) fixtures::MakeDirectories(node.Host("FD/LOGS"));
    std::set<std::string> before = expected::Entries(node.Host("FD"));
    harness::RunResult r = node.Run({"/L:" + c.path});
    EXPECT_EQ(r.exitCode, 105);
    EXPECT_EQ(r.console, harness::Banner() + Line("Writing to Logfile: " + c.path) +
                             Line("Unable to write logfile " + c.path + " !") + Line("Runtime error 105"));
    EXPECT_EQ(expected::Entries(node.Host("FD")), before);
    EXPECT_EQ(std::filesystem::is_directory(node.Host("FD/LOGS")), c.directoryExists);
    if (c.directoryExists) {
      EXPECT_TRUE(expected::Entries(node.Host("FD/LOGS")).empty());
    }
  }
}

// A file-size limit is a full disk: the line that crosses it is taken back,
// the run ends with "Runtime error 101", and the log holds whole lines only.
TEST(ActivityLog, FileSizeLimitEndsAsAFullDiskWithWholeLines) {
  harness::Node clean;
  clean.Write();
  harness::RunResult cleanRun = clean.Run(kNoArgs);
  ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.console;
  const std::vector<std::string> cleanLines = expected::CrLfLines(fixtures::ReadFile(clean.Host("FD/XFERWAT.LOG")));
  ASSERT_EQ(cleanLines.size(), 3u);
  const std::size_t header = cleanLines[1].size();

  std::string old;
  while (old.size() < 4000) old += "> 09:00:00  No problem, received/sent Files OK!\r\n";
  // Bytes left under the limit when the run starts.
  for (std::size_t room : {std::size_t{1}, std::size_t{2}, std::size_t{10}, 2 + header, 2 + header + 5}) {
    SCOPED_TRACE("room " + std::to_string(room));
    harness::Node node;
    node.Write();
    fixtures::WriteFile(node.Host("FD/XFERWAT.LOG"), old);
    harness::RunOptions options;
    options.fileSizeLimit = old.size() + room;
    harness::RunResult r = node.Run(options);
    EXPECT_EQ(r.exitCode, 101);
    const std::string last = Line("Runtime error 101");
    ASSERT_TRUE(r.console.ends_with(last)) << r.console;
    EXPECT_TRUE(cleanRun.console.starts_with(r.console.substr(0, r.console.size() - last.size()))) << r.console;
    std::string fitting;
    for (const std::string& line : cleanLines) {
      if (fitting.size() + line.size() > room) break;
      fitting += line;
    }
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), old + fitting);
  }
}

// True once the process waits for a lock of a file (Linux's /proc/locks
// marks a waiting request with "->").
bool WaitsForALock(int pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, arrow, kind, advisory, access, owner;
    words >> number >> arrow >> kind >> advisory >> access >> owner;
    if (arrow == "->" && owner == std::to_string(pid)) return true;
  }
  return false;
}

// One run is held inside its cut at the end mark, the log's lock its own
// and the mark looked at again, while a second run that found the same mark
// waits for that lock: once the first has cut and appended its block, the
// second looks at the tail again under the lock and keeps that block.
TEST(ActivityLog, CutAtTheEndMarkKeepsABlockAppendedMeanwhile) {
  harness::Node clean;
  clean.Write();
  harness::RunResult cleanRun = clean.Run(kNoArgs);
  ASSERT_EQ(cleanRun.exitCode, 0) << cleanRun.console;
  std::map<std::string, int> expectedCounts;
  for (const std::string& line : expected::CrLfLines(fixtures::ReadFile(clean.Host("FD/XFERWAT.LOG")))) {
    expectedCounts[line] += 2;
  }

  harness::Node node;
  node.Write();
  const std::string kept = "> 09:00:00  No problem, received/sent Files OK!\r\n";
  fixtures::WriteFile(node.Host("FD/XFERWAT.LOG"), kept + "\x1A");
  harness::Hold cutting("CutAt#1@XFERWAT.LOG");
  harness::Hold locking("LockAppends#1@XFERWAT.LOG");
  harness::RunOptions firstOptions;
  firstOptions.hold = &cutting;
  harness::RunOptions secondOptions;
  secondOptions.hold = &locking;
  harness::RunResult first;
  harness::RunResult second;
  std::thread firstRun([&] { first = node.Run(firstOptions); });
  bool firstHeld = cutting.Await();
  std::atomic<bool> secondDone = false;
  std::thread secondRun([&] {
    second = node.Run(secondOptions);
    secondDone = true;
  });
  bool secondHeld = locking.Await();
  locking.Release();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (secondHeld && !secondDone && !WaitsForALock(locking.pid()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  cutting.Release();
  firstRun.join();
  secondRun.join();
  ASSERT_TRUE(firstHeld) << "the first run never cut";
  ASSERT_TRUE(secondHeld) << "the second run never found the mark";

  for (const harness::RunResult* r : {&first, &second}) {
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->console, cleanRun.console);
  }
  std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
  ASSERT_TRUE(log.starts_with(kept)) << log;
  std::map<std::string, int> counts;
  for (const std::string& line : expected::CrLfLines(log.substr(kept.size()))) ++counts[line];
  EXPECT_EQ(counts, expectedCounts) << log;
}

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(log.substr(start, end - start));
  }
  if (start != log.size()) lines.push_back(log.substr(start));  // an unended rest
  return lines;
}

// Runs that start at once on a log that does not exist yet: none empties
// the log another has begun, and every line arrives whole.
TEST(ActivityLog, ConcurrentRunsKeepEveryLineWhole) {
  ShortNode n;
  const int kRuns = 8;
  std::vector<harness::RunOptions> runs(kRuns, n.node.Options({}));
  std::vector<harness::RunResult> results = harness::RunConcurrently(runs);
  for (const harness::RunResult& r : results) ExpectEndedAt22(r);

  std::vector<std::string> lines = LogLines(n.Log());
  ASSERT_EQ(lines.size(), 2u * kRuns) << n.Log();
  int empty = 0;
  for (const std::string& line : lines) {
    if (line.empty()) {
      ++empty;
    } else {
      EXPECT_EQ(line, kHeader);
    }
  }
  EXPECT_EQ(empty, kRuns);
}

// With the mailer log missing the run ends with 2 after the header.
TEST(ActivityLog, RunEndedByTheScanLeavesTheHeader) {
  harness::Node node;
  node.Write();
  std::remove(node.Host("FD/FD.LOG").c_str());
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), kBlock);
}

// An entry: prefix, blank, time, two blanks, text, CR LF.
TEST(ActivityLog, EntriesFollowTheHeader) {
  harness::Node node;
  node.Write();
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 0) << r.console;
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
            kBlock + "> 10:00:00  No problem, received/sent Files OK!\r\n");
}

}  // namespace
