// Whole runs against the limit of their work, side by side in one run:
//   a typical run under C.UTF-8 against a C program that prints a line and
//   against /bin/true, and with /A (the message made durable) against
//   /bin/true and a C program that does what such a run cannot do without;
//   /A in a crowded netmail directory against `ls -f` of it;
//   a 20 GB sparse mailer log, and one of 40 calls and then 150 small data
//   regions behind holes of 8 GiB, against one second;
//   a large mailer log in the page cache against `grep -c $'\x1a'` on it,
//   with the peak memory against a run on an empty log;
//   the CPU of the scan of that log against one thread reading it once in
//   large reads, and the scan given one CPU: its time, and the threads it
//   starts (counted through strace, where it is installed);
//   --history on a large activity log in the page cache against
//   `grep -c $'\x1a'` on it, and on a 20 GB sparse one against the run on
//   the sparse mailer log, with its peak memory against a small log's;
//   --history --binkd on a large binkd log in the page cache against
//   `grep -c $'\x1a'` on it, with its peak memory against a 1 MiB log's, and
//   --binkd with one new session after its mark against one second, with the
//   bytes of the log it reads (counted through strace).
// Repetitions alternate between the rows and their references; medians
// count. Not a test: it prints figures, and exits 1 when a bar is missed.
//
//   log_scan_bench [--size BYTES] [--repetitions N] [--binary PATH]
//
// The nodes live in fresh directories under TMPDIR (or /tmp) and are removed
// at the end.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

#if !defined(XFERWAT_BINARY) || !defined(PRINT_LINE) || !defined(DURABLE_MESSAGE) || !defined(READ_ONCE)
#error "XFERWAT_BINARY names the program to measure, PRINT_LINE, DURABLE_MESSAGE and READ_ONCE the floors"
#endif

