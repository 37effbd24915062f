// Many runs at once on one netmail directory and one activity log, as when
// several mailer lines finish their calls together.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/expected.h"
#include "tests/support/harness.h"

namespace {

bool IsNumber(const std::string& text, std::size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The log holds whole lines, and each run's lines in its own order, but the
// blocks of runs at once may interleave: so before any line of a kind stand
// at least as many lines of the kind that each run writes before it.
void ExpectEachRunsLinesInOrder(const std::vector<std::string>& lines,
                                const std::vector<std::function<bool(const std::string&)>>& kinds) {
  std::vector<int> seen(kinds.size(), 0);
  for (const std::string& line : lines) {
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      if (!kinds[k](line)) continue;
      if (k > 0) {
        EXPECT_LT(seen[k], seen[k - 1]) << "a line before its run's earlier line: " << line;
      }
      ++seen[k];
    }
  }
}

// Runs at once after one session write the same request; each may be told
// of one that another stored before it, and of nothing else.
bool SaysAtMostAnIdenticalRequest(const std::string& errors) {
  return errors.empty() ||
         (errors.starts_with("xferwat: an identical request stands unsent already: ") &&
          errors.find('\n') == errors.size() - 1);
}

// Runs of /A at once on one node, each after a file received incomplete:
// every run stores its request under a number of its own.
void ExpectEveryRunStoresItsRequest(int runCount) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  std::vector<harness::RunOptions> runs(runCount, node.Options({"/A"}));
  std::vector<harness::RunResult> results = harness::RunConcurrently(runs);

  const std::string console = expected::OutboundStart() +
                              "Incomplete file NODELIST.Z51 received!\n"
                              "Its a file, You should request again!\n\r\n"
                              "exiting with errorlevel 13\n\r\n"
                              "PWD-file not found\n"
                              "Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!\n";
  for (const harness::RunResult& r : results) {
    ASSERT_FALSE(r.timedOut) << "it stood at:\n" << r.console << r.errors;
    EXPECT_EQ(r.exitCode, 13) << r.console << r.errors;
    EXPECT_EQ(r.console, console);
    EXPECT_TRUE(SaysAtMostAnIdenticalRequest(r.errors)) << r.errors;
  }

  // One whole message for every run, each under a number of its own, and nothing else.
  std::set<std::string> names = expected::Entries(node.Host("FD/NETMAIL"));
  std::set<int> numbers;
  const std::string message = expected::MessageFile({"NODELIST.Z51", 0x0901});
  for (const std::string& name : names) {
    ASSERT_TRUE(name.ends_with(".MSG") && IsNumber(name.substr(0, name.size() - 4), 4)) << name;
    numbers.insert(std::stoi(name.substr(0, name.size() - 4)));
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/" + name)), message) << name;
  }
  EXPECT_EQ(static_cast<int>(numbers.size()), runCount);
  EXPECT_EQ(static_cast<int>(names.size()), runCount);

