// The Windows build under Wine: what stands in for the POSIX cases there, a
// file with the read-only attribute and a file another program holds open
// without sharing it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

const std::vector<std::string> kNoArgs;
const std::string kBlock = "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n";
const std::string kLogLine = "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n";
const std::string kCallLines = "Lastcall was an outbound call\n\n\rRemote Node\n2:246/1.0\n";

std::string Line(const std::string& text) { return text + "\n"; }

const char* WineExe() {
  const char* exe = std::getenv("XFERWAT_WINE_EXE");
  return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

#define SKIP_UNLESS_WINE() \
  if (WineExe() == nullptr) GTEST_SKIP() << "XFERWAT_WINE_EXE is not set: no Windows build under test"

// A host path as Wine shows it: Z: is the root of the host.
std::string WinePath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The helper programs of the Windows build lie beside xferwat.exe.
std::string Helper(const std::string& name) {
  std::string exe = WineExe();
  return exe.substr(0, exe.find_last_of('/') + 1) + name;
}

// Another Windows program that holds a file open with no sharing at all,
// or sharing only its reading and writing, from construction until
// destruction.
class Holder {
 public:
  explicit Holder(const std::string& hostPath, bool shareReadWrite = false) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      close(toChild[1]);
      close(fromChild[0]);
      harness::ResetSignals();
      std::string helper = Helper("hold_file.exe");
      std::string path = WinePath(hostPath);
      if (shareReadWrite) {
        execl("/usr/bin/wine", "wine", helper.c_str(), "--share-rw", path.c_str(), static_cast<char*>(nullptr));
      } else {
        execl("/usr/bin/wine", "wine", helper.c_str(), path.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    std::string said;
    char c;
    while (said.find("held") == std::string::npos && read(fromChild[0], &c, 1) == 1) said += c;
    close(fromChild[0]);
    held_ = said.find("held") != std::string::npos;
  }
  ~Holder() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool held_ = false;
};

struct FileCase {
  const char* what;
  std::string file;      // below drive C:
  int exitCode;
  std::string console;   // after the banner
  bool logHasBlock;      // the activity log holds the run's header
};

const FileCase kStartFiles[] = {
    {.what = "SETUP.FD", .file = "FD/SETUP.FD", .exitCode = 24,
     .console = Line("Configuration-file SETUP.FD not found - aborting!"), .logHasBlock = false},
    {.what = "LASTCALL.FD", .file = "FD/LASTCALL.FD", .exitCode = 22,
     .console = kLogLine + Line("Information-file C:\\FD\\LASTCALL.FD not found - aborting!"), .logHasBlock = true},
};

void ExpectEnd(const harness::Node& node, const harness::RunResult& r, const FileCase& c) {
  EXPECT_FALSE(r.timedOut) << c.what;
  EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
  EXPECT_EQ(r.console, harness::Banner() + c.console) << c.what;
  if (c.logHasBlock) {
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), kBlock) << c.what;
  } else {
    EXPECT_FALSE(fixtures::FileExists(node.Host("FD/XFERWAT.LOG"))) << c.what;
  }
}

// SETUP.FD and LASTCALL.FD are opened for reading and writing: with the
// read-only attribute, set as Windows sets it, they count as missing.
TEST(WindowsFiles, TheReadOnlyAttributeCountsAsMissing) {
  SKIP_UNLESS_WINE();
  for (const FileCase& c : kStartFiles) {
    harness::Node node;
    node.Write();
    std::string attrib = "/usr/bin/wine cmd /c attrib +r '" + WinePath(node.Host(c.file)) + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(attrib.c_str()), 0) << c.what;
    ExpectEnd(node, node.Run(kNoArgs), c);
  }
}

// A file that another program holds without sharing cannot be opened: the
// run ends as it ends without the file, and the file stays as it was.
TEST(WindowsFiles, AFileHeldByAnotherProgramCountsAsMissing) {
  SKIP_UNLESS_WINE();
  std::vector<FileCase> cases(std::begin(kStartFiles), std::end(kStartFiles));
  cases.push_back({.what = "the mailer log", .file = "FD/FD.LOG", .exitCode = 2,
                   .console = kLogLine + kCallLines + Line("Checking: C:\\FD\\FD.LOG") +
                              Line("No valid Logfile found, aborting!"),
                   .logHasBlock = true});
  for (const FileCase& c : cases) {
    harness::Node node;
    node.Write();
    const std::string before = fixtures::ReadFile(node.Host(c.file));
    harness::RunResult r;
    {
      Holder holder(node.Host(c.file));
      ASSERT_TRUE(holder.held()) << c.what;
      r = node.Run(kNoArgs);
    }
    ExpectEnd(node, r, c);
    EXPECT_EQ(fixtures::ReadFile(node.Host(c.file)), before) << c.what;
  }
}

