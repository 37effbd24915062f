// Start-up on Windows: the command line, the console, the environment, the
// process number, the clock and the country from the user's locale.
#include <string>
#include <vector>

#include "dos/stamps.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

#include <shellapi.h>

namespace platform {

namespace windows {
void StartConsole();
}  // namespace windows

namespace {

std::vector<std::string> argumentWords;

// The program speaks code page 437: the words of the command line in it.
std::string CodePage437(std::wstring_view word) {
  if (word.empty()) return {};
  int size = static_cast<int>(word.size());
  int length = WideCharToMultiByte(437, 0, word.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(437, 0, word.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace

void StartUp(int argc, char** argv) {
  // A drive without a disk answers with an error, never with a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  argumentWords.clear();
  // The wide command line keeps every character that the ANSI one would lose.
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words != nullptr) {
    for (int i = 1; i < count; ++i) argumentWords.push_back(CodePage437(words[i]));
    LocalFree(words);
  } else {
    for (int i = 1; i < argc; ++i) argumentWords.emplace_back(argv[i]);
  }
  windows::StartConsole();
}

const std::vector<std::string>& ArgumentWords() { return argumentWords; }

bool GetEnvironment(std::string_view name, std::string& value) {
  // No variable has such a name; a NUL would ask for a shorter one.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
    return false;
  }
  std::wstring wideName = windows::Wide(name);
  std::wstring text(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();
      return true;
    }
    if (length < text.size()) {
      text.resize(length);
      break;
    }
    text.resize(length);
  }
  value = windows::Narrow(text);
  return true;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

// A Windows console is never a Hercules adapter.
int DetectGraphicsDriver() { return -2; }

DateTime Now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  DateTime now;
  now.year = local.wYear;
  now.month = local.wMonth;
  now.day = local.wDay;
  now.dayOfWeek = local.wDayOfWeek;
  now.hour = local.wHour;
  now.minute = local.wMinute;
  now.second = local.wSecond;
  now.hundredths = local.wMilliseconds / 10;
  return now;
}

std::uint32_t PackDateTime(const DateTime& time) {
  return dos::PackStamp(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

bool GetCountryInfo(CountryInfo& info) {
  // LOCALE_IDATE counts as the DOS date-format code does: 0 month first,
  // 1 day first, 2 year first.
  wchar_t order[8] = {};
  wchar_t separator[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, order, 8) == 0) return false;
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 8) == 0) return false;
  info = CountryInfo{};
  info.dateFormat = order[0] >= L'0' && order[0] <= L'2' ? order[0] - L'0' : 0;
  // The console and the files are code page 437: a separator outside
  // printable ASCII becomes ':'.
  wchar_t c = separator[0];
  info.timeSeparator = static_cast<char>(c >= L' ' && c <= L'~' && c != L'%' ? c : L':');
  return true;
}

}  // namespace platform