  std::vector<std::string> lines = expected::CrLfLines(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")));
  std::map<std::string, int> counts;
  for (const std::string& line : lines) ++counts[line];
  const std::string header = expected::LogStart().substr(2);
  const std::string verdict = expected::Entry('!', "File NODELIST.Z51 from 2:246/1.0 incomplete received");
  const std::string request = expected::Entry('R', "New Request from 2:246/1.0 initiated");
  std::map<std::string, int> expectedCounts = {
      {"\r\n", runCount}, {header, runCount}, {verdict, runCount}, {request, runCount}};
  EXPECT_EQ(counts, expectedCounts);
  auto is = [](const std::string& text) { return [text](const std::string& line) { return line == text; }; };
  ExpectEachRunsLinesInOrder(lines, {is("\r\n"), is(header), is(verdict), is(request)});
}

TEST(Concurrency, RunsAtOnceEachStoreTheirRequest) {
  ExpectEveryRunStoresItsRequest(64);
  for (int trial = 0; trial < 20 && !testing::Test::HasFailure(); ++trial) {
    SCOPED_TRACE("two at once, trial " + std::to_string(trial));
    ExpectEveryRunStoresItsRequest(2);
  }
}

// ---------------------------------------------------------------- a busy node

// Lines 1 to 8 of a node, each on a drive of its own, all calling out with
// mail packets that break off, all sharing one semaphore directory (drive S:)
// that holds stale semaphores every run wants to remove.
struct BusyNode {
  harness::TempDir shared;
  std::vector<std::unique_ptr<harness::Node>> lines;
  std::string semaphores;
};

enum class LogState { kAbsent, kPresent, kEndsWithEndMark };

const std::string kOldLog = "\r\n----------  Sat Dec 19 126, XFERWATCH 2.8 \xE1\r\n! 09:00:00  an older run\r\n";

void LayOut(BusyNode& busy, int lineCount, LogState log) {
  busy.semaphores = busy.shared.path + "/SEM";
  fixtures::MakeDirectories(busy.semaphores);
  for (int i = 0; i < 4; ++i) {
    std::string stale = busy.semaphores + "/XW00000" + std::to_string(i) + ".NOT";
    fixtures::WriteFile(stale, "");
    harness::SetFileTime(stale, "2026-12-19 10:00:00");
  }
  for (int i = 0; i < lineCount; ++i) {
    auto node = std::make_unique<harness::Node>();
    node->lastCall.outbound.address = {2, 246, static_cast<std::uint16_t>(i + 1), 0};
    node->mailerLog = harness::CallEndingWith("Rcvd 0000FFFF.MO0 incomplete");
    node->Write();
    if (log == LogState::kPresent) fixtures::WriteFile(node->Host("FD/XFERWAT.LOG"), kOldLog);
    if (log == LogState::kEndsWithEndMark) fixtures::WriteFile(node->Host("FD/XFERWAT.LOG"), kOldLog + "\x1A");
    busy.lines.push_back(std::move(node));
  }
}

bool IsWholeEntry(const std::string& line) {
  return line.size() > 13 && line.ends_with("\r\n") && line.find('\x1A') == std::string::npos &&
         line.substr(1, 11) == " 10:00:00  ";
}

TEST(Concurrency, ABusyNodeLosesNoRunNoLineAndNoMessage) {
  struct Case {
    bool autoMode;
    int lines;
    LogState log;
  };
  std::vector<Case> cases;
  for (bool autoMode : {false, true}) {
    for (int lines : {1, 8}) {
      for (LogState log : {LogState::kAbsent, LogState::kPresent, LogState::kEndsWithEndMark}) {
        cases.push_back({autoMode, lines, log});
      }
    }
  }
  constexpr int kBusyRuns = 64;
  for (const Case& c : cases) {
    std::string what = std::string(c.autoMode ? "/A" : "no /A") + ", " + std::to_string(c.lines) +
                       " lines, log " + std::to_string(static_cast<int>(c.log));
    BusyNode busy;
    LayOut(busy, c.lines, c.log);
    std::vector<harness::RunOptions> runs;
    for (int i = 0; i < kBusyRuns; ++i) {
      harness::RunOptions options = busy.lines[i % c.lines]->Options({"/N:S:\\SEM"});
      if (c.autoMode) options.args.push_back("/A");
      options.env.emplace_back("XFERWAT_DRIVE_S", busy.shared.path);
      runs.push_back(options);
    }
    std::vector<harness::RunResult> results = harness::RunConcurrently(runs);

    // Every run ends with its verdict; with /A every run has stored its poll.
    for (const harness::RunResult& r : results) {
      ASSERT_FALSE(r.timedOut) << what;
      EXPECT_EQ(r.console.find("Runtime error"), std::string::npos) << what << "\n" << r.console;
      EXPECT_TRUE(SaysAtMostAnIdenticalRequest(r.errors)) << what << ": exit " << r.exitCode << "\n" << r.errors;
      EXPECT_EQ(r.exitCode, 15) << what << "\n" << r.console;
      EXPECT_NE(r.console.find("Oh, its a mailpacket, You should poll again!\n"), std::string::npos) << what;
      if (c.autoMode) {
        EXPECT_TRUE(r.console.ends_with(" initiated!\n")) << what << "\n" << r.console;
      }
    }
    const int requests = c.autoMode ? kBusyRuns : 0;

    int blocks = 0, verdicts = 0, polls = 0;
    for (const auto& node : busy.lines) {
      std::string log = fixtures::ReadFile(node->Host("FD/XFERWAT.LOG"));
      if (c.log != LogState::kAbsent) {
        EXPECT_TRUE(log.starts_with(kOldLog)) << what;
        log = log.substr(kOldLog.size());
      }
      std::vector<std::string> lines = expected::CrLfLines(log);
      const std::string header = expected::LogStart().substr(2);
      ExpectEachRunsLinesInOrder(
          lines, {[](const std::string& line) { return line == "\r\n"; },
                  [&](const std::string& line) { return line == header; },
                  [](const std::string& line) { return line.find("Mailpacket from 2:246/") != std::string::npos; },
                  [](const std::string& line) { return line.find("New poll to 2:246/") != std::string::npos; }});
      for (const std::string& line : lines) {
        if (line == "\r\n") continue;
        if (line == expected::LogStart().substr(2)) {
          ++blocks;
          continue;
        }
        EXPECT_TRUE(IsWholeEntry(line)) << what << ": " << line;
        if (line.find("Mailpacket from 2:246/") != std::string::npos) ++verdicts;
        if (line.find("New poll to 2:246/") != std::string::npos) ++polls;
      }
      // Each line's node holds one whole poll for every run of that line.
      std::string netmail = node->Host("FD/NETMAIL");
      std::set<std::string> names = expected::Entries(netmail);
      EXPECT_EQ(static_cast<int>(names.size()), requests / c.lines) << what;
      for (const std::string& name : names) {
        EXPECT_TRUE(name.ends_with(".MSG")) << what << ": " << name;
        EXPECT_EQ(fixtures::ReadFile(netmail + "/" + name).size(), expected::MessageFile({}).size()) << what;
      }
    }
    EXPECT_EQ(blocks, kBusyRuns) << what;
    EXPECT_EQ(verdicts, kBusyRuns) << what;
    EXPECT_EQ(polls, requests) << what;
    // The stale semaphores are gone; each line's node has its semaphore set.
    std::set<std::string> semaphores = expected::Entries(busy.semaphores);
    EXPECT_EQ(static_cast<int>(semaphores.size()), c.lines) << what;
    for (const std::string& name : semaphores) EXPECT_FALSE(name.starts_with("XW00000")) << what << ": " << name;
  }
}

}  // namespace