// A stale semaphore that another program holds, sharing its reading and
// writing but not its deletion, opens but cannot be moved: it stays, one
// line on standard error says why, the check foretells it, and the run goes
// on to its request.
TEST(WindowsSemaphores, AnEntryHeldWithoutSharingItsDeletionIsPassedOverWithALine) {
  SKIP_UNLESS_WINE();
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd README.ZIP incomplete");
  node.Write();
  fixtures::MakeDirectories(node.Host("SEMA"));
  fixtures::WriteFile(node.Host("SEMA/OLD.NOT"), "");
  harness::SetFileTime(node.Host("SEMA/OLD.NOT"), "2026-12-20 07:00:00");
  harness::RunResult check;
  harness::RunResult r;
  {
    Holder holder(node.Host("SEMA/OLD.NOT"), true);
    ASSERT_TRUE(holder.held());
    check = node.Run({"--check", "/A", "/N:C:\\SEMA"});
    r = node.Run({"/A", "/N:C:\\SEMA"});
  }
  const std::string line = "xferwat: semaphore file left in place, error 32 while renaming to a hidden name: "
                           "C:\\SEMA\\OLD.NOT (" + WinePath(node.Host("SEMA/OLD.NOT")) + "): Sharing violation\n";
  EXPECT_EQ(r.exitCode, 13) << r.errors;
  EXPECT_EQ(r.errors, line);
  EXPECT_EQ(r.console.find("removed!"), std::string::npos) << r.console;
  EXPECT_TRUE(r.console.ends_with("Request-Message for README.ZIP from 2:246/1.0 initiated!\n")) << r.console;
  EXPECT_TRUE(fixtures::FileExists(node.Host("SEMA/OLD.NOT")));
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile({"README.ZIP", 0x0901}));
  EXPECT_EQ(check.exitCode, 0) << check.console;
  EXPECT_EQ(check.errors, line);
  EXPECT_NE(check.console.find("\nexit code            13\n"), std::string::npos) << check.console;
  EXPECT_EQ(check.console.find("semaphore removed"), std::string::npos) << check.console;
}

// Standard output redirected to a file or a pipe takes code page 437 bytes
// in any locale: a control byte from the remote shows as "?".
TEST(WindowsConsole, ControlBytesOfANodeNameShowAsQuestionMarks) {
  SKIP_UNLESS_WINE();
  const std::string name = "Evil\x1b]2;owned\x07\x1b[2J\x7f";
  for (const char* locale : {"C", "C.UTF-8"}) {
    harness::Node node;
    node.lastCall.outbound.name = name;
    node.Write();
    harness::RunOptions options;
    options.env = {{"LC_ALL", locale}};
    harness::RunResult r = node.Run(options);
    EXPECT_EQ(r.exitCode, 0) << locale;
    EXPECT_NE(r.console.find("\n\rEvil?]2;owned??[2J?\n2:246/1.0\n"), std::string::npos) << locale << "\n"
                                                                                          << r.console;
    EXPECT_EQ(r.console.find('\x1b'), std::string::npos) << locale;
    EXPECT_EQ(r.console.find('\x07'), std::string::npos) << locale;
  }
}

// Device names are no files on Windows: the check, which is the run with
// every change held back, ends as the run does, and says so.
TEST(WindowsCheck, DeviceNamesAreNoFiles) {
  SKIP_UNLESS_WINE();
  struct Case {
    std::vector<std::string> args;
    int runExit;
    std::string listed;
    std::vector<std::string> states;  // what the check may say of it
  };
  const std::vector<std::string> kDevice = {"a device, not a file"};
  // A port that the machine lacks opens as no file at all, and takes none.
  const std::vector<std::string> kNoDevice = {"a device name, and no such device"};
  const Case cases[] = {
      {{"/L:NUL"}, 105, "activity log         NUL -> ", kDevice},
      {{"/L:C:\\FD\\CON"}, 105, "activity log         C:\\FD\\CON -> ", kDevice},
      // AUX is COM1, which a machine may have or lack.
      {{"/S:AUX"}, 22, "LASTCALL.FD          AUX -> ", {kDevice[0], kNoDevice[0]}},
      {{"/L:C:\\FD\\LPT1"}, 2, "activity log         C:\\FD\\LPT1 -> ", kNoDevice},
      {{"/L:COM2"}, 2, "activity log         COM2 -> ", kNoDevice},
      {{"/L:PRN"}, 2, "activity log         PRN -> ", kNoDevice},
      // A device of DOS, but a plain file's name on Windows.
      {{"/L:C:\\FD\\CLOCK$"}, 13, "activity log         C:\\FD\\CLOCK$ -> ", {"missing, will be created"}},
  };
  for (const Case& c : cases) {
    std::string context = testing::PrintToString(c.args);
    harness::Node node;
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    std::vector<std::string> checkArgs = {"--check"};
    checkArgs.insert(checkArgs.end(), c.args.begin(), c.args.end());
    harness::RunResult check = node.Run(checkArgs);
    harness::RunResult run = node.Run(c.args);
    EXPECT_EQ(run.exitCode, c.runExit) << context << run.console;
    EXPECT_EQ(check.exitCode, c.runExit == 13 ? 0 : 1) << context << check.console;
    EXPECT_NE(check.console.find("exit code            " + std::to_string(c.runExit) + "\n"), std::string::npos)
        << context << check.console;
    std::size_t listed = check.console.find(c.listed);
    ASSERT_NE(listed, std::string::npos) << context << check.console;
    std::string line = check.console.substr(listed, check.console.find('\n', listed) - listed);
    std::string state = line.substr(line.rfind(": ") + 2);
    EXPECT_NE(std::find(c.states.begin(), c.states.end(), state), c.states.end()) << context << line;
    EXPECT_EQ(check.errors, run.errors) << context;
  }
}

// A drive letter names a real drive; without its variable a missing one is
// told as Windows tells it.
TEST(WindowsCheck, AMissingDriveIsNamedAsADrive) {
  SKIP_UNLESS_WINE();
  harness::Node node;
  node.Write();
  harness::RunResult r = node.Run({"/L:Q:\\LOGS\\XW.LOG"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.errors.find("drive Q: does not exist"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("XFERWAT_DRIVE_Q"), std::string::npos) << r.errors;
}

}  // namespace
