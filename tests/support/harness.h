// Runs the real binary on real files, for the end-to-end tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"

namespace harness {

// A fresh directory, removed with everything in it at the end of the test.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The run held at the exact calls of the host that its rules name (the
// program with a fault host in the system's place, tests/held/): a test waits
// until the run stands at one, acts as another program would, and lets it go
// on. Rules as XFERWAT_TEST_HOST reads them; one with "=ERROR" fails its call
// instead of holding there.
class Hold {
 public:
  explicit Hold(std::string rules);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  const std::string& rules() const { return rules_; }
  int childEnd() const { return ends_[1]; }
  // The run has its end now: once it is gone, Await tells so at once.
  void ChildStarted();
  // Waits, up to seconds, until the run stands at a held call; true with
  // that call's operation once it does, false when the run ended first.
  bool Await(std::string* operation = nullptr, int seconds = 30);
  // The process held at the last call awaited.
  int pid() const { return pid_; }
  // Lets the run go on from where it stands.
  void Release();

 private:
  std::string rules_;
  int ends_[2] = {-1, -1};
  int pid_ = -1;
  std::string pending_;
};

struct RunOptions {
  std::vector<std::string> args;
  // Added to the base environment (PATH, LC_ALL=C, TZ=UTC, NO_FAKE_STAT=1);
  // a later pair replaces an earlier one of the same name.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;  // names removed from the environment
  std::string fakeTime = "2026-12-20 10:00:00";  // empty: the real clock
  std::string cwd;                                // empty: the test's
  int timeoutSeconds = 60;
  std::vector<std::string> wrapper;  // a command that runs the rest, such as strace
  unsigned long fileSizeLimit = 0;   // bytes the run may write into one file; 0: no limit
  int umask = -1;                    // the run's file mode creation mask; -1: the test's
  std::string preload;               // a library preloaded into the program itself; empty: none
  // Run the program with a fault host whose rules these are (tests/held/);
  // a Hold when the run is to be held at a call. Empty, nullptr: as shipped.
  std::string hostRules;
  Hold* hold = nullptr;
  std::string hostTrace;  // a file that gets every host call of the run, one a line
  // The size from which the run shares the mailer's log among its readers
  // (the program of tests/held/); 0: the program's own.
  unsigned long sharedSearchFrom = 0;
};

struct RunResult {
  int exitCode = -1;     // 128 and the signal's number when a signal ended it
  int endingSignal = 0;  // the signal that ended the process; 0 when it exited
  std::string console;  // standard output
  std::string errors;   // standard error
  bool timedOut = false;
};

RunResult Run(const RunOptions& options);

// Starts every run at once and waits for all; a run is timed out only once
// no run of them has ended for its timeoutSeconds.
std::vector<RunResult> RunConcurrently(const std::vector<RunOptions>& runs);

// A node on drive C: (XFERWAT_DRIVE_C is its root), FD=C:\FD, with
//   C:\FD\SETUP.FD, C:\FD\LASTCALL.FD, the mailer log C:\FD\FD.LOG,
//   the netmail directory C:\FD\NETMAIL\ and the activity log C:\FD\XFERWAT.LOG.
// By default the last call was outbound, to "Remote Node" at 2:246/1.0, the
// own address is 2:2490/1000.0 and the sysop "Joe Sysop".
struct Node {
  TempDir dir;
  std::string root;  // host directory of drive C:
  fixtures::SetupFields setup;
  fixtures::LastCallFields lastCall;
  std::string mailerLog;

  Node();
  // Writes SETUP.FD, LASTCALL.FD and the mailer log as they stand.
  void Write() const;
  // The host path of a path below drive C:, written with '/'.
  std::string Host(const std::string& relative) const;
  // Run with FD and XFERWAT_DRIVE_C set for this node.
  RunResult Run(RunOptions options) const;
  RunResult Run(std::vector<std::string> args) const;
  RunOptions Options(std::vector<std::string> args) const;
};

// The mailer log that ends a call whose last transfer is the given line.
std::string CallEndingWith(const std::string& transferLine);

// Whether libfaketime was found when the build was configured; a run that
// freezes the clock cannot be made without it.
bool HaveFakeTime();

// A host path as the program under test shows it: under Wine, as Wine sees
// the host (Z: is /, backslashes); else as it is.
std::string ShownHostPath(const std::string& hostPath);

// The bytes of the banner and the empty line after it, without colours.
std::string Banner();

// Sets a file's modification time to the given local time.
void SetFileTime(const std::string& path, const std::string& localTime);

// For a child between fork and exec: it starts as from an interactive shell,
// whatever the test runner inherited (trap '' INT, or cmd & from a script),
// with no signal ignored or caught and none blocked.
void ResetSignals();

}  // namespace harness
