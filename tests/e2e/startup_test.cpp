// Start-up: the banner, FD and SETUP.FD, up to the first line of the log step.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

const std::vector<std::string> kNoArgs;
const std::string kLogLine = "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n";

std::string Line(const std::string& text) { return text + "\n"; }

void ExpectEndedAtStartUp(const harness::Node& node, const harness::RunResult& r, int exitCode,
                          const std::string& message) {
  EXPECT_EQ(r.exitCode, exitCode);
  EXPECT_EQ(r.console, harness::Banner() + Line(message));
  EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG")));
}

// A run that got past SETUP.FD shows the log's path right after the banner.
void ExpectPastSetup(const harness::RunResult& r) {
  EXPECT_EQ(r.console.substr(0, harness::Banner().size() + kLogLine.size()),
            harness::Banner() + kLogLine);
}

TEST(StartUp, FdMissingOrEmptyEndsWith25) {
  harness::Node node;
  node.Write();
  harness::RunOptions unset;
  unset.unset = {"FD"};
  harness::RunOptions empty;
  empty.env = {{"FD", ""}};
  for (const harness::RunOptions& options : {unset, empty}) {
    ExpectEndedAtStartUp(node, node.Run(options), 25,
                         "Environment-variable FD not found - aborting!");
  }
}

TEST(StartUp, SetupMissingEndsWith24) {
  harness::Node node;
  node.Write();
  std::remove(node.Host("FD/SETUP.FD").c_str());
  ExpectEndedAtStartUp(node, node.Run(kNoArgs), 24, "Configuration-file SETUP.FD not found - aborting!");
}

// SETUP.FD is opened for reading and writing: a read-only one counts as missing.
TEST(StartUp, ReadOnlySetupEndsWith24) {
  harness::Node node;
  node.Write();
  ASSERT_EQ(chmod(node.Host("FD/SETUP.FD").c_str(), 0444), 0);
  ExpectEndedAtStartUp(node, node.Run(kNoArgs), 24, "Configuration-file SETUP.FD not found - aborting!");
}

struct CorruptCase {
  const char* what;
  std::string signature;
  std::uint16_t version;
};

TEST(StartUp, WrongSignatureOrVersionEndsWith23) {
  const CorruptCase cases[] = {
      {"blank for the NUL", "Zefa ", 0x0100},
      {"small letter", std::string("zefa\0", 5), 0x0100},
      {"version 0x0101", std::string("Zefa\0", 5), 0x0101},
      {"version 0x0001", std::string("Zefa\0", 5), 0x0001},
      {"all zero", std::string(5, '\0'), 0x0000},
  };
  for (const CorruptCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Node node;
    node.setup.signature = c.signature;
    node.setup.version = c.version;
    node.Write();
    ExpectEndedAtStartUp(node, node.Run(kNoArgs), 23, "Configuration-file SETUP.FD corrupted, aborting!");
  }
}

// One byte short of a record is an I/O failure, not a corrupted file.
TEST(StartUp, ShortSetupEndsWithRuntimeError100) {
  harness::Node node;
  node.setup.size = 14698;
  node.Write();
  ExpectEndedAtStartUp(node, node.Run(kNoArgs), 100, "Runtime error 100");
}

TEST(StartUp, LongerSetupIsAccepted) {
  harness::Node node;
  node.setup.size = 14700;
  node.Write();
  ExpectPastSetup(node.Run(kNoArgs));
}

// The name is matched without regard to case: "\setup.fd" finds SETUP.FD, and
// a trailing backslash in FD doubles, which still names the same file.
TEST(StartUp, FdIsUsedUnchanged) {
  for (const char* fd : {"C:\\FD", "C:\\FD\\", "c:\\fd", "C:/FD"}) {
    SCOPED_TRACE(fd);
    harness::Node node;
    node.Write();
    harness::RunOptions options;
    options.env = {{"FD", fd}};
    ExpectPastSetup(node.Run(options));
  }
}

// FD keeps its first 71 characters: "C:\" and 68 more. What follows them
// never reaches the path, and a 72nd character is lost.
void PutSetupInto(const harness::Node& node, const std::string& dir) {
  node.Write();
  fixtures::MakeDirectories(node.Host(dir));
  fixtures::WriteFile(node.Host(dir + "/SETUP.FD"), fixtures::SetupBytes(node.setup));
}

TEST(StartUp, FdIsCutTo71Characters) {
  harness::Node node;
  PutSetupInto(node, std::string(68, 'D'));
  harness::RunOptions options;
  options.env = {{"FD", "C:\\" + std::string(68, 'D') + "MORE"}};
  ExpectPastSetup(node.Run(options));

  harness::Node longer;
  PutSetupInto(longer, std::string(69, 'D'));
  options.env = {{"FD", "C:\\" + std::string(69, 'D')}};
  ExpectEndedAtStartUp(longer, longer.Run(options), 24,
                       "Configuration-file SETUP.FD not found - aborting!");
}

// The system directory of SETUP.FD, not FD, is the base of the default paths.
TEST(StartUp, DefaultPathsComeFromTheSystemDirectory) {
  harness::Node node;
  fixtures::MakeDirectories(node.Host("SYS"));
  node.setup.systemDir = "C:\\SYS\\";
  node.Write();
  harness::RunResult r = node.Run(kNoArgs);
  EXPECT_EQ(r.exitCode, 22);
  EXPECT_EQ(r.console, harness::Banner() + Line("Writing to Logfile: C:\\SYS\\XFERWAT.LOG") +
                           Line("Information-file C:\\SYS\\LASTCALL.FD not found - aborting!"));
  EXPECT_TRUE(fixtures::FileExists(node.Host("SYS/XFERWAT.LOG")));
}

}  // namespace
