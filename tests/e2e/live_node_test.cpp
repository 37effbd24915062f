// What a busy node does to a run: hostile names from the remote, directories
// written without their separator, paths that climb, runs stopped by a
// signal in the middle of their message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

using expected::Entries;
using expected::Entry;

const std::string kFileLine = "Rcvd NODELIST.Z51 incomplete";

std::string RequestTail() {
  return "Incomplete file NODELIST.Z51 received!\n"
         "Its a file, You should request again!\n\r\n"
         "exiting with errorlevel 13\n\r\n"
         "Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!\n";
}

// ---------------------------------------------------------------- names from the remote

TEST(HostileNames, ControlBytesOfANodeNameNeverReachTheTerminal) {
  struct Case {
    const char* locale;
    std::string shown;
  };
  const std::string name = "Evil\x1b]2;owned\x07\x1b[2J\x7f";
  const Case cases[] = {
      {.locale = "C", .shown = "Evil?]2;owned??[2J?"},
      {.locale = "C.UTF-8", .shown = "Evil\u2190]2;owned\u2022\u2190[2J\u2302"},
  };
  for (const Case& c : cases) {
    harness::Node node;
    node.lastCall.outbound.name = name;
    node.Write();
    harness::RunOptions options;
    options.env = {{"LC_ALL", c.locale}};
    harness::RunResult r = node.Run(options);
    EXPECT_EQ(r.exitCode, 0) << c.locale;
    EXPECT_NE(r.console.find("\n\r" + c.shown + "\n2:246/1.0\n"), std::string::npos) << c.locale << "\n" << r.console;
    EXPECT_EQ(r.console.find('\x1b'), std::string::npos) << c.locale;
    EXPECT_EQ(r.console.find('\x07'), std::string::npos) << c.locale;
  }
}

// ---------------------------------------------------------------- directories without their separator

TEST(DirectoryJoins, ADirectoryWithoutItsBackslashStillHoldsItsFiles) {
  struct Case {
    const char* what;
    std::string systemDir;
    std::string netmailDir;
  };
  const Case cases[] = {
      {.what = "netmail without backslash", .systemDir = "C:\\FD\\", .netmailDir = "C:\\FD\\NETMAIL"},
      {.what = "netmail with a slash", .systemDir = "C:\\FD\\", .netmailDir = "C:\\FD\\NETMAIL/"},
      {.what = "both without backslash", .systemDir = "C:\\FD", .netmailDir = "C:\\FD\\NETMAIL"},
  };
  for (const Case& c : cases) {
    harness::Node node;
    node.setup.systemDir = c.systemDir;
    node.setup.netmailDir = c.netmailDir;
    node.mailerLog = harness::CallEndingWith(kFileLine);
    node.Write();
    fixtures::WriteFile(node.Host("FD/NETMAIL/7.MSG"), "old");
    fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "2:246/1.0 SECRET\r\n");
    harness::RunResult r = node.Run({"/A"});
    EXPECT_EQ(r.exitCode, 13) << c.what << "\n" << r.console;
    EXPECT_EQ(r.console, expected::OutboundStart() + RequestTail()) << c.what;
    EXPECT_EQ(Entries(node.Host("FD/NETMAIL")), (std::set<std::string>{"7.MSG", "8.MSG"})) << c.what;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/8.MSG")),
              expected::MessageFile({.subject = "NODELIST.Z51 !SECRET", .attributes = 0x0901}))
        << c.what;
    EXPECT_EQ(Entries(node.Host("FD")),
              (std::set<std::string>{"FD.LOG", "LASTCALL.FD", "NETMAIL", "SETUP.FD", "XFERWAT.LOG", "XFERWAT.PWD"}))
        << c.what;
  }
}

// ---------------------------------------------------------------- ".." on a drive

