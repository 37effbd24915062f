// Every file operation of a run failed in turn, on the program as it ships:
// what a full disk, an I/O error, a failing close, rename or delete and too
// many open files leave behind. Each call of the host is failed in the
// process, by the program of tests/held/ with a fault host in the system's
// place; under libfiu only what the Linux call itself is about: a write the
// kernel cuts short, a rename the file system does not have, a directory
// listing (the host tells no failure of one), a close that fails, and the
// console, which is no call of the host. A clean run of each node, made the
// same way at the same frozen time, counts the calls and gives the bytes
// that a faulted run may leave, and no others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

#include "tests/support/rows.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFrozenTime[] = "2026-12-20 10:00:00";
constexpr char kLogPath[] = "FD/XFERWAT.LOG";
constexpr char kNetmail[] = "FD/NETMAIL/";
constexpr int kBatch = 4;  // runs at once; CI may have two cores

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- nodes

struct Scenario {
  const char* name;
  std::vector<std::string> args;
  void (*prepare)(harness::Node& node);
  expected::MessageFields message;  // the request, whole
  std::string announcement;         // the last line once it stands under its .MSG name
  int exitCode;                     // the exit code that goes with it
  std::string requestEntry;         // the log line that goes with it
};

// An outbound call whose file broke off: a request with the node's password,
// beside an older message, a stale semaphore and a log that ends in 0x1A.
void PrepareRequest(harness::Node& node) {
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "1:1/1.0 OTHER\r\n2:246/1.0 SECRET\r\n");
  fixtures::WriteFile(node.Host("FD/NETMAIL/17.MSG"), "another program's message");
  fixtures::WriteFile(node.Host(kLogPath), "\r\n----------  Sat Dec 19 126, XFERWATCH 2.8 \xE1\r\n"
                                           "> 09:00:00  No problem, received/sent Files OK!\r\n\x1A");
  fixtures::WriteFile(node.Host("FD/XW00ABCD.NOT"), "");
  harness::SetFileTime(node.Host("FD/XW00ABCD.NOT"), "2026-12-19 09:00:00");
}

// An outbound call whose mail packet broke off: the node's semaphore is
// removed and set again, another node's stays, and the log is new.
void PreparePoll(harness::Node& node) {
  node.mailerLog = harness::CallEndingWith("Rcvd 0000FFFF.MO0 incomplete");
  node.Write();
  fixtures::WriteFile(node.Host("FD/XW0002EA.NOT"), "");
  harness::SetFileTime(node.Host("FD/XW0002EA.NOT"), "2026-12-20 09:59:00");
  fixtures::WriteFile(node.Host("FD/XW00BEEF.NOT"), "");
  harness::SetFileTime(node.Host("FD/XW00BEEF.NOT"), "2026-12-20 09:30:00");
}

// A file to send again, whose number 10000 is cut to that of 1000.MSG: the
// rename fails and the writer removes its temporary file.
void PrepareNumberTaken(harness::Node& node) {
  node.mailerLog = harness::CallEndingWith("Sent NODELIST.Z51 incomplete");
  node.Write();
  fixtures::WriteFile(node.Host("FD/NETMAIL/9999.MSG"), "message 9999");
  fixtures::WriteFile(node.Host("FD/NETMAIL/1000.MSG"), "message 1000");
}

const Scenario kScenarios[] = {
    {"file request", {"/A"}, PrepareRequest, {"NODELIST.Z51 !SECRET", 0x0901},
     "Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!", 13,
     expected::Entry('R', "New Request from 2:246/1.0 initiated")},
    {"poll", {"/A", "CRASH"}, PreparePoll, {"POLL", 0x0103},
     "Poll-Message to 2:246/1.0 initiated!", 15, expected::Entry('P', "New poll to 2:246/1.0 initiated")},
    {"number taken", {"/A", "KILL"}, PrepareNumberTaken, {"NODELIST.Z51", 0x0191},
     "Transmit-Message for NODELIST.Z51 to 2:246/1.0 initiated!", 14,
     expected::Entry('T', "New Transmission to 2:246/1.0 initiated")},
};

// ---------------------------------------------------------------- faults

// One kind of failure, at every call of its operation in a clean run: of a
// Host call, in the process; or under libfiu, of a Linux call.
struct Fault {
  std::string what;
  std::string point;       // the Host call ("WriteBytes"), or libfiu's point ("posix/io/rw/write")
  int dosError;            // the number of "Runtime error" for it
  std::string words;       // the host's words for it; under libfiu those of error
  int error = 0;           // under libfiu: the errno the call sets; 0: a Host call fails
  bool cutShort = false;   // the write before it wrote only half: the disk filled mid-write
  bool consoleOnly = false;  // only the writes to standard output

