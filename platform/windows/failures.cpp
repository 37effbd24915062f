// The host's words for a failure on Windows, and the line on standard error.
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

bool Exists(const std::string& hostPath) { return windows::AttributesOf(hostPath) != INVALID_FILE_ATTRIBUTES; }

bool IsRoot(const std::string& path) {
  return path.empty() || path == "." || path == "\\" || path == "/" ||
         (path.size() <= 3 && path.size() >= 2 && path[1] == ':');
}

// A missing entry is told by the first directory on its way that is missing:
// a drive whose directory does not exist names its variable.
std::string MissingReason(std::string_view dosPath, const std::string& hostPath, const std::string& words) {
  std::string missing = hostPath;
  while (!IsRoot(missing) && !Exists(ParentOf(missing))) missing = ParentOf(missing);
  if (missing == hostPath) return words;
  std::string root;
  bool onDrive = dosPath.size() >= 2 && dosPath[1] == ':';
  if (onDrive && SystemHost().HostPath(dosPath.substr(0, 2), root).ok() && !Exists(root)) {
    char letter = static_cast<char>(dosPath[0] & ~0x20);
    std::string variable = std::string("XFERWAT_DRIVE_") + letter;
    std::string mapped;
    // A drive letter is a real drive here; the variable only an option.
    if (!GetEnvironment(variable, mapped) || mapped.empty()) return std::string("drive ") + letter + ": does not exist";
    return variable + " names " + root + ", which does not exist";
  }
  return words + " (" + missing + " is missing)";
}

}  // namespace

std::string NativeHost::ExplainMissing(std::string_view dosPath, const std::string& hostPath,
                                       const std::string& words) {
  return Exists(hostPath) ? words : MissingReason(dosPath, hostPath, words);
}

void ErrorLine(std::string_view text) {
  std::string line = "xferwat: ";
  line += text;
  line += "\r\n";
  // Standard error is only told; a failure to tell it changes nothing.
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) {
    std::wstring wide = windows::Wide(line);
    DWORD written = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  for (std::string_view rest = line; !rest.empty();) {
    DWORD written = 0;
    if (!WriteFile(error, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0) return;
    rest.remove_prefix(written);
  }
}

}  // namespace platform
