// The Linux start-up, clock, country, console and end of the process.
// Whatever needs StartUp or ends the process runs in a forked child whose
// standard output the test reads.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dos/codepage.h"
#include "dos/charset_tables.h"
#include "platform/common/backend.h"
#include "platform/platform.h"
#include "run/withheld_host.h"
#include "platform/posix/system_internal.h"
#include "run/console.h"
#include "run/exit_status.h"
#include "run/failures.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// Started again under faketime, the test binary only prints the clock.
[[maybe_unused]] const bool nowPrinted = [] {
  if (std::getenv("XFERWAT_TEST_PRINT_NOW") == nullptr) return false;
  platform::DateTime now = platform::Now();
  std::printf("%d %d %d %d %d %d %d %d\n", now.year, now.month, now.day, now.dayOfWeek, now.hour,
              now.minute, now.second, now.hundredths);
  std::fflush(stdout);
  std::_Exit(0);
}();

// ---------------------------------------------------------------- children

enum class Output { kPipe, kTerminal, kClosed, kBrokenPipe };

struct ChildSetup {
  Output output = Output::kPipe;
  // Set after the locale, terminal and clock variables have been removed.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args = {"xferwat"};
};

struct ChildResult {
  bool started = false;  // false when no terminal could be made
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// Reads every source to its end; a terminal's end shows as EIO.
void Drain(std::vector<std::pair<int, std::string*>> sources) {
  while (!sources.empty()) {
    std::vector<pollfd> fds;
    for (const auto& source : sources) fds.push_back({source.first, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sources[i].second->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const auto& source : sources) close(source.first);
}

// A pseudo-terminal in raw mode, so that its bytes arrive as written.
bool OpenTerminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr ||
      (slave = open(name, O_RDWR | O_NOCTTY)) < 0) {
    close(master);
    return false;
  }
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  return true;
}

void PrepareChildEnvironment(const ChildSetup& setup) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_TIME", "LC_MESSAGES", "LANG", "LANGUAGE",
                           "LOCPATH", "TERM", "NO_COLOR", "TZ"}) {
    unsetenv(name);
  }
  for (const auto& [name, value] : setup.env) setenv(name.c_str(), value.c_str(), 1);
}

// Forks a child that prepares its environment and standard output, calls
// StartUp with setup.args, runs body and ends with ExitProcess(0).
ChildResult RunChild(const ChildSetup& setup, const std::function<void()>& body) {
  ChildResult result;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (setup.output == Output::kTerminal) {
    if (!OpenTerminal(out[0], out[1])) return result;
  } else if (pipe(out) != 0) {
    return result;
  }
  if (pipe(err) != 0) return result;
  if (setup.output == Output::kBrokenPipe) {
    close(out[0]);
    out[0] = -1;
  }
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The child starts as a fresh process would, whatever earlier tests left.
    platform::detail::SetConsoleMode({});
    ShowForeground(7);
    ShowBackground(0);
    PrepareChildEnvironment(setup);
    dup2(err[1], STDERR_FILENO);
    if (setup.output == Output::kClosed) {
      close(STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      if (fd > STDERR_FILENO) close(fd);
    }
    std::vector<std::string> args = setup.args;
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    platform::StartUp(static_cast<int>(args.size()), argv.data());
    body();
    platform::ExitProcess(0);
  }
  close(out[1]);
  close(err[1]);
  result.started = pid > 0;
  std::vector<std::pair<int, std::string*>> sources = {{err[0], &result.err}};
  if (out[0] >= 0) sources.emplace_back(out[0], &result.out);
  Drain(sources);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return result;
}

// A child's line for its caller, through the console under test.
void Report(const std::string& text) { ShowLine(text); }

// ---------------------------------------------------------------- text attribute

TEST(TextAttribute, StartsLightGreyOnBlackAndFollowsEachSetting) {
  ChildResult r = RunChild({}, [] {
    std::string trace = std::to_string(platform::TextAttribute());
    ShowForeground(2);
    ShowBackground(0);
    trace += " " + std::to_string(platform::TextAttribute());
    ShowForeground(143);
    ShowBackground(4);
    trace += " " + std::to_string(platform::TextAttribute());
    ShowForeground(7);
    trace += " " + std::to_string(platform::TextAttribute());
    Report(trace);
  });
  EXPECT_EQ(r.out, "7 2 207 71\n");
  EXPECT_EQ(r.exitCode, 0);
}

