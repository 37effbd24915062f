// What a failed file operation was about, kept for the one line on standard
// error that tells a sysop why the run ended: the Windows path and the
// system's own words.
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/windows/windows_internal.h"

namespace platform {
namespace {

FailureDetail lastFailure;
std::string pendingReason;  // the host's words for the failure being made
bool failureReported = false;

struct NamedHandle {
  std::string dosPath;
  std::string hostPath;
};
std::unordered_map<int, NamedHandle> handleNames;

bool Exists(const std::string& hostPath) { return windows::AttributesOf(hostPath) != INVALID_FILE_ATTRIBUTES; }

// Words for a DOS error that no host call explains.
std::string_view OwnWords(int error) {
  switch (error) {
    case kFileNotFound: return "No such file or directory";
    case kPathNotFound: return "path not found";
    case kAccessDenied: return "access denied";
    case kFileExists: return "File exists";
    case kReadPastEnd: return "the file ends before the record does";
    case kDiskWriteFailure: return "not all bytes could be written (disk full?)";
    case kFileNotOpen: return "the file is not open";
    case kNotOpenForInput: return "the file is not open for reading";
    case kNotOpenForOutput: return "the file is not open for writing";
    default: return "failed";
  }
}

bool IsRoot(const std::string& path) {
  return path.empty() || path == "." || path == "\\" || path == "/" ||
         (path.size() <= 3 && path.size() >= 2 && path[1] == ':');
}

// A missing entry is told by the first directory on its way that is missing:
// a drive whose directory does not exist names its variable.
std::string MissingReason(std::string_view dosPath, const std::string& hostPath, const std::string& words) {
  std::string missing = hostPath;
  while (!IsRoot(missing) && !Exists(windows::ParentOf(missing))) missing = windows::ParentOf(missing);
  if (missing == hostPath) return words;
  std::string root;
  bool onDrive = dosPath.size() >= 2 && dosPath[1] == ':';
  if (onDrive && HostPath(dosPath.substr(0, 2), root) == kOk && !Exists(root)) {
    char letter = static_cast<char>(dosPath[0] & ~0x20);
    return std::string("XFERWAT_DRIVE_") + letter + " names " + root + ", which does not exist";
  }
  return words + " (" + missing + " is missing)";
}

}  // namespace

void NoteReason(int hostError) { pendingReason = windows::SystemMessage(static_cast<DWORD>(hostError)); }

void NoteReason(std::string_view words) { pendingReason = words; }

std::string TakeNotedReason() {
  std::string words = pendingReason;
  pendingReason.clear();
  return words;
}

int Failed(int error, std::string_view operation, std::string_view dosPath, const std::string& hostPath) {
  if (error == kOk) return error;
  lastFailure.error = error;
  lastFailure.operation = operation;
  lastFailure.dosPath = dosPath;
  lastFailure.hostPath = hostPath;
  bool hostWords = !pendingReason.empty() && error < kReadPastEnd;
  lastFailure.reason = hostWords ? pendingReason : std::string(OwnWords(error));
  if ((error == kFileNotFound || error == kPathNotFound) && !hostPath.empty() && !Exists(hostPath)) {
    lastFailure.reason = MissingReason(dosPath, hostPath, lastFailure.reason);
  }
  pendingReason.clear();
  return error;
}

int FailedOn(int error, std::string_view operation, std::intptr_t handle) {
  if (error == kOk) return error;
  auto named = handleNames.find(handle);
  if (named == handleNames.end()) return Failed(error, operation, "", "");
  NamedHandle name = named->second;
  return Failed(error, operation, name.dosPath, name.hostPath);
}

void NameHandle(std::intptr_t handle, std::string_view dosPath, const std::string& hostPath) {
  handleNames[handle] = NamedHandle{std::string(dosPath), hostPath};
}

void ForgetHandle(std::intptr_t handle) { handleNames.erase(handle); }

const FailureDetail& LastFailure() { return lastFailure; }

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

void ReportFailure(std::string_view what, std::string_view dosPath, std::string_view reason) {
  if (failureReported) return;
  failureReported = true;
  std::string line(what);
  if (dosPath.empty() && reason.empty()) {
    ErrorLine(line);
    return;
  }
  std::string hostPath;
  std::string hostReason(reason);
  if (!dosPath.empty() && lastFailure.dosPath == dosPath) {
    hostPath = lastFailure.hostPath;
    if (hostReason.empty()) hostReason = lastFailure.reason;
  } else if (!dosPath.empty() && HostPath(dosPath, hostPath) != kOk) {
    hostPath.clear();
  }
  if (!dosPath.empty()) {
    line += ": ";
    line += dosPath;
    line += hostPath.empty() ? " (no host path)" : " (" + hostPath + ")";
  }
  if (!hostReason.empty()) line += ": " + hostReason;
  ErrorLine(line);
}

namespace detail {

void ForgetReportedFailure() {
  failureReported = false;
  lastFailure = FailureDetail{};
}

}  // namespace detail

}  // namespace platform