  bool InProcess() const { return error == 0; }
};
void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.what; }

const std::string kNoSpace = "No space left on device";
const std::string kIoError = "Input/output error";

std::vector<Fault> HostFaults() {
  std::vector<Fault> faults;
  auto add = [&](const std::string& what, std::vector<std::string> operations, int dosError,
                 const std::string& words) {
    for (const std::string& operation : operations) faults.push_back({what + " at " + operation, operation, dosError, words});
  };
  const std::vector<std::string> opens = {"OpenRecordFile",  "OpenReadOnly",  "OpenEntryForRemoval",
                                          "OpenToEmpty",     "OpenAppendUncut", "CreateNewFile",
                                          "CreateTemporaryFile"};
  add("too many open files", opens, 4, "Too many open files");
  add("a full disk", opens, 101, kNoSpace);
  add("an I/O error", {"ReadBlock", "ReadAt"}, 30, kIoError);
  add("a full disk", {"WriteBytes"}, 101, kNoSpace);
  add("an I/O error", {"WriteBytes"}, 29, kIoError);
  add("a failing", {"CloseFile", "FlushToDisk", "Empty", "CutAt", "EmptyTemporaryFile"}, 30, kIoError);
  add("a failing", {"Length", "NextDataRegion", "AccessOf", "OpenedIdentity"}, 30, kIoError);
  add("a refused", {"DeleteFile"}, 5, "Permission denied");
  add("a failing", {"RenameNoReplace", "MoveToFreshName"}, 30, kIoError);
  return faults;
}

std::vector<Fault> LinuxFaults() {
  return {
      {"a disk that fills in the middle of a write", "posix/io/rw/write", 101, kNoSpace, ENOSPC, true},
      {"a full disk at the console", "posix/io/rw/write", 101, kNoSpace, ENOSPC, false, true},
      {"an I/O error at the console", "posix/io/rw/write", 29, kIoError, EIO, false, true},
      {"a failing close", "posix/io/oc/close", 30, kIoError, EIO},
      {"a file system without rename-no-replace", "posix/io/dir/rename", 5, std::strerror(EINVAL), EINVAL},
      {"too many open files at opendir", "posix/io/dir/opendir", 4, std::strerror(EMFILE), EMFILE},
      {"an I/O error at readdir", "posix/io/dir/readdir", 30, kIoError, EIO},
  };
}

// The ends that name their own cause, with their exit codes.
struct OwnEnd {
  std::string line;
  int exitCode;
  bool prefixOnly = false;
};

const OwnEnd kOwnEnds[] = {
    {"Configuration-file SETUP.FD not found - aborting!", 24},
    {"File C:\\FD SETUP.FD not found, aborting!", 24},
    {"Information-file C:\\FD\\LASTCALL.FD not found - aborting!", 22},
    {"No valid Logfile found, aborting!", 2},
    {"Error writing Tempfile - aborting!", 5},
    {"Error writing Netmail ", 4, true},
};

// ---------------------------------------------------------------- one run

// One call of a run, as its trace told it: the point or Host call, its
// number among those, what it was about, and the host paths it named.
struct Call {
  std::string point;
  long number = 0;
  std::string target;
  bool failed = false;
  bool write = false;    // a write of a file's bytes
  bool console = false;  // a write to standard output
  bool rename = false;   // the rename that stores a message
  bool cutShort = false;  // a write that wrote only half its bytes (libfiu)
  long size = 0;         // the bytes a write was asked to write
  std::vector<std::string> paths;
};

// The handle a libfiu call went to, "fd<n>".
std::string Handle(const std::string& target) {
  std::istringstream words(target);
  std::string word;
  while (words >> word) {
    if (word.starts_with("fd")) return word;
  }
  return "";
}