namespace {

constexpr long kMemoryLimitKiB = 1024;  // the run on the log against one on an empty log

struct Options {
  std::uint64_t size = 1ull << 30;
  int repetitions = 7;
  std::string binary = XFERWAT_BINARY;
};

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, every thread's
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

// An activity log of about size bytes as the program writes it: ten years of
// runs, many a day, to 300 nodes, with every kind of entry; a year's runs in
// one country's order, the years in all three.
void WriteActivityLog(const std::string& path, std::uint64_t size, std::uint64_t hole = 0) {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (hole != 0) out.seekp(static_cast<std::streamoff>(hole));
  std::uint64_t written = 0;
  std::uint32_t random = 12345;
  auto next = [&random](std::uint32_t below) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % below;
  };
  int year = 2016, month = 1, day = 1, weekday = 5;  // 1 January 2016, a Friday
  const std::uint64_t runsPerDay = std::max<std::uint64_t>(1, size / (3650 * 150));
  std::string block;
  while (written < size) {
    for (std::uint64_t run = 0; run < runsPerDay && written < size; ++run) {
      int order = year % 3;
      char separator = order == 0 ? ':' : order == 1 ? ';' : '.';
      std::string y = std::to_string(year - 1900), d = std::to_string(day);
      std::string date = std::string(kWeekdays[weekday]) + " " +
                         (order == 0   ? std::string(kMonths[month - 1]) + " " + d + " " + y
                          : order == 1 ? d + " " + kMonths[month - 1] + " " + y
                                       : y + " " + kMonths[month - 1] + " " + d);
      int seconds = static_cast<int>(run * 86399 / runsPerDay);
      char time[16];
      std::snprintf(time, sizeof time, "%02d%c%02d%c%02d", seconds / 3600, separator, seconds / 60 % 60, separator,
                    seconds % 60);
      std::string node = "2:246/" + std::to_string(1 + next(300)) + ".0";
      block = "\r\n----------  " + date + ", XFERWATCH 2.8 \xE1\r\n";
      auto entry = [&](char prefix, const std::string& text) {
        block += std::string(1, prefix) + " " + time + "  " + text + "\r\n";
      };
      switch (next(10)) {
        case 0: case 1:
          entry('!', "File NODELIST.Z" + std::to_string(10 + next(90)) + " from " + node + " incomplete received");
          entry('R', "New Request from " + node + " initiated");
          break;
        case 2:
          entry('!', "Semaphore-file C:\\FD\\XW0002EA.NOT set!");
          entry('!', "Mailpacket from " + node + " incomplete received");
          entry('P', "New poll to " + node + " initiated");
          break;
        case 3:
          entry('!', "File to " + node + " incomplete sent");
          entry('T', "New Transmission to " + node + " initiated");
          break;
        default:
          entry('>', "No problem, received/sent Files OK!");
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      written += block.size();
    }
    weekday = (weekday + 1) % 7;
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (++day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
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

// Runs argv with env, its output to /dev/null, and measures it; oneCpu
// lets it run on the first processor of the benchmark's own only.
Measure RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool oneCpu = false) {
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
    if (oneCpu) {
      cpu_set_t all, one;
      CPU_ZERO(&one);
      if (sched_getaffinity(0, sizeof all, &all) != 0) _exit(127);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
          CPU_SET(cpu, &one);
          break;
        }
      }
      if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(127);
    }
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
  m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

// binkd's log of size bytes: its sessions as binkd 1.1 logs them at loglevel 4,
// one in seven broken, and the configuration that names it.
void WriteBinkdLog(const std::string& dir, std::uint64_t size) {
  std::ofstream(dir + "/binkd.cfg") << "log " << dir << "/binkd.log\n";
  std::ofstream out(dir + "/binkd.log", std::ios::binary | std::ios::trunc);
  std::uint64_t written = 0;
  for (std::uint32_t session = 0; written < size; ++session) {
    char when[32];
    std::snprintf(when, sizeof when, "%02u Dec %02u:%02u:%02u [%u] ", 1 + session / 86400 % 28, session / 3600 % 24,
                  session / 60 % 60, session % 60, 1000 + session % 30000);
    std::string node = "2:1/" + std::to_string(session % 50) + "@fidonet";
    std::string file = "NODELIST.Z" + std::to_string(10 + session % 90);
    std::string text = std::string("+ ") + when + "call to " + node + "\n  " + when + "connected\n+ " + when +
                       "outgoing session with 127.0.0.1:24554\n- " + when + "SYS B\n- " + when + "LOC Here\n- " +
                       when + "VER binkd/1.1a-115/Linux binkp/1.1\n+ " + when + "addr: " + node + "\n- " + when +
                       "receiving " + file + " (2000000 byte(s), off 0)\n";
    if (session % 7 != 0) text += std::string("+ ") + when + "rcvd: " + file + " (2000000, 22471.91 CPS, " + node + ")\n";
    text += std::string("+ ") + when + "done (to " + node + (session % 7 == 0 ? ", failed" : ", OK") +
            ", S/R: 0/1 (0/2000000 bytes))\n  " + when + "session closed, quitting...\n";
    out << text;
    written += text.size();
  }
}

std::vector<std::string> NodeEnvironment(const harness::Node& node, const std::string& locale = "C") {
  return {"PATH=/usr/bin:/bin", "LC_ALL=" + locale, "TZ=UTC", "FD=C:\\FD", "XFERWAT_DRIVE_C=" + node.root};
}

// The lines strace writes of a run, given its options; false without strace.
bool TracedLines(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::vector<std::string>& options, std::vector<std::string>& lines, bool oneCpu = false) {
  if (access("/usr/bin/strace", X_OK) != 0) return false;
  char trace[] = "/tmp/xferwat-bench-trace-XXXXXX";
  int file = mkstemp(trace);
  if (file < 0) return false;
  close(file);
  std::vector<std::string> traced = {"/usr/bin/strace", "-f", "-qq", "-o", trace};
  traced.insert(traced.end(), options.begin(), options.end());
  traced.insert(traced.end(), argv.begin(), argv.end());
  RunChild(traced, env, oneCpu);
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  unlink(trace);
  return true;
}

// The bytes that a run reads from the file at path, as strace counts them; -1 without strace.
long long BytesRead(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& path) {
  std::vector<std::string> lines;
  if (!TracedLines(argv, env, {"-y", "-s", "0", "-e", "trace=read,pread64,readv,preadv", "-e", "signal=none"},
                   lines))
    return -1;
  long long bytes = 0;
  for (const std::string& line : lines) {
    std::size_t equals = line.rfind(" = ");
    if (line.find("<" + path + ">") != std::string::npos && equals != std::string::npos)
      bytes += std::atoll(line.c_str() + equals + 3);
  }
  return bytes;
}

// The system calls that a run makes, as strace counts them; -1 without strace.
int SystemCalls(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> lines;
  if (!TracedLines(argv, env, {"-e", "signal=none"}, lines)) return -1;
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("+++ exited") == std::string::npos && line.find("resumed>") == std::string::npos;
  }));
}

