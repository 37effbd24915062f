#include "tests/support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#ifndef XFERWAT_BINARY
#error "XFERWAT_BINARY names the program under test"
#endif
// The same program with a fault host in the system's place; built with the tests.
#ifndef XFERWAT_HELD_BINARY
#define XFERWAT_HELD_BINARY ""
#endif
#ifndef XFERWAT_HAVE_FAKETIME
#define XFERWAT_HAVE_FAKETIME 0
#endif

namespace harness {

bool HaveFakeTime() { return XFERWAT_HAVE_FAKETIME != 0; }

// The descriptor on which a held run talks to its test.
constexpr int kHoldHandle = 3;

Hold::Hold(std::string rules) : rules_(std::move(rules)) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) throw std::runtime_error("socketpair failed");
}

Hold::~Hold() {
  for (int end : ends_) {
    if (end >= 0) close(end);
  }
}

bool Hold::Await(std::string* operation, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      std::size_t space = line.rfind(' ');
      pid_ = std::stoi(line.substr(space + 1));
      if (operation != nullptr) *operation = line.substr(0, space);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd ready = {ends_[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    ssize_t got = read(ends_[0], buffer, sizeof buffer);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void Hold::ChildStarted() {
  close(ends_[1]);
  ends_[1] = -1;
}

void Hold::Release() {
  char go = 'g';
  (void)send(ends_[0], &go, 1, MSG_NOSIGNAL);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xferwat-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only entries behind; make everything removable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path, ec);
}

namespace {

struct Child {
  pid_t pid = -1;
  std::string outputPath;
  std::string errorPath;
  TempDir outputDir;
};

// The Windows build runs under Wine when XFERWAT_WINE_EXE names it: the same
// tests, the drives given as Wine sees the host (Z: is /), the console's
// Windows line ends read back as LF.
const char* WineProgram() {
  const char* exe = getenv("XFERWAT_WINE_EXE");
  return exe != nullptr && *exe != '\0' ? exe : nullptr;
}

std::string WinePath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string WithoutCarriageReturnsOfLineEnds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::vector<std::string> Environment(const RunOptions& options) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"LC_ALL", "C"},
      {"TZ", "UTC"},
      {"NO_FAKE_STAT", "1"},
  };
  // A sanitized build reports through these; faketime's preload comes first.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(name)) env.emplace_back(name, value);
  }
  if (WineProgram() != nullptr) {
    for (const char* name : {"WINEPREFIX", "WINEDEBUG", "HOME", "WINELOADER"}) {
      if (const char* value = getenv(name)) env.emplace_back(name, value);
    }
  }
  // LeakSanitizer cannot work under a tracer such as strace.
  for (auto& [name, value] : env) {
    if (name == "ASAN_OPTIONS" && !options.wrapper.empty()) value += ":detect_leaks=0";
  }
  for (const auto& [name, value] : options.env) {
    bool found = false;
    for (auto& entry : env) {
      if (entry.first == name) {
        entry.second = value;
        found = true;
      }
    }
    if (!found) env.emplace_back(name, value);
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : env) {
    bool removed = false;
    for (const auto& u : options.unset) removed = removed || u == name;
    if (!removed) result.push_back(name + "=" + value);
  }
  return result;
}

// libfaketime names its shared memory and semaphore after the process id,
// and a process whose id finds that memory standing without its semaphore,
// left by an earlier process of the same id, ends with 1 before the program
// starts. Ids come round again, so the child removes both before exec; only
// calls that are safe between fork and exec.
void RemoveFakeTimeFilesOfThisId() {
  char reversed[24];
  std::size_t digits = 0;
  for (pid_t id = getpid(); id > 0 && digits < sizeof reversed; id /= 10) {
    reversed[digits++] = static_cast<char>('0' + id % 10);
  }
  for (const char* prefix : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
    char path[64];
    std::size_t length = strlen(prefix);
    memcpy(path, prefix, length);
    for (std::size_t i = digits; i > 0; --i) path[length++] = reversed[i - 1];
    path[length] = '\0';
    unlink(path);
  }
}

