// The plain build links the C library into the program; the tests run a
// build that keeps it shared, so that the clock and faults they preload reach
// it. Where the two could part is the console's character set, which the
// locale decides: each run here goes through both, on a pipe and on a
// terminal, and must give the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

#ifdef XFERWAT_STATIC_BINARY

namespace {

enum class Output { kPipe, kTerminal };

// A run of program ("$shared" names the build the harness runs),
// with its output on a pipe or through a pseudo-terminal.
harness::RunResult RunThrough(const std::string& program, Output output, harness::RunOptions options) {
  options.fakeTime.clear();  // a preloaded clock cannot reach the static build
  std::string command = output == Output::kPipe ? "exec \"" + program + "\" \"$@\""
                                                : "exec script -qec \"" + program + " $*\" /dev/null";
  options.wrapper = {"/bin/sh", "-c", "shared=\"$1\"; shift; " + command, "sh"};
  return harness::Run(options);
}

struct LocaleCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST(StaticBuild, ShowsTheConsoleAsTheSharedBuildDoes) {
  if (std::getenv("XFERWAT_WINE_EXE") != nullptr) GTEST_SKIP() << "the Windows build has no static twin";
  harness::TempDir locales;
  std::vector<LocaleCase> cases = {
      {"C", {{"LC_ALL", "C"}}},
      {"C.UTF-8", {{"LC_ALL", "C.UTF-8"}}},
      {"LANG C.UTF-8", {{"LANG", "C.UTF-8"}}},
      {"LC_CTYPE C.UTF-8 beside LANG C", {{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}},
      {"not installed, UTF-8", {{"LC_ALL", "xx_YY.UTF-8"}}},
      {"not installed, Latin-1", {{"LANG", "xx_YY.ISO-8859-1"}}},
      {"not installed, no set named", {{"LC_ALL", "xx_YY"}}},
  };
  for (const auto& [name, charmap] : {std::pair<std::string, std::string>{"la_LA", "ISO-8859-1"}, {"ko_KO", "KOI8-R"}}) {
    if (!fixtures::MakeCharsetLocale(locales.path, name, charmap)) {
      ADD_FAILURE() << "localedef cannot make a locale of " << charmap << " (package locales)";
      continue;
    }
    cases.push_back({charmap, {{"LOCPATH", locales.path}, {"LC_ALL", name}}});
  }
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd /FD/IN/NODELIST.Z51 incomplete");
  node.Write();
  for (const LocaleCase& c : cases) {
    for (Output output : {Output::kPipe, Output::kTerminal}) {
      harness::RunOptions options = node.Options({});
      for (const auto& pair : c.env) options.env.push_back(pair);
      options.unset = {"LC_ALL", "LANG"};
      for (const auto& pair : c.env) std::erase(options.unset, pair.first);
      options.env.emplace_back("TERM", "xterm");
      harness::RunResult shared = RunThrough("$shared", output, options);
      harness::RunResult linked = RunThrough(XFERWAT_STATIC_BINARY, output, options);
      const char* where = output == Output::kPipe ? "pipe" : "terminal";
      EXPECT_EQ(linked.console, shared.console) << c.name << ", " << where;
      EXPECT_EQ(linked.errors, shared.errors) << c.name << ", " << where;
      EXPECT_EQ(linked.exitCode, shared.exitCode) << c.name << ", " << where;
      EXPECT_EQ(shared.exitCode, 13) << c.name << ", " << where;
    }
  }
}

}  // namespace

#endif
