// A busy or hostile host, a row a fault, run through the binary: other
// programs storing messages meanwhile, calls the host refuses, modes,
// terminals, links and names laid by others, descriptors closed at start.
// Each row lays out a node, may act while the run runs, and checks the exit
// code, what the run said and the files it left.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// Mailer-log lines of many received files, at least bytes long.
std::string ManyLines(std::size_t bytes) {
  std::string log;
  for (int i = 0; log.size() < bytes; ++i) log += fixtures::MailerLogLine("Rcvd FILE" + std::to_string(i) + ".ZIP");
  return log;
}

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
  {
    // Thread creation refused while a large log is searched: the search goes
    // on with the readers it has, and the verdict is the unrefused run's.
    rows.push_back({
        .name = "ThreadsRefusedOnALargeLog",
        .arrange =
            [](harness::Node& node) {
              node.mailerLog = ManyLines(40u << 20) + harness::CallEndingWith("Rcvd /FD/IN/FILE.ZIP incomplete");
              node.Write();
              harness::RunOptions options = node.Options({});
              options.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=clone3:error=EAGAIN",
                                 "-e", "inject=clone:error=EAGAIN"};
              return options;
            },
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& refused) {
              harness::RunResult free = node.Run(std::vector<std::string>{});
              EXPECT_EQ(refused.exitCode, 13) << refused.errors;
              EXPECT_EQ(refused.exitCode, free.exitCode);
              EXPECT_EQ(refused.console, free.console);
              EXPECT_EQ(refused.errors, "");
              EXPECT_NE(refused.console.find("Incomplete file /FD/IN/FILE.ZIP received!\n"), std::string::npos);
            },
    });
  }
#ifdef XFERWAT_FAILING_MALLOC
  // An allocation that fails ends the run as run-time error 8, one line on
  // standard error, the activity log closed; no abort.
  rows.push_back({
      .name = "AnAllocationFailureIsRuntimeError8",
      .arrange =
          [](harness::Node& node) {
            node.Write();
            harness::RunOptions options = node.Options({});
            options.env.emplace_back("XFERWAT_TEST_FAIL_MALLOC_FROM", std::to_string(256 * 1024));
            options.preload = XFERWAT_FAILING_MALLOC;
            return options;
          },
      .meanwhile = {},
      .check =
          [](const harness::Node& node, const harness::RunResult& r) {
            EXPECT_EQ(r.exitCode, 8);
            EXPECT_EQ(r.console, expected::OutboundStart().substr(0, expected::OutboundStart().find("Searching")) +
                                     "Runtime error 8\n");
            EXPECT_EQ(r.errors, "xferwat: runtime error 8, not enough memory\n");
            EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), expected::LogStart());
          },
  });