// One more session at the end of binkd's log in dir, a file received in part on this node's call.
void AppendBinkdSession(const std::string& dir) {
  std::ofstream(dir + "/binkd.log", std::ios::binary | std::ios::app)
      << "+ 21 Dec 12:52:20 [100] call to 2:1/2@fidonet\n"
         "- 21 Dec 12:52:27 [100] receiving NODELIST.Z51 (2000000 byte(s), off 0)\n"
         "+ 21 Dec 12:52:30 [100] done (to 2:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))\n";
}

// The threads that a run starts, as strace counts them; -1 without strace.
int ThreadsStarted(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool oneCpu) {
  std::vector<std::string> lines;
  if (!TracedLines(argv, env, {"-e", "trace=clone,clone3"}, lines, oneCpu)) return -1;
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("clone") != std::string::npos && line.find("= -1") == std::string::npos &&
           line.find("resumed>") == std::string::npos;
  }));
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

std::vector<double> Seconds(const std::vector<Measure>& runs, bool cpu = false) {
  std::vector<double> s;
  for (const auto& m : runs) s.push_back(cpu ? m.cpuSeconds : m.seconds);
  return s;
}

// A netmail directory of count entries: messages 1.MSG to messages.MSG, then
// others, F<n>.PKT.
void FillNetmail(const harness::Node& node, int count, int messages) {
  const std::string dir = node.Host("FD/NETMAIL");
  std::filesystem::create_directories(dir);
  for (int i = 1; i <= count; ++i) {
    std::string name = i <= messages ? std::to_string(i) + ".MSG" : "F" + std::to_string(i) + ".PKT";
    std::ofstream(dir + "/" + name) << "x";
  }
}

// A mailer log of a hole and then a call whose last file came in incomplete.
void WriteSparseLog(const std::string& path, std::uint64_t hole) {
  fixtures::WriteFile(path, "");
  std::filesystem::resize_file(path, hole);
  std::ofstream(path, std::ios::binary | std::ios::app)
      << harness::CallEndingWith("Rcvd /FD/IN/NODELIST.ZIP incomplete");
}

// Forty calls, the last with a file that came in incomplete, then that many
// data regions of a byte each, each behind a hole of 8 GiB.
void WriteManyRegionsLog(const std::string& path, int regions) {
  std::string calls;
  for (int call = 1; call < 40; ++call) calls += harness::CallEndingWith("Rcvd FILE" + std::to_string(call) + ".ZIP");
  fixtures::WriteFile(path, calls + harness::CallEndingWith("Rcvd /FD/IN/NODELIST.ZIP incomplete"));
  for (int region = 0; region < regions; ++region) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + (8ull << 30));
    std::ofstream(path, std::ios::binary | std::ios::app) << "x";
  }
}

