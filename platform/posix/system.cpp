// Start-up on Linux: the command line, the locale, the console's character
// set and colours, the environment and the process number.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>

#include "dos/codepage.h"
#include "platform/platform.h"
#include "platform/posix/host.h"
#include "platform/posix/system_internal.h"

namespace platform {

namespace {

std::vector<std::string> argumentWords;

// The variable that names a category's locale, as the C library picks it:
// LC_ALL, then the category's own, then LANG, the first that is not empty.
const char* LocaleVariable(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return name;
  }
  return nullptr;
}

// The character set of the environment's LC_CTYPE. The C and POSIX locales
// are ASCII and a UTF-8 name that the time locale already proved installed
// is UTF-8, so neither loads a thing; any other is asked of the C library
// and LC_CTYPE goes back to C, whose rules the program's code page 437 bytes
// keep. (A statically linked C library answers a locale object's CODESET
// wrongly, the global locale's rightly.) A locale that cannot be set is told
// once on standard error; a terminal then gets ASCII unless the name says
// which set it speaks.
std::string ConsoleCharset(bool terminal, const char* timeLocale) {
  const char* variable = LocaleVariable("LC_CTYPE");
  if (variable == nullptr) return "ANSI_X3.4-1968";
  std::string name = std::getenv(variable);
  if (name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
  if (timeLocale != nullptr && name == timeLocale && dos::IsUtf8Charset(dos::LocaleCharset(name))) return "UTF-8";
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    std::string charset = dos::LocaleCharset(name);
    if (charset.empty()) charset = "ANSI_X3.4-1968";
    bool utf8 = dos::IsUtf8Charset(charset);
    ErrorLine("locale " + name + " (" + variable + ") is not installed; the console gets " +
              (utf8       ? "code page 437 as UTF-8"
               : terminal ? "code page 437 as " + charset
                          : "the raw bytes"));
    return charset;
  }
  std::string charset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  return charset;
}

// Escape sequences only reach a terminal that understands them, and never a
// user who asked for none.
bool ColoursWanted(bool terminal) {
  if (!terminal) return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return false;
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || *noColour == '\0';
}

// A standard input or error closed at start would be taken by the next file
// opened, and diagnostics would land inside it: both get the null device
// first. A closed standard output stays closed, so that the first console
// write fails as it should.
void OpenClosedStandardStreams() {
  for (int stream : {STDIN_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0 || null == stream) continue;
    dup2(null, stream);
    close(null);
  }
}

}  // namespace

void StartUp(int argc, char** argv) {
  OpenClosedStandardStreams();
  argumentWords.clear();
  for (int i = 1; i < argc; ++i) argumentWords.emplace_back(argv[i]);
  // A reader that went away makes a console write fail, not the process die.
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit is a full disk: the write fails (101), the run ends.
  signal(SIGXFSZ, SIG_IGN);
  tzset();
  // Only the time formats come from the environment's locale; the rest of
  // the program keeps the C rules for its code page 437 bytes.
  // The name is kept before a later setlocale can overwrite its storage.
  const char* timeLocale = std::setlocale(LC_TIME, "");
  detail::SetTimeLocaleKnown(timeLocale != nullptr);
  std::string timeName = timeLocale != nullptr ? timeLocale : "";
  // A terminal shows only what its own character set holds; a file or a pipe
  // gets code page 437 as it is, which scripts and files rely on.
  bool terminal = isatty(STDOUT_FILENO) != 0;
  std::string charset = ConsoleCharset(terminal, timeLocale != nullptr ? timeName.c_str() : nullptr);
  bool utf8 = dos::IsUtf8Charset(charset);
  detail::SetConsoleMode({utf8, terminal && !utf8 ? charset : "", ColoursWanted(terminal), terminal});
}

const std::vector<std::string>& NativeHost::ArgumentWords() { return argumentWords; }

bool NativeHost::GetEnvironment(const std::string& name, std::string& value) {
  const char* text = std::getenv(name.c_str());
  if (text == nullptr) return false;
  value = text;
  return true;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

unsigned UsableProcessors() {
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace platform