void Start(const RunOptions& options, Child& child) {
  child.outputPath = child.outputDir.path + "/console";
  child.errorPath = child.outputDir.path + "/errors";
  std::vector<std::string> argv = options.wrapper;
  std::string preload = options.preload;
  bool held = options.hold != nullptr || !options.hostRules.empty() || !options.hostTrace.empty() ||
              options.sharedSearchFrom != 0;
  if (held && std::string(XFERWAT_HELD_BINARY).empty()) throw std::runtime_error("no program with a fault host here");
  if (!options.fakeTime.empty() && !HaveFakeTime()) throw std::runtime_error("a frozen clock needs libfaketime");
  if (!options.fakeTime.empty()) {
    // libfaketime preloaded straight into the program: the faketime wrapper
    // names a semaphore after its process id, and one left behind by a
    // killed wrapper makes a later wrapper of the same id fail.
    preload += (preload.empty() ? "" : ":") + std::string("/usr/$LIB/faketime/libfaketime.so.1");
    argv.push_back("/usr/bin/env");
    argv.push_back("FAKETIME=" + options.fakeTime);
  } else if (!preload.empty()) {
    argv.push_back("/usr/bin/env");
  }
  if (!preload.empty()) argv.push_back("LD_PRELOAD=" + preload);
  if (const char* exe = WineProgram()) {
    argv.push_back("/usr/bin/wine");
    argv.push_back(exe);
  } else {
    argv.push_back(held ? XFERWAT_HELD_BINARY : XFERWAT_BINARY);
  }
  for (const auto& a : options.args) argv.push_back(a);
  std::vector<std::string> env = Environment(options);
  if (held) {
    std::string rules = options.hostRules;
    if (options.hold != nullptr) rules += (rules.empty() ? "" : ";") + options.hold->rules();
    env.push_back("XFERWAT_TEST_HOST=" + rules);
    if (options.hold != nullptr) env.push_back("XFERWAT_TEST_HOST_FD=" + std::to_string(kHoldHandle));
    if (!options.hostTrace.empty()) env.push_back("XFERWAT_TEST_HOST_TRACE=" + options.hostTrace);
    if (options.sharedSearchFrom != 0) {
      env.push_back("XFERWAT_TEST_SHARED_FROM=" + std::to_string(options.sharedSearchFrom));
    }
  }
  int holdEnd = options.hold != nullptr ? options.hold->childEnd() : -1;
  if (WineProgram() != nullptr) {
    for (std::string& e : env) {
      std::size_t equals = e.find('=');
      if (e.starts_with("XFERWAT_DRIVE_") && equals + 1 < e.size() && e[equals + 1] == '/') {
        e = e.substr(0, equals + 1) + WinePath(e.substr(equals + 1));
      }
    }
  }

  std::vector<char*> argvp;
  for (auto& a : argv) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int out = open(child.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(child.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    setpgid(0, 0);
    if (options.fileSizeLimit != 0) {
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    if (holdEnd >= 0) {
      // Its own descriptor, kept across exec (dup2 onto itself would keep close-on-exec).
      if (holdEnd == kHoldHandle ? fcntl(holdEnd, F_SETFD, 0) != 0 : dup2(holdEnd, kHoldHandle) < 0) _exit(127);
    }
    if (!options.fakeTime.empty()) RemoveFakeTimeFilesOfThisId();
    ResetSignals();
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  child.pid = pid;
  if (options.hold != nullptr) options.hold->ChildStarted();
}

// What an ended child left: its status, its console, its standard error.
RunResult Finish(Child& child, int status, bool timedOut) {
  RunResult result;
  result.timedOut = timedOut;
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128 + WTERMSIG(status);
    result.endingSignal = WTERMSIG(status);
  }
  result.console = fixtures::ReadFile(child.outputPath);
  result.errors = fixtures::ReadFile(child.errorPath);
  if (WineProgram() != nullptr) {
    // libfaketime in a Wine program leaves its shared memory named by the
    // process id; a later run that gets the same id would fail on it.
    for (const char* prefix : {"/dev/shm/faketime_shm_", "/dev/shm/sem.faketime_sem_"}) {
      unlink((prefix + std::to_string(child.pid)).c_str());
    }
    result.console = WithoutCarriageReturnsOfLineEnds(result.console);
    result.errors = WithoutCarriageReturnsOfLineEnds(result.errors);
  }
  return result;
}

bool Ended(const Child& child, int& status) { return waitpid(child.pid, &status, WNOHANG) == child.pid; }

RunResult Kill(Child& child) {
  kill(-child.pid, SIGKILL);
  kill(child.pid, SIGKILL);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return Finish(child, status, true);
}

RunResult Wait(Child& child, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (!Ended(child, status)) {
    if (std::chrono::steady_clock::now() > deadline) return Kill(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Finish(child, status, false);
}

// Wine now and then fails to start a program, more often among many started
// at once: status 1 before a byte of output, which the program itself never
// ends with.
bool WineDidNotStart(const RunResult& r) {
  return WineProgram() != nullptr && r.exitCode == 1 && r.console.empty() && r.errors.empty();
}

RunResult RunOnce(const RunOptions& options) {
  Child child;
  Start(options, child);
  return Wait(child, options.timeoutSeconds);
}

}  // namespace

// A start that Wine failed is made again, once.
RunResult Run(const RunOptions& options) {
  RunResult r = RunOnce(options);
  return WineDidNotStart(r) ? RunOnce(options) : r;
}

std::vector<RunResult> RunConcurrently(const std::vector<RunOptions>& runs) {
  std::vector<Child> children(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) Start(runs[i], children[i]);
  // Runs at once take turns at the log's lock and the message numbers, so on
  // a busy machine the last of many ends long after the first: a run is timed
  // out only once no run of the batch has ended for its timeout.
  std::vector<RunResult> results(runs.size());
  std::vector<bool> ended(runs.size(), false);
  std::size_t running = runs.size();
  auto lastEnd = std::chrono::steady_clock::now();
  while (running > 0) {
    bool any = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      int status = 0;
      if (ended[i] || !Ended(children[i], status)) continue;
      results[i] = Finish(children[i], status, false);
      ended[i] = any = true;
      --running;
    }
    auto now = std::chrono::steady_clock::now();
    if (any) lastEnd = now;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (ended[i] || now - lastEnd <= std::chrono::seconds(runs[i].timeoutSeconds)) continue;
      results[i] = Kill(children[i]);
      ended[i] = true;
      --running;
    }
    if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A start that Wine failed is made again, alone.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (WineDidNotStart(results[i])) results[i] = RunOnce(runs[i]);
  }
  return results;
}

Node::Node() {
  root = dir.path + "/c";
  fixtures::MakeDirectories(root + "/FD/NETMAIL");
  setup = fixtures::ExampleSetup();
  lastCall = fixtures::ExampleLastCall();
  mailerLog = CallEndingWith("Sent /FD/OUT/00F60001.PKT");
}

void Node::Write() const {
  fixtures::WriteFile(Host("FD/SETUP.FD"), fixtures::SetupBytes(setup));
  fixtures::WriteFile(Host("FD/LASTCALL.FD"), fixtures::LastCallBytes(lastCall));
  fixtures::WriteFile(Host("FD/FD.LOG"), mailerLog);
}

std::string Node::Host(const std::string& relative) const { return root + "/" + relative; }

RunOptions Node::Options(std::vector<std::string> args) const {
  RunOptions options;
  options.args = std::move(args);
  options.env = {{"FD", "C:\\FD"}, {"XFERWAT_DRIVE_C", root}};
  return options;
}

RunResult Node::Run(RunOptions options) const {
  RunOptions full = Options(options.args);
  for (const auto& e : options.env) full.env.push_back(e);
  full.unset = options.unset;
  full.fakeTime = options.fakeTime;
  full.cwd = options.cwd;
  full.wrapper = options.wrapper;
  full.timeoutSeconds = options.timeoutSeconds;
  full.fileSizeLimit = options.fileSizeLimit;
  full.umask = options.umask;
  full.preload = options.preload;
  full.hostRules = options.hostRules;
  full.hold = options.hold;
  full.hostTrace = options.hostTrace;
  full.sharedSearchFrom = options.sharedSearchFrom;
  return harness::Run(full);
}

RunResult Node::Run(std::vector<std::string> args) const { return harness::Run(Options(std::move(args))); }

std::string CallEndingWith(const std::string& transferLine) {
  return fixtures::MailerLogLine("Calling 2:246/1") + fixtures::MailerLogLine("Connect 33600") +
         fixtures::MailerLogLine(transferLine) + fixtures::MailerLogLine("Mail transfer completed");
}

void ResetSignals() {
  // Only calls that are safe between fork and exec; SIGKILL and SIGSTOP refuse, and need not.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string ShownHostPath(const std::string& hostPath) {
  return WineProgram() != nullptr ? WinePath(hostPath) : hostPath;
}

std::string Banner() {
  return std::string("\xB0\xB0\xB1\xB1\xB2\xB2 ** XFERWATCH Ver 2.8 \xE1 04/93,   [h] Help ** "
                     "\xB2\xB2\xB1\xB1\xB0\xB0\n\n");
}

void SetFileTime(const std::string& path, const std::string& localTime) {
  struct tm tm {};
  if (strptime(localTime.c_str(), "%Y-%m-%d %H:%M:%S", &tm) == nullptr) {
    throw std::runtime_error("bad time " + localTime);
  }
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);  // the tests run under TZ=UTC
  struct timespec times[2] = {{t, 0}, {t, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed on " + path);
  }
}

}  // namespace harness
