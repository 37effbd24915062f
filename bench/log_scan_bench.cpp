// The mailer-log scan against the cost of one pass over the log: the whole
// program run on a node whose mailer log is large, beside `grep -c $'\x1a'`
// on the same file, and the peak memory of both against a run on an empty
// log. Not a test: it prints figures, and exits 1 when a limit is missed.
//
//   log_scan_bench [--size BYTES] [--repetitions N] [--binary PATH]
//
// The log lives in a fresh directory under TMPDIR (or /tmp) and is removed
// at the end.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

#ifndef XFERWAT_BINARY
#error "XFERWAT_BINARY names the program to measure"
#endif

namespace {

constexpr double kTimeLimit = 1.1;      // the run against one grep pass
constexpr long kMemoryLimitKiB = 1024;  // the run on the log against one on an empty log

struct Options {
  std::uint64_t size = 1ull << 30;
  int repetitions = 7;
  std::string binary = XFERWAT_BINARY;
};

struct Measure {
  double seconds = 0;
  long maxResidentKiB = 0;
  int exitCode = -1;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    if (name == "--size")
      options.size = std::strtoull(argv[i + 1], nullptr, 10);
    else if (name == "--repetitions")
      options.repetitions = std::max(1, std::atoi(argv[i + 1]));
    else if (name == "--binary")
      options.binary = argv[i + 1];
    else
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
  }
  return options;
}

// One mail call as the FD mailer logs it, CR LF lines of 30 to 60 characters.
std::string CallLines(int number) {
  std::string n = std::to_string(number);
  std::string log;
  for (const std::string& text :
       {"Calling 2:246/" + n + " (Remote Node)", std::string("Connect 33600/ARQ/V42BIS"),
        "Remote uses mailer 3.10, serial " + n, std::string("Session with 2:246/1 (Remote Node)"),
        "Sent /FD/OUT/" + n + ".PKT, 1834 bytes, 0:02 min",
        "Rcvd 0000FFFF.MO" + n.substr(0, 1) + ", 2048 bytes",
        std::string("Rcvd FILES.ZIP, 123456 bytes, 1:02 min, 2010 cps"),
        std::string("Mail transfer completed"), std::string("Connection terminated, 1:17 min")}) {
    log += fixtures::MailerLogLine(text);
  }
  return log;
}

// A log of exactly size bytes (but for a short one) whose last call ended
// with a file received incomplete.
void WriteLog(const std::string& path, std::uint64_t size) {
  std::string tail = harness::CallEndingWith("Rcvd /FD/IN/NODELIST.ZIP incomplete");
  std::string block;
  for (int call = 0; block.size() < (4u << 20); ++call) block += CallLines(call);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::uint64_t body = size > tail.size() ? size - tail.size() : 0;
  for (std::uint64_t written = 0; written < body;) {
    std::uint64_t part = std::min<std::uint64_t>(block.size(), body - written);
    out.write(block.data(), static_cast<std::streamsize>(part));
    written += part;
  }
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

// Brings the whole file into the page cache.
void ReadThrough(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
  }
}

// Runs argv with env, its output to /dev/null, and measures it.
Measure RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> argp;
  for (const auto& a : argv) argp.push_back(const_cast<char*>(a.c_str()));
  argp.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) std::exit(2);
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(127);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.maxResidentKiB = usage.ru_maxrss;
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

std::vector<std::string> NodeEnvironment(const harness::Node& node) {
  return {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC", "FD=C:\\FD", "XFERWAT_DRIVE_C=" + node.root};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long Peak(const std::vector<Measure>& runs) {
  long peak = 0;
  for (const auto& m : runs) peak = std::max(peak, m.maxResidentKiB);
  return peak;
}

std::vector<double> Seconds(const std::vector<Measure>& runs) {
  std::vector<double> s;
  for (const auto& m : runs) s.push_back(m.seconds);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  harness::Node full;
  harness::Node empty;
  empty.mailerLog.clear();
  full.Write();
  empty.Write();
  const std::string log = full.Host("FD/FD.LOG");
  std::printf("writing a log of %llu bytes to %s\n", static_cast<unsigned long long>(options.size),
              log.c_str());
  WriteLog(log, options.size);
  ReadThrough(log);

  const std::vector<std::string> program = {options.binary};
  const std::vector<std::string> grep = {"/usr/bin/grep", "-c", "\x1a", log};
  std::vector<Measure> runs, greps, emptyRuns;
  // Once each untimed, so that both start warm.
  RunChild(program, NodeEnvironment(full));
  RunChild(grep, NodeEnvironment(full));
  for (int i = 0; i < options.repetitions; ++i) {
    runs.push_back(RunChild(program, NodeEnvironment(full)));
    greps.push_back(RunChild(grep, NodeEnvironment(full)));
    emptyRuns.push_back(RunChild(program, NodeEnvironment(empty)));
  }

  std::printf("%-28s %10s %10s %12s %6s\n", "", "median s", "best s", "peak KiB", "exit");
  auto row = [](const char* name, const std::vector<Measure>& m) {
    auto s = Seconds(m);
    std::printf("%-28s %10.3f %10.3f %12ld %6d\n", name, Median(s), *std::min_element(s.begin(), s.end()),
                Peak(m), m.back().exitCode);
  };
  row("xferwat, large log", runs);
  row("grep -c $'\\x1a', large log", greps);
  row("xferwat, empty log", emptyRuns);

  double ratio = Median(Seconds(runs)) / Median(Seconds(greps));
  long extra = Peak(runs) - Peak(emptyRuns);
  bool fast = ratio <= kTimeLimit;
  bool small = extra <= kMemoryLimitKiB;
  std::printf("time ratio xferwat / grep (medians): %.3f (limit %.2f) %s\n", ratio, kTimeLimit,
              fast ? "ok" : "MISSED");
  std::printf("peak memory over an empty log: %ld KiB (limit %ld KiB) %s\n", extra, kMemoryLimitKiB,
              small ? "ok" : "MISSED");
  if (runs.back().exitCode != 13)
    std::printf("unexpected exit code %d on the large log\n", runs.back().exitCode);
  return fast && small && runs.back().exitCode == 13 ? 0 : 1;
}
