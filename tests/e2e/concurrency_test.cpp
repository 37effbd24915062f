// Many runs at once on one netmail directory and one activity log, as when
// several mailer lines finish their calls together.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/expected.h"
#include "tests/support/harness.h"

namespace {

constexpr int kRuns = 32;

bool IsNumber(const std::string& text, std::size_t maxDigits) {
  return !text.empty() && text.size() <= maxDigits &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// "Error writing Netmail " and the number text of at most four digits.
bool IsNumberTakenLine(const std::string& text) {
  const std::string before = "Error writing Netmail ";
  const std::string after = " aborting!\n";
  if (!text.starts_with(before) || !text.ends_with(after) || text.size() < before.size() + after.size()) {
    return false;
  }
  return IsNumber(text.substr(before.size(), text.size() - before.size() - after.size()), 4);
}

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(log.substr(start));  // a line without its end: torn
      break;
    }
    lines.push_back(log.substr(start, end - start + 2));
    start = end + 2;
  }
  return lines;
}

TEST(Concurrency, RunsAtOnceNeverShareOrLoseAMessage) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  std::vector<harness::RunOptions> runs(kRuns, node.Options({"/A"}));
  std::vector<harness::RunResult> results = harness::RunConcurrently(runs);

  const std::string head = expected::OutboundStart() +
                           "Incomplete file NODELIST.Z51 received!\n"
                           "Its a file, You should request again!\n\r\n"
                           "exiting with errorlevel 13\n\r\n"
                           "PWD-file not found\n";
  int requests = 0;
  for (const harness::RunResult& r : results) {
    ASSERT_FALSE(r.timedOut);
    ASSERT_TRUE(r.exitCode == 13 || r.exitCode == 4) << r.exitCode << "\n" << r.console;
    ASSERT_TRUE(r.console.starts_with(head)) << r.console;
    std::string tail = r.console.substr(head.size());
    if (r.exitCode == 13) {
      ++requests;
      EXPECT_EQ(tail, "Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!\n");
    } else {
      EXPECT_TRUE(IsNumberTakenLine(tail)) << tail;
    }
  }
  EXPECT_GE(requests, 1);

  // One whole message for every run that said so, and nothing else.
  std::set<std::string> names = expected::Entries(node.Host("FD/NETMAIL"));
  EXPECT_EQ(static_cast<int>(names.size()), requests);
  const std::string message = expected::MessageFile({"NODELIST.Z51", 0x0901});
  for (const std::string& name : names) {
    EXPECT_TRUE(name.ends_with(".MSG") && IsNumber(name.substr(0, name.size() - 4), 4)) << name;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/" + name)), message) << name;
  }

  // Every run's lines are whole; they may stand between those of another.
  std::map<std::string, int> counts;
  for (const std::string& line : LogLines(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")))) ++counts[line];
  std::string header = expected::LogStart().substr(2);
  std::map<std::string, int> expectedCounts = {
      {"\r\n", kRuns},
      {header, kRuns},
      {expected::Entry('!', "File NODELIST.Z51 from 2:246/1.0 incomplete received"), kRuns},
      {expected::Entry('R', "New Request from 2:246/1.0 initiated"), requests},
  };
  EXPECT_EQ(counts, expectedCounts);
}

}  // namespace