// ---------------------------------------------------------------- the console as the host's calls

// A wrapper in the system host's place, that records the console's calls and
// gives the environment and the words of its own; its writes fail on demand.
class ConsoleRecorder final : public platform::HostWrapper {
 public:
  using HostWrapper::HostWrapper;
  std::string trace;
  bool failWrites = false;

  ConsoleKind Console() override { return {true, false, "\r\n"}; }
  platform::Status ConsoleWrite(std::string_view text, std::string_view lineEnd) override {
    std::string end;
    for (char c : lineEnd) end += c == '\r' ? "CR" : c == '\n' ? "LF" : std::string(1, c);
    trace += "[" + std::string(text) + "|" + end + "]";
    return failWrites ? platform::HostFailure(platform::kWriteFault, "gone") : platform::Status::Ok();
  }
  platform::Status ShowAttribute(std::uint8_t attribute) override {
    trace += "<" + std::to_string(attribute) + ">";
    return platform::Status::Ok();
  }
  platform::Status ClearScreen(std::uint8_t attribute) override {
    trace += "{clear " + std::to_string(attribute) + "}";
    return platform::Status::Ok();
  }
  void ResetConsole() override { trace += "(reset)"; }
  bool GetEnvironment(const std::string& name, std::string& value) override {
    if (name != "FD") return false;
    value = "C:\\FD";
    return true;
  }
  const std::vector<std::string>& ArgumentWords() override {
    static const std::vector<std::string> words = {"/A", "CRASH"};
    return words;
  }
};

// The child's report, past a console that the test made fail.
void ReportRaw(const std::string& text) { (void)!write(STDOUT_FILENO, text.data(), text.size()); }

// What the layers above ask of the console, the environment and the words
// reaches the host as its calls: each text once with the host's line end, an
// attribute once per change, the clearing in the attribute; a name no
// variable can have never reaches the host; a failed write is told once, as
// writing to standard output, and the console then takes nothing more.
TEST(ConsoleCalls, AWrapperSeesTheConsoleTheEnvironmentAndTheWordsAsHostCalls) {
  ChildResult r = RunChild({}, [] {
    ConsoleRecorder recorder(platform::TheHost());
    platform::UseHost(&recorder);
    std::string fd;
    std::string report = platform::GetEnvironment("FD", fd) ? "FD=" + fd : "no FD";
    std::string unused;
    report += platform::GetEnvironment("PATH", unused) ? " PATH" : " no PATH";
    report += platform::GetEnvironment("FD=", unused) ? " FD= set" : " no FD=";
    for (const std::string& word : platform::ArgumentWords()) report += " " + word;
    (void)platform::ConsoleLine("one");
    (void)platform::SetForeground(7);
    (void)platform::SetForeground(15);
    (void)platform::ClearScreen();
    (void)platform::ConsoleLineEnd();
    (void)platform::ConsoleLineFeedReturn();
    recorder.failWrites = true;
    platform::Status failed = platform::ConsoleWrite("two");
    platform::Status after = platform::ConsoleWrite("three");
    (void)platform::SetForeground(2);
    platform::UseHost(nullptr);
    report += " " + recorder.trace + " " + std::to_string(failed.error());
    report += failed.detail() != nullptr ? " while " + failed.detail()->operation : " bare";
    report += after.ok() ? " then ok" : " then failed";
    report += " attribute " + std::to_string(platform::TextAttribute());
    ReportRaw(report);
  });
  EXPECT_EQ(r.out,
            "FD=C:\\FD no PATH no FD= /A CRASH [one|CRLF]<15>{clear 15}[|CRLF][|LFCR][two|] 29 while writing to "
            "standard output then ok attribute 2");
  EXPECT_EQ(r.exitCode, 0);
}