// libfiu's trace: "<point> <n> <target>", " FAILED" on the failed one.
std::vector<Call> ReadLinuxTrace(const std::string& path) {
  std::vector<Call> calls;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Call call;
    std::istringstream fields(line);
    fields >> call.point >> call.number;
    std::getline(fields >> std::ws, call.target);
    const std::string mark = " FAILED";
    if (call.target.ends_with(mark)) {
      call.failed = true;
      call.target.resize(call.target.size() - mark.size());
    }
    std::vector<std::string> words;
    std::istringstream target(call.target);
    for (std::string word; target >> word;) words.push_back(word);
    if (!words.empty() && words.back() == "SHORT") {
      call.cutShort = true;
      words.pop_back();
    }
    if (!words.empty() && words.front() == "renameat2" && words.size() == 3) {
      call.paths = {words[1], words[2]};
      call.rename = true;
    } else if (!words.empty()) {
      call.paths = {words.back()};
    }
    if (call.point == "posix/io/rw/write") {
      call.console = Handle(call.target) == "fd1";
      call.write = !call.console;
      std::istringstream sized(call.target);
      std::string what;
      sized >> what >> call.size;
    }
    calls.push_back(call);
  }
  return calls;
}

// The fault host's trace: "<operation> [FAILED ][<bytes> ]<host path>", the
// bytes of a write, two paths for a rename.
std::vector<Call> ReadHostTrace(const std::string& path) {
  std::vector<Call> calls;
  std::map<std::string, long> numbers;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Call call;
    std::size_t blank = line.find(' ');
    call.point = line.substr(0, blank);
    call.target = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (call.target.starts_with("FAILED ")) {
      call.failed = true;
      call.target = call.target.substr(7);
    }
    call.number = ++numbers[call.point];
    call.write = call.point == "WriteBytes";
    if (call.write) {
      std::size_t sized = call.target.find(' ');
      call.size = std::atol(call.target.substr(0, sized).c_str());
      call.target = sized == std::string::npos ? "" : call.target.substr(sized + 1);
    }
    call.rename = call.point == "RenameNoReplace";
    if (call.rename || call.point == "MoveToFreshName") {
      std::istringstream words(call.target);
      for (std::string word; words >> word;) call.paths.push_back(word);
    } else {
      call.paths = {call.target};
    }
    calls.push_back(call);
  }
  return calls;
}

// Every entry below drive C: with its kind and bytes; times do not count.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::string& root) {
  Snapshot snapshot;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      snapshot[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      snapshot[name] = "directory";
    } else if (fs::is_regular_file(status)) {
      snapshot[name] = "file " + fixtures::ReadFile(entry.path().string());
    } else {
      snapshot[name] = "special";
    }
  }
  return snapshot;
}

std::string Content(const Snapshot& snapshot, const std::string& name) {
  auto it = snapshot.find(name);
  if (it == snapshot.end() || !it->second.starts_with("file ")) return "";
  return it->second.substr(5);
}

struct Plan {
  const Fault* fault = nullptr;  // none: the clean run
  long call = 0;
  long cutShort = 0;  // this write writes only half its bytes
};

struct Outcome {
  std::string root;  // the node's drive C:
  harness::RunResult result;
  std::vector<Call> trace;
  Snapshot after;
};

struct Prepared {
  harness::Node node;
  std::string tracePath;
};

// Where the faults are made: in the process, or under libfiu.
enum class Injection { kInProcess, kLinux };

harness::RunOptions PlannedOptions(const Prepared& p, const Scenario& scenario, Injection injection,
                                   const Plan& plan) {
  harness::RunOptions options = p.node.Options(scenario.args);
  options.timeoutSeconds = 20;
  if (injection == Injection::kInProcess) {
    options.fakeTime = kFrozenTime;
    options.hostTrace = p.tracePath;
    // A rule the program of tests/held/ reads: the call-th call of the operation fails.
    if (plan.fault != nullptr) {
      options.hostRules = plan.fault->point + "#" + std::to_string(plan.call) + "=" +
                          std::to_string(plan.fault->dosError) + ":" + plan.fault->words;
    }
    return options;
  }
#ifdef XFERWAT_FAULT_PRELOAD
  options.env.insert(options.env.end(), {
      {"LD_PRELOAD", XFERWAT_FAULT_PRELOAD},
      {"FAKETIME", kFrozenTime},
      {"XFERWAT_FAULT_TRACE", p.tracePath},
      {"XFERWAT_FAULT_POINT", plan.fault != nullptr ? plan.fault->point : ""},
      {"XFERWAT_FAULT_CALL", std::to_string(plan.call)},
      {"XFERWAT_FAULT_ERRNO", std::to_string(plan.fault != nullptr ? plan.fault->error : 0)},
      {"XFERWAT_FAULT_SHORT", std::to_string(plan.cutShort)},
  });
#endif
  // The preloaded libfaketime freezes the clock, not faketime's wrapper,
  // so that the preload list stays ours.
  options.fakeTime.clear();
  return options;
}

