// --help and --version, answered before anything else of a run.
#include "run/long_options.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/version.h"

namespace {

constexpr std::string_view kHelpText =
    "Usage: xferwat [/A] [/L:<path\\logfile>] [/S:<path\\lstcfile>]\n"
    "               [/P:<path\\pwdfile>] [/N:<semaphore-dir>] [CRASH] [IMM] [KILL]\n"
    "               [h | help | ? | /h]\n"
    "       xferwat --check [switches] | --help | --version\n"
    "\n"
    "Run after each call of the FD mailer: tells by its exit code whether the\n"
    "last transfer broke off, and with /A writes the netmail that repairs it.\n"
    "\n"
    "  /A              auto mode: write a poll, file request or file send\n"
    "  /L:<path>       the activity log (default XFERWAT.LOG in the system dir)\n"
    "  /S:<path>       the last-call file (default LASTCALL.FD in the system dir)\n"
    "  /P:<path>       the password file (default xferwat.pwd in the system dir)\n"
    "  /N:<dir>        the XW*.NOT semaphores' directory (default the system dir)\n"
    "  CRASH           requests carry the crash attribute\n"
    "  IMM             requests carry the flags text IMM\n"
    "  KILL            requests carry the kill-sent attribute\n"
    "  h, help, ?, /h  the program's own usage text, once SETUP.FD has been read\n"
    "  --help          this text (anywhere among the arguments; nothing else runs)\n"
    "  --version       the version (likewise)\n"
    "  --check         the run with every change held back: the files, the\n"
    "                  verdict, the exit code, the semaphores, the log entries\n"
    "                  and the message it would write, touching nothing (as the\n"
    "                  first argument only; exit 0 when the run would give a\n"
    "                  verdict, else 1)\n"
    "\n"
    "Switches match in any case, values are taken in upper case, and every path\n"
    "is a DOS path.\n"
    "\n"
    "Environment:\n"
    "  FD                      the mailer's system directory, holding SETUP.FD\n";

constexpr std::string_view kLinuxEnvironment =
    "  XFERWAT_DRIVE_<LETTER>  the Linux directory of a DOS drive,\n"
    "                          e.g. XFERWAT_DRIVE_C=/srv/fido/c\n"
    "  LC_ALL, LC_TIME, LANG   the order of dates and the time separator\n"
    "  LC_ALL, LC_CTYPE, LANG  a UTF-8 locale shows code page 437 as UTF-8\n"
    "  NO_COLOR, TERM          colours only on a terminal, TERM set, NO_COLOR unset\n"
    "\n"
    "Exit codes: 0 nothing to repair, 13 request the file again, 14 send it\n"
    "again, 15 poll again; the others are listed in the manual page.\n"
    "See man xferwat.\n";

// Drive letters are the real drives; the date order comes from the
// regional settings; the manual is the text file beside the program.
constexpr std::string_view kWindowsEnvironment =
    "  XFERWAT_DRIVE_<LETTER>  optional: a directory to use as that drive,\n"
    "                          e.g. XFERWAT_DRIVE_C=D:\\FIDO\\C\n"
    "  NO_COLOR                no colours on the console\n"
    "\n"
    "Exit codes: 0 nothing to repair, 13 request the file again, 14 send it\n"
    "again, 15 poll again; the others are listed in xferwat.txt.\n";

}  // namespace

std::optional<ExitStatus> AnswerLongOption() {
  const auto& words = platform::ArgumentWords();
  // Anywhere among the arguments, and alone: "xferwat /A --help" runs nothing.
  auto asked = std::find_if(words.begin(), words.end(),
                            [](const std::string& word) { return word == "--help" || word == "--version"; });
  if (asked == words.end()) return std::nullopt;
  if (*asked == "--help") {
    // Line by line: the console writes line ends only as line ends.
    std::string text(kHelpText);
    text += platform::ThisHostKind() == platform::HostKind::kWindows ? kWindowsEnvironment : kLinuxEnvironment;
    for (std::string_view rest = text; !rest.empty();) {
      std::size_t end = std::min(rest.find('\n'), rest.size());
      ConsoleLine(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  } else {
    ConsoleWrite("xferwat ");
    ConsoleLine(releaseVersion);
  }
  return ExitStatus::kNoProblem;
}