// One row of the table: a run and its reference, measured in turn.
struct Row {
  std::string work;
  std::string referenceName;
  std::function<Measure()> run;
  std::function<Measure()> reference;  // empty: the bar is in seconds
  double bar = 0;  // 0: shown, no bar
  int exitCode = 0;
  bool cpu = false;  // CPU seconds compared, not the time that passed
  std::vector<Measure> runs = {}, references = {};
};

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  const std::vector<std::string> program = {options.binary};
  const std::vector<std::string> auto_ = {options.binary, "/A"};

  harness::Node typical, durable, full, empty, sparse, regions, crowded, allMessages, history, smallHistory,
      sparseHistory;
  empty.mailerLog.clear();
  // The example node's call: a file that came in incomplete, to request again.
  for (auto* node : {&typical, &durable, &crowded, &allMessages})
    node->mailerLog = harness::CallEndingWith("Rcvd /FD/IN/NODELIST.Z51 incomplete");
  for (auto* node :
       {&typical, &durable, &full, &empty, &sparse, &regions, &crowded, &allMessages, &history, &smallHistory,
        &sparseHistory})
    node->Write();
  std::printf("writing the nodes under %s\n", std::filesystem::path(full.root).parent_path().c_str());
  FillNetmail(crowded, 100000, 9000);
  FillNetmail(allMessages, 44000, 44000);
  WriteSparseLog(sparse.Host("FD/FD.LOG"), 20'000'000'000);
  WriteManyRegionsLog(regions.Host("FD/FD.LOG"), 150);
  const std::string log = full.Host("FD/FD.LOG");
  WriteLog(log, options.size);
  ReadThrough(log);
  const std::string activityLog = history.Host("FD/XFERWAT.LOG");
  WriteActivityLog(activityLog, options.size);
  ReadThrough(activityLog);
  WriteActivityLog(smallHistory.Host("FD/XFERWAT.LOG"), 1 << 20);
  // As the sparse mailer log: a hole, then the blocks of a few calls.
  WriteActivityLog(sparseHistory.Host("FD/XFERWAT.LOG"), 4096, 20'000'000'000);
  // binkd's log beside the activity log of the large one; the run's mark set once.
  const std::string binkdDir = history.Host("BINKD");
  std::filesystem::create_directories(binkdDir);
  WriteBinkdLog(binkdDir, options.size);
  ReadThrough(binkdDir + "/binkd.log");
  const std::vector<std::string> askBinkd = {options.binary, "--binkd", binkdDir + "/binkd.cfg"};
  RunChild(askBinkd, NodeEnvironment(history));
  // A small binkd log beside the small activity log, for the memory the history of a large one takes over it.
  const std::string smallBinkdDir = smallHistory.Host("BINKD");
  std::filesystem::create_directories(smallBinkdDir);
  WriteBinkdLog(smallBinkdDir, 1 << 20);

  auto runOf = [](std::vector<std::string> words, const harness::Node& node) {
    return [argv = std::move(words), env = NodeEnvironment(node)] { return RunChild(argv, env); };
  };
  auto ls = [](const harness::Node& node) {
    return [dir = node.Host("FD/NETMAIL"), env = NodeEnvironment(node)] {
      return RunChild({"/usr/bin/ls", "-f", dir}, env);
    };
  };
  auto runIn = [](std::vector<std::string> words, const harness::Node& node, const std::string& locale) {
    return [argv = std::move(words), env = NodeEnvironment(node, locale)] { return RunChild(argv, env); };
  };
  auto oneCpuRun = [](std::vector<std::string> words, const harness::Node& node) {
    return [argv = std::move(words), env = NodeEnvironment(node)] { return RunChild(argv, env, true); };
  };
  const std::string utf8 = "C.UTF-8";
  std::vector<Row> rows;
  rows.push_back({"typical run", "C program printing a line", runIn(program, typical, utf8),
                  runIn({PRINT_LINE}, typical, utf8), 1.5, 13});
  rows.push_back({"typical run", "/bin/true", runIn(program, typical, utf8), runIn({"/bin/true"}, typical, utf8),
                  1.25, 13});
  // Each run with /A on the typical node finds the netmail directory as the
  // first did: the messages of earlier runs go first, outside the time.
  auto freshRequest = [&durable, &auto_, utf8] {
    std::filesystem::remove_all(durable.Host("FD/NETMAIL"));
    std::filesystem::create_directories(durable.Host("FD/NETMAIL"));
    return RunChild(auto_, NodeEnvironment(durable, utf8));
  };
  rows.push_back({"/A, typical, message durable", "/bin/true", freshRequest, runIn({"/bin/true"}, durable, utf8), 1.7,
                  13});
  rows.push_back({"/A, typical, message durable", "C: reads, entry, message", freshRequest,
                  runIn({DURABLE_MESSAGE, durable.Host("FD"), durable.Host("FD/NETMAIL")}, durable, utf8), 0, 13});
  rows.push_back({"/A, 100,000 entries, 9,000 *.MSG", "ls -f", runOf(auto_, crowded), ls(crowded), 1.5, 13});
  rows.push_back({"/A, 44,000 entries, all *.MSG", "ls -f", runOf(auto_, allMessages), ls(allMessages), 1.5, 13});
  rows.push_back({"20 GB sparse log", "1 s", runOf(program, sparse), nullptr, 1.0, 13});
  rows.push_back({"log of 150 regions, 8 GiB holes", "1 s", runOf(program, regions), nullptr, 1.0, 13});
  const std::size_t largeLogRow = rows.size();
  rows.push_back({"large log in the page cache", "grep -c $'\\x1a'", runOf(program, full),
                  runOf({"/usr/bin/grep", "-c", "\x1a", log}, full), 0.6, 13});
  Row scanCpu{"large log, CPU", "one thread's read, CPU", runOf(program, full), runOf({READ_ONCE, log}, full), 1.2, 13};
  scanCpu.cpu = true;
  rows.push_back(scanCpu);
  rows.push_back({"large log, one CPU", "the same on all CPUs", oneCpuRun(program, full), runOf(program, full), 0, 13});
  const std::vector<std::string> askHistory = {options.binary, "--history"};
  rows.push_back({"--history, 20 GB sparse log", "the run, 20 GB sparse log", runOf(askHistory, sparseHistory),
                  runOf(program, sparse), 1.5, 0});
  // A string the log never holds: grep writing to /dev/null stops at its first match.
  rows.push_back({"--history --binkd, large log", "grep -c $'\\x1a'",
                  runOf({options.binary, "--history", "--binkd", binkdDir + "/binkd.cfg"}, history),
                  runOf({"/usr/bin/grep", "-c", "\x1a", binkdDir + "/binkd.log"}, history), 1.0, 0});
  // Each run finds one session more than its mark: binkd ended one since.
  auto newSession = [&askBinkd, binkdDir, env = NodeEnvironment(history)] {
    AppendBinkdSession(binkdDir);
    return RunChild(askBinkd, env);
  };
  rows.push_back({"--binkd, large log, 1 new session", "1 s", newSession, nullptr, 1.0, 13});
  const std::size_t binkdHistoryRow = rows.size() - 2;
  rows.push_back({"--history, large log in the cache", "grep -c $'\\x1a'", runOf(askHistory, history),
                  runOf({"/usr/bin/grep", "-c", "\x1a", activityLog}, history), 1.0, 0});
  Row emptyLog{"empty log", "", runOf(program, empty), nullptr, 0, 0};
  Row smallHistoryLog{"--history, 1 MiB log", "", runOf(askHistory, smallHistory), nullptr, 0, 0};
  Row smallBinkdHistory{"--history --binkd, 1 MiB log", "",
                        runOf({options.binary, "--history", "--binkd", smallBinkdDir + "/binkd.cfg"}, smallHistory),
                        nullptr, 0, 0};

  // Once each untimed, so that all start warm.
  for (auto& row : rows) {
    row.run();
    if (row.reference) row.reference();
  }
  for (int i = 0; i < options.repetitions; ++i) {
    for (auto& row : rows) {
      row.runs.push_back(row.run());
      if (row.reference) row.references.push_back(row.reference());
    }
    emptyLog.runs.push_back(emptyLog.run());
    smallHistoryLog.runs.push_back(smallHistoryLog.run());
    smallBinkdHistory.runs.push_back(smallBinkdHistory.run());
  }

  bool allMet = true;
  std::printf("\n%-34s %-26s %9s %9s %7s %6s  %s\n", "work", "against", "median s", "ref s", "ratio", "bar",
              "");
  for (const auto& row : rows) {
    double median = Median(Seconds(row.runs, row.cpu));
    double reference = row.reference ? Median(Seconds(row.references, row.cpu)) : 1.0;
    double ratio = median / reference;
    bool exitOk = row.runs.back().exitCode == row.exitCode;
    bool met = (row.bar == 0 || ratio <= row.bar) && exitOk;
    allMet = allMet && met;
    char bar[16] = "-";
    if (row.bar != 0) std::snprintf(bar, sizeof bar, "%s%g", row.reference ? "<=" : "<", row.bar);
    std::printf("%-34s %-26s %9.4f %9.4f %7.2f %6s  %s\n", row.work.c_str(), row.referenceName.c_str(), median,
                reference, ratio, bar, row.bar == 0 ? "(shown)" : met ? "ok" : "MISSED");
    if (!exitOk) std::printf("  unexpected exit code %d\n", row.runs.back().exitCode);
  }
  int oneCpuThreads = ThreadsStarted(program, NodeEnvironment(full), true);
  int allCpuThreads = ThreadsStarted(program, NodeEnvironment(full), false);
  bool noThread = oneCpuThreads <= 0;
  std::printf("threads the scan of the large log starts: %d given one CPU (bar 0) %s, %d given all\n",
              oneCpuThreads, oneCpuThreads < 0 ? "(no strace)" : noThread ? "ok" : "MISSED", allCpuThreads);
  std::filesystem::remove_all(durable.Host("FD/NETMAIL"));
  std::filesystem::create_directories(durable.Host("FD/NETMAIL"));
  std::printf("system calls of the typical run: %d without /A, %d with /A (shown)\n",
              SystemCalls(program, NodeEnvironment(typical, utf8)), SystemCalls(auto_, NodeEnvironment(durable, utf8)));
  long historyPeak = Peak(rows.back().runs);
  std::printf("peak memory of --history, large log: %ld KiB, 1 MiB log: %ld KiB (shown)\n", historyPeak,
              Peak(smallHistoryLog.runs));
  std::printf("peak memory of --history --binkd, large log: %ld KiB, 1 MiB log: %ld KiB (shown)\n",
              Peak(rows[binkdHistoryRow].runs), Peak(smallBinkdHistory.runs));
  AppendBinkdSession(binkdDir);
  std::printf("bytes of the large binkd log that --binkd reads, one new session after its mark: %lld (shown)\n",
              BytesRead(askBinkd, NodeEnvironment(history), binkdDir + "/binkd.log"));
  const Row& largeLog = rows[largeLogRow];
  long extra = Peak(largeLog.runs) - Peak(emptyLog.runs);
  bool small = extra <= kMemoryLimitKiB;
  std::printf("peak memory, large log over an empty log: %ld KiB (%ld against %ld; bar %ld KiB) %s\n", extra,
              Peak(largeLog.runs), Peak(emptyLog.runs), kMemoryLimitKiB, small ? "ok" : "MISSED");
  return allMet && small && noThread ? 0 : 1;
}