// Runs each plan on a fresh node, a few at once.
std::vector<Outcome> RunPlans(const Scenario& scenario, Injection injection, const std::vector<Plan>& plans) {
  std::vector<Outcome> outcomes;
  for (std::size_t first = 0; first < plans.size(); first += kBatch) {
    std::vector<std::unique_ptr<Prepared>> nodes;
    std::vector<harness::RunOptions> options;
    for (std::size_t i = first; i < plans.size() && i < first + kBatch; ++i) {
      auto p = std::make_unique<Prepared>();
      scenario.prepare(p->node);
      p->tracePath = p->node.dir.path + "/trace";
      options.push_back(PlannedOptions(*p, scenario, injection, plans[i]));
      nodes.push_back(std::move(p));
    }
    std::vector<harness::RunResult> results = harness::RunConcurrently(options);
    for (std::size_t i = 0; i < results.size(); ++i) {
      std::vector<Call> trace = injection == Injection::kInProcess ? ReadHostTrace(nodes[i]->tracePath)
                                                                   : ReadLinuxTrace(nodes[i]->tracePath);
      outcomes.push_back({nodes[i]->node.root, results[i], trace, Take(nodes[i]->node.root)});
    }
  }
  return outcomes;
}

// ---------------------------------------------------------------- what a run may leave

std::string LastLine(const std::string& console) {
  std::string text = console.ends_with('\n') ? console.substr(0, console.size() - 1) : console;
  std::size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

// The clean run of a node: what it held before, what the run left, and
// every call it made.
struct Baseline {
  Snapshot before;
  Outcome clean;
  std::string message;            // the request, whole
  std::string messageNoPassword;  // the same when the password file cannot be read
  std::string oldLog;             // the activity log before the run, cut at its 0x1A
  std::vector<std::string> newLogLines;
};

std::string NewMessageName(const Snapshot& before, const Snapshot& after) {
  for (const auto& [path, state] : after) {
    if (path.starts_with(kNetmail) && path.ends_with(".MSG") && !before.contains(path)) return path;
  }
  return "";
}

Baseline MakeBaseline(const Scenario& scenario, Injection injection) {
  Baseline b;
  harness::Node node;
  scenario.prepare(node);
  b.before = Take(node.root);
  b.clean = RunPlans(scenario, injection, {Plan{}}).front();
  b.message = expected::MessageFile(scenario.message);
  b.messageNoPassword = b.message;
  std::size_t suffix = b.message.find(" !SECRET");
  if (suffix != std::string::npos) b.messageNoPassword.replace(suffix, 8, std::string(8, '\0'));
  b.oldLog = Content(b.before, kLogPath);
  b.oldLog = b.oldLog.substr(0, b.oldLog.find('\x1A'));
  b.newLogLines = expected::CrLfLines(Content(b.clean.after, kLogPath).substr(b.oldLog.size()));
  return b;
}

bool IsOwnEnd(const std::string& line, int exitCode) {
  for (const OwnEnd& end : kOwnEnds) {
    bool matches = end.prefixOnly ? line.starts_with(end.line) : line == end.line;
    if (matches && exitCode == end.exitCode) return true;
  }
  return false;
}

bool IsConsoleWrite(const Call& call) { return call.console; }

// The bytes of the writes to a file that went through whole, and the half
// that a write cut short wrote.
long WholeWriteBytes(const std::vector<Call>& trace, const std::string& hostPath, long& cutShortBytes) {
  long bytes = 0;
  cutShortBytes = 0;
  for (const Call& call : trace) {
    if (!call.write || call.failed || call.paths.size() != 1 || call.paths[0] != hostPath) continue;
    if (call.cutShort) {
      cutShortBytes += call.size / 2;
    } else {
      bytes += call.size;
    }
  }
  return bytes;
}

const Call* FailedCall(const std::vector<Call>& trace) {
  for (const Call& call : trace) {
    if (call.failed) return &call;
  }
  return nullptr;
}

bool RenameTried(const std::vector<Call>& trace) {
  return std::any_of(trace.begin(), trace.end(), [](const Call& call) { return call.rename; });
}

// The clean run's line, or for a semaphore it set, the line that says it
// could not be set.
bool SameOrNotSet(const std::string& clean, const std::string& line) {
  const std::string set = " set!\r\n";
  if (clean == line) return true;
  if (!clean.ends_with(set) || !Holds(clean, "Semaphore-file ")) return false;
  return line == clean.substr(0, clean.size() - set.size()) + " could not be set!\r\n";
}

// The lines a faulted run appended: the clean run's, in order, but for the
// removals of semaphores that could not be opened, and none after the end.
::testing::AssertionResult LogLinesFollow(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& clean) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    while (next < clean.size() && !SameOrNotSet(clean[next], line) && Holds(clean[next], " removed!")) ++next;
    if (next == clean.size() || !SameOrNotSet(clean[next], line)) {
      return ::testing::AssertionFailure() << "log line not of the clean run: " << line;
    }
    ++next;
  }
  return ::testing::AssertionSuccess();
}

