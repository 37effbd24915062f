// Start-up on Windows: the command line, the console, the environment and
// the process number.
#include <string>
#include <vector>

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

const std::vector<std::string>& NativeHost::ArgumentWords() { return argumentWords; }

bool NativeHost::GetEnvironment(const std::string& name, std::string& value) {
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

unsigned UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

}  // namespace platform