TEST(DriveRoot, DotDotAtTheRootOfADriveStaysInIt) {
  harness::Node node;
  // Drive C: two levels down, so that a climb would land in the test's own
  // directory "outside", which holds all a run needs.
  node.root = node.dir.path + "/a/b";
  fixtures::MakeDirectories(node.Host("FD"));
  node.setup.systemDir = "C:\\..\\..\\outside\\";
  node.setup.netmailDir = "C:\\..\\..\\outside\\";
  node.setup.mailerLogPath = "C:\\..\\FD\\FD.LOG";
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  const std::string outside = node.dir.path + "/outside";
  for (const std::string& dir : {outside, node.Host("outside")}) {
    fixtures::MakeDirectories(dir);
    fixtures::WriteFile(dir + "/LASTCALL.FD", fixtures::LastCallBytes(node.lastCall));
    fixtures::WriteFile(dir + "/XW000001.NOT", "");
    harness::SetFileTime(dir + "/XW000001.NOT", "2026-12-19 10:00:00");
  }

  harness::RunResult r = node.Run({"/A"});
  EXPECT_EQ(r.exitCode, 13) << r.console;
  EXPECT_EQ(Entries(node.Host("outside")), (std::set<std::string>{"2.MSG", "LASTCALL.FD", "XFERWAT.LOG"}));
  EXPECT_EQ(Entries(outside), (std::set<std::string>{"LASTCALL.FD", "XW000001.NOT"}));
}

// ---------------------------------------------------------------- signals

bool HoldsTemporaryFile(const std::string& directory) {
  for (const std::string& name : Entries(directory)) {
    if (name.ends_with(".$$$")) return true;
  }
  return false;
}

// Every signal that ends a process by default and can be caught, the
// requests to end, the timers', the users', the host's, the real-time ones
// and one of faults, sent by another process (a sanitizer keeps SIGSEGV,
// SIGBUS and SIGFPE for itself).
TEST(Signals, ARunEndedWhileWritingItsMessageTakesItsTemporaryFileAlong) {
  const std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,  SIGVTALRM,
                                    SIGPROF, SIGPWR, SIGIO,  SIGXCPU, SIGABRT, SIGTRAP, SIGRTMIN, SIGRTMAX};
  // The signals of faults dump no core here.
  struct rlimit core {};
  getrlimit(RLIMIT_CORE, &core);
  struct rlimit noCore = {0, core.rlim_max};
  setrlimit(RLIMIT_CORE, &noCore);
  // One run a signal, all at once, each held at the flush of its message
  // file, and started without faketime: a wrapper of its own would take the
  // signal in its place.
  std::vector<std::unique_ptr<harness::Node>> nodes;
  std::vector<std::unique_ptr<harness::Hold>> holds;
  std::vector<harness::RunResult> results(signals.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    nodes.push_back(std::make_unique<harness::Node>());
    harness::Node& node = *nodes.back();
    node.mailerLog = harness::CallEndingWith(kFileLine);
    node.Write();
    holds.push_back(std::make_unique<harness::Hold>("FlushToDisk#1@.$$$"));
    harness::RunOptions options = node.Options({"/A"});
    options.fakeTime.clear();
    options.hold = holds.back().get();
    runs.emplace_back([&results, i, options] { results[i] = harness::Run(options); });
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    EXPECT_TRUE(holds[i]->Await()) << "the run never began its message, signal " << signals[i];
    EXPECT_TRUE(HoldsTemporaryFile(nodes[i]->Host("FD/NETMAIL"))) << "signal " << signals[i];
    if (holds[i]->pid() > 0) kill(holds[i]->pid(), signals[i]);
    holds[i]->Release();
  }
  for (std::thread& run : runs) run.join();
  setrlimit(RLIMIT_CORE, &core);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    int signalNumber = signals[i];
    EXPECT_EQ(results[i].endingSignal, signalNumber) << "exit code " << results[i].exitCode;
    EXPECT_EQ(Entries(nodes[i]->Host("FD/NETMAIL")), std::set<std::string>{}) << "signal " << signalNumber;
    // The log holds the run's lines up to the verdict, each whole.
    std::string log = fixtures::ReadFile(nodes[i]->Host("FD/XFERWAT.LOG"));
    EXPECT_TRUE(log.starts_with("\r\n----------  ") && log.ends_with(" incomplete received\r\n")) << log;
  }
}