// How a faulted run ended, for the figures.
enum class Ending { kCompleted, kRuntimeError, kOwnExit, kConsoleLost };

struct Tally {
  int runs = 0;
  std::map<Ending, int> endings;
};

Ending EndingOf(const Scenario& scenario, const Baseline& b, const Fault& fault, const Outcome& o,
                const Call& failed, const std::string& why);

std::string ExitLine(int exitCode) { return "exiting with errorlevel " + std::to_string(exitCode) + "\n\r\n"; }


std::string Directory(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// One line of a failed file operation, whole: what failed and why, the DOS
// path and the host path it resolved to, and the host's reason; for the
// console, the operation on standard output and the reason. Never a bare
// "xferwat: runtime error N".
::testing::AssertionResult WholeFailureLine(const std::string& line, const Fault& fault, const Call& failed,
                                            const std::string& root) {
  auto fails = [&](const std::string& what) { return ::testing::AssertionFailure() << what << ": " << line; };
  if (!line.starts_with("xferwat: ")) return fails("no program name");
  const std::string console = " while writing to standard output: ";
  std::size_t onConsole = line.find(console);
  if (onConsole != std::string::npos) {
    if (!IsConsoleWrite(failed)) return fails("the console, though a file failed");
    std::string reason = line.substr(onConsole + console.size());
    if (reason != fault.words) return fails("not the host's reason");
    return ::testing::AssertionSuccess();
  }
  std::size_t dos = line.find(": C:\\");
  std::size_t open = line.find(" (" + root + "/", dos);
  std::size_t close = line.find("): ", open);
  if (dos == std::string::npos || open == std::string::npos || close == std::string::npos) {
    return fails("no DOS path, host path and reason");
  }
  std::string what = line.substr(9, dos - 9);
  std::string hostPath = line.substr(open + 2, close - open - 2);
  std::string reason = line.substr(close + 3);
  if (what.empty() || reason.empty()) return fails("no operation or reason");
  if (what.starts_with("runtime error ") && what.find(" while ") == std::string::npos &&
      what.find(", ") == std::string::npos) {
    return fails("a run-time error that names no operation");
  }
  // The failed call's own file (or the hidden name of an entry being
  // removed beside it) gets the host's words for the fault.
  for (const std::string& path : failed.paths) {
    bool aside = path.find("/.xferwat-") != std::string::npos && Directory(path) == Directory(hostPath);
    if (path != hostPath && !aside) continue;
    if (reason != fault.words) return fails("not the host's reason for its failed call");
    return ::testing::AssertionSuccess();
  }
  // Else a later step met what the failure left: a file that a listing
  // cut short did not find, a name taken.
  return ::testing::AssertionSuccess();
}

// A run that completed says nothing on standard error but for the entries
// it passed over and, when the console or the activity log failed once the
// request stood, one line that says so; every other end says why in exactly
// one line, and when the console showed the exit line of the verdict, a
// second one corrects it; each line is whole.
void CheckErrorLines(const Scenario& scenario, Ending ending, const Fault& fault, const Call& failed,
                     const Outcome& o, const std::string& why) {
  const harness::RunResult& r = o.result;
  std::string verdict = std::to_string(scenario.exitCode);
  std::string errors = r.errors;
  EXPECT_TRUE(errors.empty() || errors.ends_with("\n")) << errors << why;
  if (ending != Ending::kCompleted && Holds(r.console, ExitLine(scenario.exitCode))) {
    std::string corrected = "xferwat: the request was not stored: the run ends with " + std::to_string(r.exitCode) +
                            ", not with " + verdict + " as shown\n";
    EXPECT_TRUE(errors.ends_with(corrected)) << "standard error: " << r.errors << "\n" << why;
    if (errors.ends_with(corrected)) errors.resize(errors.size() - corrected.size());
  }
  std::vector<std::string> lines;
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (ending == Ending::kCompleted) {
    std::string stored = "xferwat: the request is stored and the run ends with " + verdict + " all the same, but ";
    std::size_t storedLines = 0;
    for (const std::string& line : lines) {
      if (line.starts_with(stored)) {
        ++storedLines;
      } else {
        EXPECT_TRUE(line.starts_with("xferwat: semaphore file left in place, ")) << line << "\n" << why;
      }
    }
    EXPECT_LE(storedLines, 1u) << "standard error: " << r.errors << "\n" << why;
    if (storedLines == 0) {
      EXPECT_EQ(LastLine(r.console), scenario.announcement) << "unannounced, and nothing said\n" << why;
    }
  } else {
    EXPECT_EQ(lines.size(), 1u) << "standard error: " << r.errors << "\n" << why;
  }
  for (const std::string& line : lines) EXPECT_TRUE(WholeFailureLine(line, fault, failed, o.root)) << why;
}

Ending CheckEnding(const Scenario& scenario, const Baseline& b, const Fault& fault, const Outcome& o,
                   const Call& failed, const std::string& why) {
  Ending ending = EndingOf(scenario, b, fault, o, failed, why);
  CheckErrorLines(scenario, ending, fault, failed, o, why);
  return ending;
}

Ending EndingOf(const Scenario& scenario, const Baseline& b, const Fault& fault, const Outcome& o,
                const Call& failed, const std::string& why) {
  const harness::RunResult& r = o.result;
  std::string last = LastLine(r.console);
  if (last == scenario.announcement && r.exitCode == scenario.exitCode) return Ending::kCompleted;
  // The console failed at the announcement, with the request stored: the
  // verdict holds.
  if (r.exitCode == scenario.exitCode && Holds(r.console, ExitLine(scenario.exitCode)) &&
      b.clean.result.console.starts_with(r.console)) {
    EXPECT_TRUE(IsConsoleWrite(failed)) << "the console ends early without a console fault\n" << why;
    return Ending::kCompleted;
  }
  if (last == "Runtime error " + std::to_string(r.exitCode)) {
    // The activity log that could not be opened fails at its first line.
    bool logUnwritable = Holds(r.console, "Unable to write logfile ") && r.exitCode == 105;
    EXPECT_TRUE(r.exitCode == fault.dosError || logUnwritable) << why;
    return Ending::kRuntimeError;
  }
  if (IsOwnEnd(last, r.exitCode)) return Ending::kOwnExit;
  // The console itself failed: it took nothing more, and the run ended with
  // the failure's number.
  EXPECT_TRUE(IsConsoleWrite(failed)) << "no clear last line\n" << why;
  EXPECT_TRUE(b.clean.result.console.starts_with(r.console)) << why;
  EXPECT_EQ(r.exitCode, fault.dosError) << why;
  return Ending::kConsoleLost;
}

// A new .MSG only whole, and only a whole temporary file left when the
// rename failed and the removal did not come about.
void CheckNetmail(const Scenario& scenario, const Baseline& b, const Outcome& o, Ending ending,
                  const std::string& messageName, const std::string& why) {
  const harness::RunResult& r = o.result;
  if (!messageName.empty()) {
    std::string message = Content(o.after, messageName);
    bool whole = message == b.message ||
                 (message == b.messageNoPassword && Holds(r.console, "PWD-file not found\n"));
    EXPECT_TRUE(whole) << messageName << " is not the whole message\n" << why;
  }
  if (ending == Ending::kCompleted) {
    EXPECT_FALSE(messageName.empty()) << "announced, not written\n" << why;
  }
  for (const auto& [path, state] : o.after) {
    if (!path.ends_with(".$$$") || b.before.contains(path)) continue;
    EXPECT_TRUE(RenameTried(o.trace) && messageName.empty()) << "temporary file left: " << path << "\n" << why;
    EXPECT_EQ(state, "file " + expected::MessageFile(scenario.message)) << path << "\n" << why;
  }
}

// Every line written before the fault is in the activity log, whole, after
// the old lines.
void CheckActivityLog(const Scenario& scenario, const Baseline& b, const Outcome& o,
                      const std::string& messageName, const std::string& why) {
  std::string log = Content(o.after, kLogPath);
  long cutShort = 0;
  long written = WholeWriteBytes(o.trace, o.root + "/" + kLogPath, cutShort);
  if (!o.after.contains(kLogPath) || log == Content(b.before, kLogPath)) {
    EXPECT_EQ(written, 0) << "log lines lost\n" << why;
    return;
  }
  ASSERT_TRUE(log.starts_with(b.oldLog)) << "the old log changed\n" << why;
  std::vector<std::string> lines = expected::CrLfLines(log.substr(b.oldLog.size()));
  std::vector<std::string> possible = b.newLogLines;
  if (!messageName.empty() && (possible.empty() || possible.back() != scenario.requestEntry)) {
    possible.push_back(scenario.requestEntry);
  }
  EXPECT_TRUE(LogLinesFollow(lines, possible)) << why;
  // Every write that went through stands; of one cut short, at most the whole lines it wrote.
  long added = static_cast<long>(log.size() - b.oldLog.size());
  EXPECT_GE(added, written) << "log lines lost\n" << why;
  EXPECT_LE(added, written + cutShort) << "a line cut short stays\n" << why;
  for (const std::string& line : lines) EXPECT_TRUE(line.ends_with("\r\n")) << "torn line " << line << why;
}

// Every other entry is as it was, or, for a semaphore, as the clean run left
// it or gone, when the run ended between removing and setting it.
void CheckOtherEntries(const Baseline& b, const Outcome& o, const std::string& messageName,
                       const std::string& why) {
  for (const auto& [path, state] : o.after) {
    if (path == kLogPath || path == messageName || path.ends_with(".$$$")) continue;
    auto before = b.before.find(path);
    auto clean = b.clean.after.find(path);
    bool asBefore = before != b.before.end() && before->second == state;
    bool asClean = clean != b.clean.after.end() && clean->second == state;
    EXPECT_TRUE(asBefore || (asClean && path.ends_with(".NOT"))) << "changed or new: " << path << "\n" << why;
  }
  for (const auto& [path, state] : b.before) {
    bool mayGo = path.ends_with(".NOT");
    EXPECT_TRUE(o.after.contains(path) || mayGo) << "lost: " << path << "\n" << why;
  }
}

// The planned call, and only it, failed; a write cut short came right before.
::testing::AssertionResult FailedAsPlanned(const std::vector<Call>& trace, const Plan& plan) {
  std::vector<const Call*> failed;
  for (const Call& call : trace) {
    if (call.failed) failed.push_back(&call);
  }
  if (failed.size() != 1 || failed[0]->point != plan.fault->point || failed[0]->number != plan.call) {
    return ::testing::AssertionFailure() << failed.size() << " calls failed, not call " << plan.call;
  }
  if (plan.cutShort == 0) return ::testing::AssertionSuccess();
  auto cut = std::find_if(trace.begin(), trace.end(), [&](const Call& call) {
    return call.point == plan.fault->point && call.number == plan.cutShort;
  });
  if (cut == trace.end() || !cut->target.ends_with(" SHORT") || Handle(cut->target) != Handle(failed[0]->target)) {
    return ::testing::AssertionFailure() << "the write before was not cut short";
  }
  return ::testing::AssertionSuccess();
}

Ending CheckFaultedRun(const Scenario& scenario, const Baseline& b, const Fault& fault, const Plan& plan,
                       const Outcome& o) {
  const harness::RunResult& r = o.result;
  EXPECT_FALSE(r.timedOut);
  EXPECT_LT(r.exitCode, 128) << "ended by a signal\n" << r.console;
  const Call* failed = FailedCall(o.trace);
  if (!FailedAsPlanned(o.trace, plan) || failed == nullptr) {
    ADD_FAILURE() << FailedAsPlanned(o.trace, plan).message();
    return Ending::kCompleted;
  }
  const std::string why = "failed: " + failed->point + " " + std::to_string(failed->number) + " " +
                          failed->target + "\n" + r.console;
  Ending ending = CheckEnding(scenario, b, fault, o, *failed, why);
  std::string messageName = NewMessageName(b.before, o.after);
  CheckNetmail(scenario, b, o, ending, messageName, why);
  CheckActivityLog(scenario, b, o, messageName, why);
  CheckOtherEntries(b, o, messageName, why);
  return ending;
}

// A plan for every call of the fault's point in the clean run. Cut short,
// a write is tried again with the rest, and that fails; a write of one byte
// cannot be cut short.
std::vector<Plan> EveryCall(const Fault& fault, const std::vector<Call>& cleanTrace) {
  std::vector<Plan> plans;
  for (const Call& call : cleanTrace) {
    if (call.point != fault.point) continue;
    if (fault.consoleOnly && !call.console) continue;
    if (!fault.cutShort) {
      plans.push_back(Plan{&fault, call.number, 0});
    } else if (call.size > 1) {
      plans.push_back(Plan{&fault, call.number + 1, call.number});
    }
  }
  return plans;
}

// ---------------------------------------------------------------- the tests

#ifdef XFERWAT_FAULT_PRELOAD
const Injection kInjections[] = {Injection::kInProcess, Injection::kLinux};
#else
const Injection kInjections[] = {Injection::kInProcess};
#endif

// The fault host and the preloads change nothing: a clean run under them is
// the ordinary run.
TEST(Faults, UnderTheFaultHostAndThePreloadsACleanRunIsTheOrdinaryRun) {
  for (Injection injection : kInjections) {
    for (const Scenario& scenario : kScenarios) {
      SCOPED_TRACE(std::string(scenario.name) + (injection == Injection::kLinux ? ", libfiu" : ", fault host"));
      Baseline b = MakeBaseline(scenario, injection);
      harness::Node node;
      scenario.prepare(node);
      harness::RunResult ordinary = node.Run(scenario.args);
      EXPECT_EQ(b.clean.result.exitCode, ordinary.exitCode);
      EXPECT_EQ(b.clean.result.console, ordinary.console);
      EXPECT_EQ(b.clean.after, Take(node.root));
      EXPECT_FALSE(b.clean.trace.empty());
      for (const Call& call : b.clean.trace) EXPECT_FALSE(call.failed) << call.target;
      // The trace tells every byte the run appended to the activity log.
      long cutShort = 0;
      EXPECT_EQ(WholeWriteBytes(b.clean.trace, b.clean.root + "/" + kLogPath, cutShort),
                static_cast<long>(Content(b.clean.after, kLogPath).size() - b.oldLog.size()));
      std::string name = NewMessageName(b.before, b.clean.after);
      if (!name.empty()) {
        EXPECT_EQ(Content(b.clean.after, name), b.message);
      }
    }
  }
}

// Each fault at every call of its point, in each node.
void SweepEveryCall(const Fault& fault) {
  Injection injection = fault.InProcess() ? Injection::kInProcess : Injection::kLinux;
  Tally tally;
  long swept = 0;
  for (const Scenario& scenario : kScenarios) {
    Baseline b = MakeBaseline(scenario, injection);
    std::vector<Plan> plans = EveryCall(fault, b.clean.trace);
    swept += static_cast<long>(plans.size());
    std::vector<Outcome> outcomes = RunPlans(scenario, injection, plans);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      SCOPED_TRACE(std::string(scenario.name) + ", " + fault.what + " (" + fault.point + ", " +
                   (fault.InProcess() ? "DOS error " + std::to_string(fault.dosError)
                                      : "errno " + std::to_string(fault.error)) +
                   "), call " + std::to_string(plans[i].call));
      ++tally.endings[CheckFaultedRun(scenario, b, fault, plans[i], outcomes[i])];
      ++tally.runs;
    }
  }
  std::cout << "faulted runs: " << tally.runs << " (one failed call each), completed: "
            << tally.endings[Ending::kCompleted] << ", Runtime error: " << tally.endings[Ending::kRuntimeError]
            << ", own exit code: " << tally.endings[Ending::kOwnExit]
            << ", console failed: " << tally.endings[Ending::kConsoleLost] << "\n";
  // An operation no node's run makes is not swept: the rows say which.
  if (swept == 0) GTEST_SKIP() << "no node's run makes this call: " << fault.point;
}

class EveryHostCallFailedInTurn : public testing::TestWithParam<Fault> {};
TEST_P(EveryHostCallFailedInTurn, KeepsThePromises) { SweepEveryCall(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Faults, EveryHostCallFailedInTurn, testing::ValuesIn(HostFaults()),
                         rows::NamedBy<&Fault::what>());

#ifdef XFERWAT_FAULT_PRELOAD
class EveryLinuxCallFailedInTurn : public testing::TestWithParam<Fault> {};
TEST_P(EveryLinuxCallFailedInTurn, KeepsThePromises) {
  SweepEveryCall(GetParam());
  // Each of these is reached by some node.
  EXPECT_FALSE(IsSkipped()) << "never reached: " << GetParam().what;
}
INSTANTIATE_TEST_SUITE_P(Faults, EveryLinuxCallFailedInTurn, testing::ValuesIn(LinuxFaults()),
                         rows::NamedBy<&Fault::what>());
#endif

}  // namespace