#endif
  {
    // A remote node's name reaches a terminal whose character set is ASCII:
    // every byte it cannot show, 0x9B (the 8-bit CSI) too, is "?".
    rows.push_back({
        .name = "ATerminalUnderTheCLocaleGetsNoEightBitControls",
        .arrange =
            [](harness::Node& node) {
              node.lastCall.outbound.name = "Remote \x9B" "2J\x9D" "0;x\x07 Node";
              node.Write();
              harness::RunOptions options = node.Options({});
              options.wrapper = {"/bin/sh", "-c",
                                 "cmd=; for a; do cmd=\"$cmd '$a'\"; done; exec script -qec \"$cmd\" /dev/null", "sh"};
              return options;
            },
        .meanwhile = {},
        .check =
            [](const harness::Node&, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 0);
              EXPECT_NE(r.console.find("\r\n\rRemote ?2J?0;x? Node\r\n"), std::string::npos) << r.console;
              // The banner's blocks and its sharp s cannot be shown in ASCII either.
              EXPECT_EQ(r.console.find("??????"), 0u) << r.console;
              for (char c : r.console) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << r.console;
            },
    });
  }
  {
    // A remote-chosen file name with ESC and BEL: the log shows "?" there,
    // the stored request keeps the exact name the remote serves.
    const std::string name = "/FD/IN/A\x1B]0;x\x07" "B.ZIP";
    rows.push_back({
        .name = "ControlBytesOfAFileNameReachTheLogAsQuestionMarks",
        .underWine = true,
        .arrange =
            [name](harness::Node& node) {
              node.mailerLog = harness::CallEndingWith("Rcvd " + name + " incomplete");
              node.Write();
              return node.Options({"/A"});
            },
        .meanwhile = {},
        .check =
            [name](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 13) << r.errors;
              std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
              EXPECT_NE(log.find(expected::Entry('!', "File /FD/IN/A?]0;x?B.ZIP from 2:246/1.0 incomplete received")),
                        std::string::npos)
                  << log;
              for (std::size_t i = 0; i < log.size(); ++i) {
                auto byte = static_cast<unsigned char>(log[i]);
                bool lineEnd = (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') ||
                               (log[i] == '\n' && i > 0 && log[i - 1] == '\r');
                EXPECT_TRUE(lineEnd || (byte >= 0x20 && byte != 0x7F)) << "byte " << i << " of " << log;
              }
              std::string message = fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG"));
              EXPECT_NE(message.find(name), std::string::npos) << message;
              EXPECT_NE(r.console.find("Incomplete file /FD/IN/A?]0;x?B.ZIP received!\n"), std::string::npos)
                  << r.console;
            },
    });
  }
  {
    // XFERWAT.LOG as a symbolic link to another file: followed only when the
    // link belongs to the run's user or to the directory's owner.
    struct LinkCase {
      std::string name;
      const char* linkOwner;
      const char* directoryOwner;
      bool runAsNobody;
      bool followed;
    };
    for (const LinkCase& c : std::vector<LinkCase>{
             {"AForeignLinkAtTheActivityLogIsRefused", "nobody", "root", false, false},
             {"ALinkOfTheDirectoryOwnerIsFollowed", "nobody", "nobody", false, true},
             {"ALinkOfTheRunsUserIsFollowed", "nobody", "root", true, true},
             {"ALinkOfTheRunsUserAndOwnerIsFollowed", "root", "root", false, true},
         }) {
      rows.push_back({
          .name = c.name,
          .arrange =
              [c](harness::Node& node) {
                node.Write();
                const std::string target = node.dir.path + "/target";
                fixtures::WriteFile(target, "kept\x1A" "tail");
                const std::string link = node.Host("FD/XFERWAT.LOG");
                EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0);
                struct passwd* nobody = getpwnam("nobody");
                EXPECT_NE(nobody, nullptr);
                auto uidOf = [&](const char* who) { return std::string(who) == "root" ? 0u : nobody->pw_uid; };
                EXPECT_EQ(lchown(link.c_str(), uidOf(c.linkOwner), static_cast<gid_t>(-1)), 0);
                EXPECT_EQ(chown(node.Host("FD").c_str(), uidOf(c.directoryOwner), static_cast<gid_t>(-1)), 0);
                harness::RunOptions options = node.Options({});
                if (c.runAsNobody) {
                  // Everything of the node open to the run's user, the link's directory still root's.
                  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.dir.path)) {
                    if (!entry.is_symlink()) chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
                  }
                  chmod(node.dir.path.c_str(), 0755);
                  options.wrapper = {"/usr/sbin/runuser", "-u", "nobody", "--"};
                }
                return options;
              },
          .meanwhile = {},
          .check =
              [c](const harness::Node& node, const harness::RunResult& r) {
                std::string target = fixtures::ReadFile(node.dir.path + "/target");
                if (c.followed) {
                  EXPECT_EQ(r.exitCode, 0) << r.errors;
                  EXPECT_EQ(r.errors, "");
                  EXPECT_EQ(target, "kept" + expected::LogStart() + expected::Entry('>', "No problem, received/sent Files OK!"));
                  return;
                }
                EXPECT_EQ(r.exitCode, 105);
                EXPECT_EQ(r.console, harness::Banner() +
                                         "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
                                         "Unable to write logfile C:\\FD\\XFERWAT.LOG !\n"
                                         "Runtime error 105\n");
                EXPECT_EQ(r.errors, "xferwat: runtime error 105, the activity log could not be opened: C:\\FD\\XFERWAT.LOG (" +
                                        node.Host("FD/XFERWAT.LOG") +
                                        "): a symbolic link that belongs to neither this user nor the directory's owner\n");
                EXPECT_EQ(target, "kept\x1A" "tail");
              },
      });
    }
  }
  {
    // Standard error closed at start: the files the run opens
    // never take its place, so no diagnostic lands inside the log.
    rows.push_back({
        .name = "ClosedStandardErrorKeepsDiagnosticsOutOfTheLog",
        .arrange =
            [](harness::Node& node) {
              node.Write();
              std::filesystem::remove(node.Host("FD/LASTCALL.FD"));
              harness::RunOptions options = node.Options({});
              options.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&-"};
              // libfaketime's own descriptors would fill the gap and hide the fault.
              options.fakeTime = "";
              return options;
            },
        .meanwhile = {},
        .check =
            [](const harness::Node& node, const harness::RunResult& r) {
              EXPECT_EQ(r.exitCode, 22);
              EXPECT_EQ(r.console, harness::Banner() +
                                       "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
                                       "Information-file C:\\FD\\LASTCALL.FD not found - aborting!\n");
              EXPECT_EQ(r.errors, "");
              // The run header alone, dated by the real clock.
              std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
              EXPECT_TRUE(log.starts_with("\r\n----------  ")) << log;
              EXPECT_TRUE(log.ends_with(", XFERWATCH 2.8 \xE1\r\n")) << log;
              EXPECT_EQ(expected::CrLfLines(log).size(), 2u) << log;
            },
    });
  }
  // Standard output and error closed: the null device taken for standard
  // error never becomes standard output, whose first write still fails (6).
  rows.push_back({
      .name = "ClosedStandardOutputStillEndsWithRuntimeError6",
      .arrange =
          [](harness::Node& node) {
            node.Write();
            harness::RunOptions options = node.Options({});
            options.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&- 2>&-"};
            options.fakeTime = "";
            return options;
          },
      .meanwhile = {},
      .check =
          [](const harness::Node& node, const harness::RunResult& r) {
            EXPECT_EQ(r.exitCode, 6);
            EXPECT_EQ(r.console, "");
            EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG")));
          },
  });
  // ------------------------------------------------ semaphores and the mailer's paths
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