// Once the request stands under its ".MSG" name, a signal that can wait
// waits until the run has shown and logged it, and the run ends with its
// verdict, so that no script stores the request a second time.
TEST(Signals, ARunSignalledOnceItsRequestStandsEndsWithItsVerdict) {
  const std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT, SIGQUIT, SIGALRM,  SIGUSR1,  SIGUSR2, SIGXCPU,
                                    SIGVTALRM, SIGSYS, SIGPROF, SIGPWR, SIGIO, SIGRTMIN, SIGRTMAX};
  // Each run held just after the rename that stores its request.
  std::vector<std::unique_ptr<harness::Node>> nodes;
  std::vector<std::unique_ptr<harness::Hold>> holds;
  std::vector<harness::RunResult> results(signals.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    nodes.push_back(std::make_unique<harness::Node>());
    harness::Node& node = *nodes.back();
    node.mailerLog = harness::CallEndingWith(kFileLine);
    node.Write();
    holds.push_back(std::make_unique<harness::Hold>("RenameNoReplace#1+@2.MSG"));
    harness::RunOptions options = node.Options({"/A"});
    options.fakeTime.clear();
    options.hold = holds.back().get();
    runs.emplace_back([&results, i, options] { results[i] = harness::Run(options); });
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    EXPECT_TRUE(holds[i]->Await()) << "the run never stored its request, signal " << signals[i];
    EXPECT_TRUE(fixtures::FileExists(nodes[i]->Host("FD/NETMAIL/2.MSG"))) << "signal " << signals[i];
    if (holds[i]->pid() > 0) kill(holds[i]->pid(), signals[i]);
    holds[i]->Release();
  }
  for (std::thread& run : runs) run.join();
  for (std::size_t i = 0; i < signals.size(); ++i) {
    int signalNumber = signals[i];
    EXPECT_EQ(results[i].endingSignal, 0) << "signal " << signalNumber;
    EXPECT_EQ(results[i].exitCode, 13) << "signal " << signalNumber;
    const std::string& console = results[i].console;
    EXPECT_TRUE(console.ends_with("PWD-file not found\n" + RequestTail().substr(RequestTail().find("Request-"))))
        << "signal " << signalNumber << "\n" << console;
    EXPECT_EQ(Entries(nodes[i]->Host("FD/NETMAIL")), std::set<std::string>{"2.MSG"}) << "signal " << signalNumber;
    std::string log = fixtures::ReadFile(nodes[i]->Host("FD/XFERWAT.LOG"));
    std::string lastLine = log.size() < 3 ? log : log.substr(log.rfind("\r\n", log.size() - 3) + 2);
    EXPECT_TRUE(lastLine.starts_with("R ") && lastLine.ends_with("  New Request from 2:246/1.0 initiated\r\n"))
        << "signal " << signalNumber << "\n" << log;
  }
}

// A run started with SIGTERM blocked and one waiting (a starter that holds
// its own signals) stores its request as ever: that signal is the
// starter's to release, not a request that came while the message was written.
TEST(Signals, ASignalBlockedAndWaitingAtTheStartDoesNotStopTheRequest) {
  if (access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "perl is not installed";
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  harness::RunOptions options = node.Options({"/A"});
  options.wrapper = {"/usr/bin/perl", "-MPOSIX", "-e",
                     "sigprocmask(SIG_BLOCK, POSIX::SigSet->new(SIGTERM)); kill TERM => $$; exec @ARGV or exit 127",
                     "--"};
  harness::RunResult r = harness::Run(options);
  EXPECT_EQ(r.endingSignal, 0);
  EXPECT_EQ(r.exitCode, 13) << r.errors;
  EXPECT_TRUE(r.console.ends_with(RequestTail().substr(RequestTail().find("Request-")))) << r.console;
  EXPECT_EQ(Entries(node.Host("FD/NETMAIL")), std::set<std::string>{"2.MSG"});
}

// Every run in a container may carry the same process number; leftovers
// named after it must not stop the next run's message.
TEST(TemporaryNames, LeftoversOfEarlierRunsNeverBlockTheMessage) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  std::set<std::string> leftovers;
  for (int pid = 1; pid <= 200; ++pid) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.$$$", pid);
    fixtures::WriteFile(node.Host("FD/NETMAIL/") + name, "half a message");
    leftovers.insert(name);
  }
  harness::RunResult r = node.Run({"/A"});
  EXPECT_EQ(r.exitCode, 13) << r.console;
  leftovers.insert("2.MSG");
  EXPECT_EQ(Entries(node.Host("FD/NETMAIL")), leftovers);
}

}  // namespace
