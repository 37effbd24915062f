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
#include <cstdlib>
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

// The program under test, started without faketime: a wrapper of its own
// would take the signal in its place.
struct Started {
  pid_t pid = -1;
  std::string outputPath;
};

// Held for a second at its one call of a kind: before the message's flush,
// or just after the rename that stores it.
Started StartUnderStrace(const harness::Node& node, const std::string& outputPath,
                         const std::string& call = "fsync", const std::string& delay = "delay_enter") {
  std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null",
                                   "-e", "trace=" + call, "-e", "inject=" + call + ":" + delay + "=1000000",
                                   XFERWAT_BINARY, "/A"};
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC", "FD=C:\\FD",
                                  "XFERWAT_DRIVE_C=" + node.root};
  // A sanitized build reports as the harness's runs do; LeakSanitizer cannot
  // work under strace.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = getenv(name);
    std::string leaks = std::string(name) == "ASAN_OPTIONS" ? ":detect_leaks=0" : "";
    if (value != nullptr || !leaks.empty()) env.push_back(name + ("=" + std::string(value ? value : "") + leaks));
  }
  std::vector<char*> argvp, envp;
  for (auto& a : argv) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Started started;
  started.outputPath = outputPath;
  started.pid = fork();
  if (started.pid == 0) {
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    harness::ResetSignals();
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  return started;
}

// The traced program: the one child of strace.
pid_t TracedChild(pid_t strace) {
  std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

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
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const std::vector<int> signals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,  SIGVTALRM,
                                    SIGPROF, SIGPWR, SIGIO,  SIGXCPU, SIGABRT, SIGTRAP, SIGRTMIN, SIGRTMAX};
  // The signals of faults dump no core here.
  struct rlimit core {};
  getrlimit(RLIMIT_CORE, &core);
  struct rlimit noCore = {0, core.rlim_max};
  setrlimit(RLIMIT_CORE, &noCore);
  // One run a signal, all at once, each held in its message write.
  std::vector<std::unique_ptr<harness::Node>> nodes;
  std::vector<Started> runs;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    nodes.push_back(std::make_unique<harness::Node>());
    harness::Node& node = *nodes.back();
    node.mailerLog = harness::CallEndingWith(kFileLine);
    node.Write();
    runs.push_back(StartUnderStrace(node, node.dir.path + "/console"));
  }
  setrlimit(RLIMIT_CORE, &core);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    std::string netmail = nodes[i]->Host("FD/NETMAIL");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HoldsTemporaryFile(netmail) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(HoldsTemporaryFile(netmail)) << "the run never began its message, signal " << signals[i];
    pid_t program = TracedChild(runs[i].pid);
    EXPECT_GT(program, 0);
    if (program > 0) kill(program, signals[i]);
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    int signalNumber = signals[i];
    int status = 0;
    waitpid(runs[i].pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signalNumber << " status " << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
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
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT, SIGQUIT, SIGALRM,  SIGUSR1,  SIGUSR2, SIGXCPU,
                                    SIGVTALRM, SIGSYS, SIGPROF, SIGPWR, SIGIO, SIGRTMIN, SIGRTMAX};
  std::vector<std::unique_ptr<harness::Node>> nodes;
  std::vector<Started> runs;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    nodes.push_back(std::make_unique<harness::Node>());
    harness::Node& node = *nodes.back();
    node.mailerLog = harness::CallEndingWith(kFileLine);
    node.Write();
    runs.push_back(StartUnderStrace(node, node.dir.path + "/console", "renameat2", "delay_exit"));
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    std::string message = nodes[i]->Host("FD/NETMAIL/2.MSG");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fixtures::FileExists(message) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(fixtures::FileExists(message)) << "the run never stored its request, signal " << signals[i];
    pid_t program = TracedChild(runs[i].pid);
    EXPECT_GT(program, 0);
    if (program > 0) kill(program, signals[i]);
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    int signalNumber = signals[i];
    int status = 0;
    waitpid(runs[i].pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << signalNumber << " status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 13) << "signal " << signalNumber;
    std::string console = fixtures::ReadFile(runs[i].outputPath);
    EXPECT_TRUE(console.ends_with("PWD-file not found\n" + RequestTail().substr(RequestTail().find("Request-"))))
        << "signal " << signalNumber << "\n" << console;
    EXPECT_EQ(Entries(nodes[i]->Host("FD/NETMAIL")), std::set<std::string>{"2.MSG"}) << "signal " << signalNumber;
    std::string log = fixtures::ReadFile(nodes[i]->Host("FD/XFERWAT.LOG"));
    std::string lastLine = log.size() < 3 ? log : log.substr(log.rfind("\r\n", log.size() - 3) + 2);
    EXPECT_TRUE(lastLine.starts_with("R ") && lastLine.ends_with("  New Request from 2:246/1.0 initiated\r\n"))
        << "signal " << signalNumber << "\n" << log;
  }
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
