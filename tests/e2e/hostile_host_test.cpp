// A busy or hostile host, a row a fault, run through the binary: other
// programs storing messages meanwhile, calls the host refuses, modes,
// terminals, links and names laid by others, descriptors closed at start.
// Each row lays out a node, may act while the run runs, and checks the exit
// code, what the run said and the files it left.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

struct HostileRow {
  std::string name;
  // Whether the row also holds for the Windows build under Wine.
  bool underWine = false;
  // Lays out the node and returns how to run it.
  std::function<harness::RunOptions(harness::Node&)> arrange;
  // Started beside the run, for what another program does meanwhile.
  std::function<void(const harness::Node&)> meanwhile;
  std::function<void(const harness::Node&, const harness::RunResult&)> check;
};

std::vector<HostileRow> Rows() {
  std::vector<HostileRow> rows;
  // ------------------------------------------------ stored messages
  // ------------------------------------------------ the limited host
  // ------------------------------------------------ semaphores and the mailer's paths
  {
    const std::string complete = "No problem, received/sent Files OK!\n\r\n";
    const std::string packetLine = "Rcvd 0000FFFF.MO0 incomplete";
    auto touch = [](const std::string& path, const std::string& time) {
      fixtures::WriteFile(path, "");
      harness::SetFileTime(path, "2026-12-20 " + time);
    };
    auto leftAside = [](const std::string& directory) {
      std::set<std::string> names;
      for (const std::string& name : expected::Entries(directory)) {
        if (name.starts_with(".xferwat-")) names.insert(name);
      }
      return names;
    };

    // A DOS program under a drive redirection may set the node's semaphore
    // in small letters; names compare as DOS compares them.
    rows.push_back({
        .name = "SmallLetterOwnSemaphoreIsRemoved",
        .underWine = true,
        .arrange =
            [touch](harness::Node& node) {
              node.Write();
              touch(node.Host("FD/xw0002ea.not"), "09:59:58");
              return node.Options({});
            },
        .meanwhile = {},
        .check =
            [complete](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_EQ(r.console,
                        expected::OutboundStart() + "Semaphore-file C:\\FD\\xw0002ea.not removed!\n" + complete);
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('!', "Semaphore-file C:\\FD\\xw0002ea.not removed!") +
                            expected::Entry('>', "No problem, received/sent Files OK!"));
              EXPECT_FALSE(fixtures::FileExists(node.Host("FD/xw0002ea.not")));
            },
    });

    // SIGTERM while a stale semaphore stands at its hidden name: the run
    // ends as the signal ends it, once the entry is gone.
    rows.push_back({
        .name = "SignalAtASemaphoresMoveAsideLeavesNoHiddenName",
        .arrange =
            [touch](harness::Node& node) {
              node.Write();
              touch(node.Host("FD/XW000001.NOT"), "08:00:00");
              harness::RunOptions options = node.Options({});
              if (access("/usr/bin/strace", X_OK) == 0) {
                options.wrapper = {"/usr/bin/strace", "-qq", "-o", "/dev/null", "-P", node.Host("FD/XW000001.NOT"),
                                   "-e", "trace=renameat2", "-e", "inject=renameat2:delay_exit=1500000:when=1"};
              }
              return options;
            },
        .meanwhile =
            [leftAside](const harness::Node& node) {
              if (access("/usr/bin/strace", X_OK) != 0) return;
              auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
              while (leftAside(node.Host("FD")).empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              // The run of this node: the program whose drive C: is this node's root.
              const std::string drive = "XFERWAT_DRIVE_C=" + node.root + std::string(1, '\0');
              for (const auto& process : std::filesystem::directory_iterator("/proc")) {
                std::string id = process.path().filename().string();
                if (id.find_first_not_of("0123456789") != std::string::npos) continue;
                auto read = [&](const char* file) {
                  std::ifstream in(process.path() / file, std::ios::binary);
                  return std::string(std::istreambuf_iterator<char>(in), {});
                };
                std::string comm = read("comm");
                std::string environ = read("environ");
                if (comm == "xferwat\n" && environ.find(drive) != std::string::npos) kill(std::stoi(id), SIGTERM);
              }
            },
        .check =
            [leftAside](const harness::Node& node, const harness::RunResult& r) {
              if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
              EXPECT_EQ(r.exitCode, 128 + SIGTERM);
              EXPECT_EQ(r.console, expected::OutboundStart());
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), expected::LogStart());
              EXPECT_EQ(leftAside(node.Host("FD")), std::set<std::string>{});
              EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XW000001.NOT")));
            },
    });

    // What killed runs left aside goes once as old as a stale semaphore;
    // a young one and hidden names of other forms stay.
    rows.push_back({
        .name = "OldLeftoversOfKilledRunsAreRemoved",
        .underWine = true,
        .arrange =
            [touch](harness::Node& node) {
              node.Write();
              touch(node.Host("FD/.xferwat-0123456789abcdef.del"), "08:00:00");
              touch(node.Host("FD/.xferwat-fedcba9876543210.del"), "09:59:58");
              touch(node.Host("FD/.xferwat-0123.del"), "08:00:00");
              touch(node.Host("FD/.other.del"), "08:00:00");
              return node.Options({});
            },
        .meanwhile = {},
        .check =
            [complete](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_EQ(r.console, expected::OutboundStart() + complete);
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('>', "No problem, received/sent Files OK!"));
              EXPECT_EQ(expected::Entries(node.Host("FD")),
                        (std::set<std::string>{".other.del", ".xferwat-0123.del", ".xferwat-fedcba9876543210.del",
                                               "FD.LOG", "LASTCALL.FD", "NETMAIL", "SETUP.FD", "XFERWAT.LOG"}));
            },
    });

    // An empty system directory is the root of the drive of FD, never the
    // host's "/": a stale semaphore there goes, the log and LASTCALL.FD are there.
    rows.push_back({
        .name = "EmptySystemDirectoryIsTheRootOfTheDriveOfFd",
        .underWine = true,
        .arrange =
            [touch](harness::Node& node) {
              node.setup.systemDir = "";
              node.Write();
              fixtures::WriteFile(node.Host("LASTCALL.FD"), fixtures::LastCallBytes(node.lastCall));
              touch(node.Host("XW000001.NOT"), "08:00:00");
              fixtures::MakeDirectories(node.dir.path + "/cwd");
              harness::RunOptions options = node.Options({});
              options.cwd = node.dir.path + "/cwd";
              return options;
            },
        .meanwhile = {},
        .check =
            [complete](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_EQ(r.console, harness::Banner() +
                                       "Writing to Logfile: C:\\XFERWAT.LOG\n"
                                       "Lastcall was an outbound call\n\n\rRemote Node\n2:246/1.0\n"
                                       "Checking: C:\\FD\\FD.LOG\nSearching for last transfer\n"
                                       "Semaphore-file C:\\XW000001.NOT removed!\n" +
                                       complete);
              EXPECT_EQ(fixtures::ReadFile(node.Host("XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('!', "Semaphore-file C:\\XW000001.NOT removed!") +
                            expected::Entry('>', "No problem, received/sent Files OK!"));
              EXPECT_EQ(expected::Entries(node.root), (std::set<std::string>{"FD", "LASTCALL.FD", "XFERWAT.LOG"}));
              EXPECT_EQ(expected::Entries(node.dir.path + "/cwd"), std::set<std::string>{});
            },
    });

    // Paths of SETUP.FD without a drive, rooted or not, are on the drive of
    // FD, for the run and for the netmail writer's second read alike.
    rows.push_back({
        .name = "DrivelessPathsOfSetupAreOnTheDriveOfFd",
        .underWine = true,
        .arrange =
            [packetLine](harness::Node& node) {
              node.setup.mailerLogPath = "\\FD\\FD.LOG";
              node.setup.systemDir = "\\FD\\";
              node.setup.netmailDir = "FD\\NETMAIL\\";
              node.mailerLog = harness::CallEndingWith(packetLine);
              node.Write();
              fixtures::MakeDirectories(node.dir.path + "/cwd");
              harness::RunOptions options = node.Options({"/A"});
              options.cwd = node.dir.path + "/cwd";
              return options;
            },
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 15);
              EXPECT_EQ(r.console, expected::OutboundStart() + "Incomplete file 0000FFFF.MO0 received!\n"
                                   "Semaphore-file C:\\FD\\XW0002EA.NOT set!\n"
                                   "Oh, its a mailpacket, You should poll again!\nexiting with errorlevel 15\n\r\n"
                                   "Poll-Message to 2:246/1.0 initiated!\n");
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")),
                        expected::LogStart() + expected::Entry('!', "Semaphore-file C:\\FD\\XW0002EA.NOT set!") +
                            expected::Entry('!', "Mailpacket from 2:246/1.0 incomplete received") +
                            expected::Entry('P', "New poll to 2:246/1.0 initiated"));
              EXPECT_EQ(expected::Entries(node.Host("FD/NETMAIL")), std::set<std::string>{"2.MSG"});
              EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile({}));
              EXPECT_EQ(expected::Entries(node.dir.path + "/cwd"), std::set<std::string>{});
            },
    });
  }
  return rows;
}

class HostileHost : public testing::TestWithParam<HostileRow> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileHost);

TEST_P(HostileHost, EndsAsASoundRunWould) {
  const HostileRow& row = GetParam();
  if (std::getenv("XFERWAT_WINE_EXE") != nullptr && !row.underWine) GTEST_SKIP() << "a POSIX host's row";
  harness::Node node;
  harness::RunOptions options = row.arrange(node);
  std::thread other;
  if (row.meanwhile) other = std::thread([&] { row.meanwhile(node); });
  harness::RunResult result = harness::Run(options);
  if (other.joinable()) other.join();
  ASSERT_FALSE(result.timedOut);
  row.check(node, result);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileHost, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<HostileRow>& info) { return info.param.name; });

}  // namespace