// The check's wrapper mutes the console: nothing of a muted run shows, and
// what follows the mute shows again.
TEST(ConsoleCalls, TheChecksWrapperMutesTheConsoleUntilItIsUnmuted) {
  ChildResult r = RunChild({}, [] {
    run::WithholdChanges();
    run::MuteConsole(true);
    (void)platform::ConsoleLine("hidden");
    (void)platform::ConsoleLineFeedReturn();
    run::MuteConsole(false);
    (void)platform::ConsoleLine("shown");
  });
  EXPECT_EQ(r.out, "shown\n");
  EXPECT_EQ(r.exitCode, 0);
}

// ---------------------------------------------------------------- colours

// Sets colours, clears, writes a text and restores light grey on black.
void ColouredText() {
  ShowForeground(7);  // unchanged: nothing to show
  ShowForeground(15);
  ShowBackground(2);
  ShowClearScreen();
  ShowText("x");
  ShowForeground(7);
  ShowBackground(0);
}

const char kColouredBytes[] =
    "\x1b[0;97;40m\x1b[0;97;42m\x1b[2J\x1b[H"
    "x\x1b[0;37;42m\x1b[0;37;40m\x1b[0m";

TEST(ConsoleColours, NotWrittenWhenStdoutIsNotATerminal) {
  ChildResult r = RunChild({Output::kPipe, {{"TERM", "xterm"}}}, ColouredText);
  EXPECT_EQ(r.out, "x");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(ConsoleColours, WrittenOnATerminalWithAUsableTerm) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    bool colours;
  };
  const Case cases[] = {
      {{{"TERM", "xterm"}}, true},
      {{{"TERM", "xterm"}, {"NO_COLOR", ""}}, true},
      {{{"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {{{"TERM", "dumb"}}, false},
      {{{"TERM", ""}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    ChildResult r = RunChild({Output::kTerminal, c.env}, ColouredText);
    if (!r.started) GTEST_SKIP() << "no pseudo-terminal here";
    std::string names;
    for (const auto& [name, value] : c.env) names += name + "=" + value + " ";
    EXPECT_EQ(r.out, c.colours ? kColouredBytes : "x") << names;
    EXPECT_EQ(r.exitCode, 0) << names;
  }
}

// ---------------------------------------------------------------- console charset

TEST(ConsoleCharset, Utf8OnlyWhenTheCharacterLocaleIsUtf8) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    bool utf8;
  };
  const Case cases[] = {
      {{{"LC_ALL", "C"}}, false},
      {{{"LC_ALL", "C.UTF-8"}}, true},
      {{{"LANG", "C.UTF-8"}}, true},
      {{{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, true},
      {{{"LC_ALL", "C"}, {"LC_CTYPE", "C.UTF-8"}}, false},
      {{{"LC_ALL", "xx_YY.UTF-8"}}, true},  // not installed: its name says UTF-8
      {{}, false},
  };
  for (const Case& c : cases) {
    ChildResult r = RunChild({Output::kPipe, c.env}, [] {
      ShowText("\xB0\xB1\xB2 2.8 \xE1");
      ShowLineFeedReturn();
      ShowLine("end");
    });
    std::string names;
    for (const auto& [name, value] : c.env) names += name + "=" + value + " ";
    EXPECT_EQ(r.out, c.utf8 ? "░▒▓ 2.8 ß\n\rend\n" : "\xB0\xB1\xB2 2.8 \xE1\n\rend\n") << names;
  }
}

// The program carries code page 437 in each character set of the C
// library's locales, so that it loads no converter; what it carries is what
// the C library's own converter makes.
TEST(ConsoleCharset, TheCarriedCharacterSetsAreTheConvertersOwn) {
  for (const dos::CharsetTable& table : dos::kCharsetTables) {
    iconv_t convert = iconv_open(table.name, "WCHAR_T");
    if (convert == reinterpret_cast<iconv_t>(-1)) {
      ADD_FAILURE() << table.name << " unknown to iconv";
      continue;
    }
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
      wchar_t wide = dos::DrawnCharacter(static_cast<unsigned char>(byte));
      char bytes[16];
      char* in = reinterpret_cast<char*>(&wide);
      std::size_t inLeft = sizeof wide;
      char* at = bytes;
      std::size_t outLeft = sizeof bytes;
      bool done = iconv(convert, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) &&
                  iconv(convert, nullptr, nullptr, &at, &outLeft) != static_cast<std::size_t>(-1);
      iconv(convert, nullptr, nullptr, nullptr, nullptr);
      std::string expected = done ? std::string(bytes, static_cast<std::size_t>(at - bytes)) : "";
      EXPECT_EQ(table.glyphs[byte - 0x80], expected) << table.name << " 0x" << std::hex << byte;
    }
    iconv_close(convert);
  }
}

TEST(ConsoleCharset, ALocaleThatIsNotInstalledIsToldOnceOnStandardError) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string err;
  };
  const Case cases[] = {
      {{{"LC_ALL", "xx_YY.UTF-8"}},
       "xferwat: locale xx_YY.UTF-8 (LC_ALL) is not installed; the console gets code page 437 as UTF-8\n"},
      {{{"LC_CTYPE", "xx_YY.utf8@euro"}, {"LANG", "C"}},
       "xferwat: locale xx_YY.utf8@euro (LC_CTYPE) is not installed; the console gets code page 437 as UTF-8\n"},
      {{{"LANG", "xx_YY.ISO-8859-1"}},
       "xferwat: locale xx_YY.ISO-8859-1 (LANG) is not installed; the console gets the raw bytes\n"},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LC_ALL", "C"}, {"LANG", "xx_YY.UTF-8"}}, ""},
  };
  for (const Case& c : cases) {
    ChildResult r = RunChild({Output::kPipe, c.env}, [] {
      ShowLine("end");
      ShowLine("end");
    });
    EXPECT_EQ(r.err, c.err) << c.env.front().second;
  }
}

// ---------------------------------------------------------------- country

// A child's country information, as "code separator" or "failed".
ChildResult CountryOf(std::vector<std::pair<std::string, std::string>> env) {
  return RunChild({Output::kPipe, std::move(env)}, [] {
    platform::CountryInfo info;
    if (!platform::GetCountryInfo(info)) {
      Report("failed");
      return;
    }
    Report(std::to_string(info.dateFormat) + " " + info.timeSeparator);
  });
}

TEST(CountryInfo, TheCLocaleIsMonthFirstWithColons) {
  EXPECT_EQ(CountryOf({{"LC_ALL", "C"}}).out, "0 :\n");
  EXPECT_EQ(CountryOf({{"LC_ALL", "C.UTF-8"}}).out, "0 :\n");
  EXPECT_EQ(CountryOf({}).out, "0 :\n");
}

TEST(CountryInfo, FailsWhenTheTimeLocaleCannotBeSet) {
  EXPECT_EQ(CountryOf({{"LC_ALL", "xx_YY.UTF-8"}}).out, "failed\n");
  EXPECT_EQ(CountryOf({{"LANG", "xx_YY.UTF-8"}}).out, "failed\n");
  EXPECT_EQ(CountryOf({{"LC_TIME", "xx_YY"}, {"LANG", "C"}}).out, "failed\n");
  EXPECT_EQ(CountryOf({{"LC_CTYPE", "xx_YY"}, {"LANG", "C"}}).out, "0 :\n");
}

TEST(CountryInfo, FollowsTheFormatsOfTheTimeLocale) {
  struct Case {
    const char* dateFormat;
    const char* timeFormat;
    const char* expected;
  };
  const Case cases[] = {
      {"%d.%m.%Y", "%H.%M.%S", "1 .\n"},
      {"%Y-%m-%d", "%T", "2 :\n"},
      {"%m/%d/%Y", "%I:%M:%S %p", "0 :\n"},
  };
  for (const Case& c : cases) {
    harness::TempDir dir;
    if (!fixtures::MakeTimeLocale(dir.path, c.dateFormat, c.timeFormat)) GTEST_SKIP() << "localedef cannot make a locale";
    ChildResult r = CountryOf({{"LOCPATH", dir.path}, {"LC_TIME", "xx_XX"}, {"LANG", "C"}});
    EXPECT_EQ(r.out, c.expected) << c.dateFormat << " " << c.timeFormat;
  }
}

// ---------------------------------------------------------------- clock

TEST(PackDateTime, PacksDateAboveTimeFrom1980On) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::uint32_t packed;
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {1980, 1, 1, 10, 0, 0, 0x00215000},   // 10:00:00 is 0x5000
      {2026, 12, 20, 10, 0, 0, 0x5D945000},
      {1993, 4, 5, 9, 5, 7, 0x1A8548A3},    // odd seconds halve downwards
      {1999, 12, 31, 23, 59, 59, 0x279FBF7D},
      {1979, 12, 31, 23, 59, 59, 0x00210000},  // before 1980: 1980-01-01 00:00:00
      {1970, 1, 1, 0, 0, 0, 0x00210000},
      {2107, 12, 31, 23, 59, 59, 0xFF9FBF7D},
      {2108, 1, 1, 0, 0, 0, 0xFF9FBF7D},       // past the last packed time: the last
  };
  for (const Case& c : cases) {
    platform::DateTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = c.second;
    EXPECT_EQ(platform::PackDateTime(t), c.packed) << c.year << "-" << c.month << "-" << c.day << " "
                                                   << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST(Now, FollowsTheFrozenClockOfFaketime) {
  if (!harness::HaveFakeTime()) GTEST_SKIP() << "libfaketime was not found when the build was configured";
  char self[4096] = {};
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  // A sanitized build accepts faketime's preload ahead of its own runtime.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asanOptions = std::string(asan == nullptr ? "" : asan) + ":verify_asan_link_order=0";
  for (const char* tz : {"UTC", "XYZ-3"}) {
    ChildSetup setup{Output::kPipe, {{"TZ", tz}, {"XFERWAT_TEST_PRINT_NOW", "1"}, {"ASAN_OPTIONS", asanOptions}}};
    // libfaketime preloaded straight, as the end-to-end harness does: the
    // faketime wrapper fails where a killed one left its semaphore's name.
    ChildResult r = RunChild(setup, [&] {
      setenv("FAKETIME", "2026-12-20 10:00:00", 1);
      setenv("LD_PRELOAD", "/usr/$LIB/faketime/libfaketime.so.1", 1);
      execl(self, self, nullptr);
      _exit(127);
    });
    // A Sunday, ten o'clock local time, no hundredths.
    EXPECT_EQ(r.out, "2026 12 20 0 10 0 0 0\n") << "TZ=" << tz;
  }
}

TEST(Now, IsTheLocalTimeThatTzNames) {
  ChildResult r = RunChild({Output::kPipe, {{"TZ", "XYZ-3"}}}, [] {
    std::time_t before = std::time(nullptr);
    platform::DateTime now = platform::Now();
    std::time_t after = std::time(nullptr);
    // time() reads a coarse clock that may still show the second before.
    for (std::time_t t : {before, after, after + 1}) {
      std::time_t shifted = t + 3 * 3600;
      std::tm utc{};
      gmtime_r(&shifted, &utc);
      if (now.year == utc.tm_year + 1900 && now.month == utc.tm_mon + 1 && now.day == utc.tm_mday &&
          now.dayOfWeek == utc.tm_wday && now.hour == utc.tm_hour && now.minute == utc.tm_min &&
          now.second == utc.tm_sec && now.hundredths >= 0 && now.hundredths < 100) {
        Report("UTC+3");
        return;
      }
    }
    Report("hour " + std::to_string(now.hour));
  });
  EXPECT_EQ(r.out, "UTC+3\n");
}

// ---------------------------------------------------------------- start-up

TEST(StartUp, KeepsTheArgumentWordsAsTheShellGaveThem) {
  ChildSetup setup;
  setup.args = {"xferwat", "/A", "a b", "", "/L:C:\\FD\\X.LOG"};
  ChildResult r = RunChild(setup, [] {
    std::string joined;
    for (const std::string& word : platform::ArgumentWords()) joined += "[" + word + "]";
    Report(joined);
  });
  EXPECT_EQ(r.out, "[/A][a b][][/L:C:\\FD\\X.LOG]\n");
}

TEST(GetEnvironment, AnEmptyVariableIsSetAndAMissingOneIsNot) {
  setenv("XFERWAT_TEST_EMPTY", "", 1);
  setenv("XFERWAT_TEST_VALUE", "C:\\FD", 1);
  unsetenv("XFERWAT_TEST_MISSING");
  std::string value = "old";
  EXPECT_TRUE(platform::GetEnvironment("XFERWAT_TEST_EMPTY", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(platform::GetEnvironment("XFERWAT_TEST_VALUE", value));
  EXPECT_EQ(value, "C:\\FD");
  value = "old";
  EXPECT_FALSE(platform::GetEnvironment("XFERWAT_TEST_MISSING", value));
  EXPECT_EQ(value, "old");
  // Not a shorter name in disguise: "XFERWAT_TEST_VALUE=C:" is no variable.
  setenv("XFERWAT_TEST_VALUE", "C:=x", 1);
  EXPECT_FALSE(platform::GetEnvironment("XFERWAT_TEST_VALUE=C:", value));
  EXPECT_FALSE(platform::GetEnvironment(std::string_view("XFERWAT_TEST_VALUE\0x", 20), value));
  unsetenv("XFERWAT_TEST_EMPTY");
  unsetenv("XFERWAT_TEST_VALUE");
}

// ---------------------------------------------------------------- end of the process

// The run's end as main does it: a trace on standard error, then the exit.
void TracingEnd(int exitCode) {
  std::string line = "end " + std::to_string(exitCode) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  platform::ExitProcess(exitCode);
}

// Runs body and ends the process as main does when the run ends early.
template <typename Body>
void EndingAsMain(Body body) {
  try {
    body();
  } catch (const RunEnd& end) {
    TracingEnd(ExitCode(end.status));
  }
}

TEST(CheckIo, WritesRuntimeErrorAndEndsTheRunWithTheNumber) {
  ChildResult r = RunChild({}, [] {
    EndingAsMain([] {
      ShowText("before");
      CheckIo(platform::Status::Ok());
      ShowLine(" still");
      CheckIo(platform::Status::Error(101));
      ShowLine("never");
    });
  });
  EXPECT_EQ(r.out, "before still\nRuntime error 101\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 101);
}

TEST(CheckIo, TellsTheReasonOnStandardErrorBeforeTheEnd) {
  ChildResult r = RunChild({}, [] { EndingAsMain([] { CheckIo(platform::Status::Error(5)); }); });
  EXPECT_EQ(r.out, "Runtime error 5\n");
  EXPECT_EQ(r.err, "xferwat: runtime error 5\nend 5\n");
  EXPECT_EQ(r.exitCode, 5);
}

// A step's failure: its line on standard error, then its console line, and
// the row's status.
TEST(Tell, AStepsFailureGivesItsLinesAndItsStatus) {
  ChildResult r = RunChild({}, [] {
    EndingAsMain([] {
      Failure failure;
      failure.kind = FailureKind::kNetmailNotStored;
      failure.first = "7";
      failure.second = ".MSG";
      failure.reason = "no message number is left";
      EndWith(failure);
    });
  });
  EXPECT_EQ(r.out, "Error writing Netmail 7 aborting!\n");
  EXPECT_EQ(r.err, "xferwat: cannot store the message as 7.MSG: no message number is left\nend 4\n");
  EXPECT_EQ(r.exitCode, 4);
}

// The console that fails after the line on standard error ends the run with
// its own number and adds no second line; one that fails before it is told
// as its own run-time error.
TEST(Tell, AFailingConsoleEndsWithItsNumberAndOneLineOnStandardError) {
  ChildResult after = RunChild({Output::kClosed, {}}, [] {
    EndingAsMain([] {
      Failure failure;
      failure.kind = FailureKind::kNoMailerLog;
      EndWith(failure);
    });
  });
  EXPECT_EQ(after.err, "xferwat: cannot read the mailer log\nend 6\n");
  EXPECT_EQ(after.exitCode, 6);
  ChildResult before = RunChild({Output::kClosed, {}}, [] {
    EndingAsMain([] {
      Failure failure;
      failure.kind = FailureKind::kActivityLogNotOpened;
      failure.first = "C:\\FD\\XFERWAT.LOG";
      EndWith(failure);
    });
  });
  EXPECT_EQ(before.err, "xferwat: runtime error 6 while writing to standard output: Bad file descriptor\nend 6\n");
  EXPECT_EQ(before.exitCode, 6);
}

// Once a failure stands on standard error, a later one (a close on the way
// out) writes its console line alone.
TEST(Tell, AFailureAfterOneToldWritesItsConsoleLineAlone) {
  ChildResult r = RunChild({}, [] {
    EndingAsMain([] { EndWith(RuntimeError(platform::Status::Error(5)), true); });
  });
  EXPECT_EQ(r.out, "Runtime error 5\n");
  EXPECT_EQ(r.err, "end 5\n");
  EXPECT_EQ(r.exitCode, 5);
}

// A notice lets the run go on; its line on standard error is not the run's
// failure line, so a console that fails after it is told in its own line.
TEST(Tell, ANoticeLetsTheRunGoOnAndAFailingConsoleIsStillTold) {
  auto notice = [] {
    Failure failure;
    failure.kind = FailureKind::kNamedPasswordFileMissing;
    failure.first = "C:\\NONE.PWD";
    failure.second = "missing";
    return failure;
  };
  ChildResult goesOn = RunChild({}, [&] {
    EndingAsMain([&] {
      TellNotice(notice());
      ShowLine("on");
    });
  });
  EXPECT_EQ(goesOn.out, "PWD-file not found\non\n");
  EXPECT_EQ(goesOn.err,
            "xferwat: cannot open the password file C:\\NONE.PWD: missing; the request goes without a password\n");
  EXPECT_EQ(goesOn.exitCode, 0);
  ChildResult closed = RunChild({Output::kClosed, {}}, [&] { EndingAsMain([&] { TellNotice(notice()); }); });
  EXPECT_EQ(closed.err,
            "xferwat: cannot open the password file C:\\NONE.PWD: missing; the request goes without a password\n"
            "xferwat: runtime error 6 while writing to standard output: Bad file descriptor\nend 6\n");
  EXPECT_EQ(closed.exitCode, 6);
}

TEST(FailureRows, EveryKindHasOneRow) {
  for (const FailureRow& row : kFailureRows) EXPECT_EQ(&RowOf(row.kind), &row);
}

TEST(EndRun, CarriesItsStatusToWhoeverEndsTheProcess) {
  try {
    EndRun(ExitStatus::kNoLastCall);
    ADD_FAILURE() << "EndRun returned";
  } catch (const RunEnd& end) {
    EXPECT_EQ(ExitCode(end.status), 22);
  }
}

TEST(ConsoleFailure, AClosedStdoutEndsTheRunWithInvalidHandle) {
  ChildResult r = RunChild({Output::kClosed, {}}, [] {
    EndingAsMain([] {
      ShowLine("lost");
      ShowLine("never");
    });
  });
  EXPECT_EQ(r.err, "xferwat: runtime error 6 while writing to standard output: Bad file descriptor\nend 6\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 6);
}

TEST(ConsoleFailure, AReaderThatWentAwayIsAWriteFaultNotASignal) {
  ChildResult r = RunChild({Output::kBrokenPipe, {{"TERM", "xterm"}}}, [] {
    EndingAsMain([] { ShowLine("lost"); });
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "xferwat: runtime error 29 while writing to standard output: Broken pipe\nend 29\n");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 29);
}

TEST(ConsoleFailure, TheFailingWriteReturnsItsNumberAndLaterOnesNothing) {
  ChildResult r = RunChild({Output::kClosed, {}}, [] {
    int first = platform::ConsoleLine("lost").error();
    int second = platform::ConsoleLine("never").error();
    platform::ExitProcess(first == platform::kInvalidHandle && second == platform::kOk ? 0 : 1);
  });
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
