// What a failed file operation was about, kept for the one line on standard
// error that tells a sysop why the run ended.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/posix/dos_errors.h"
#include "platform/posix/host_files.h"
#include "platform/platform.h"
#include "platform/posix/system_internal.h"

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

bool Exists(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0;
}

std::string ParentDirectory(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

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

// A missing entry is told by the first directory on its way that is missing:
// a drive whose directory does not exist names its variable.
std::string MissingReason(std::string_view dosPath, const std::string& hostPath) {
  std::string missing = hostPath;
  while (!missing.empty() && missing != "/" && missing != "." && !Exists(ParentDirectory(missing))) {
    missing = ParentDirectory(missing);
  }
  if (missing == hostPath) return "No such file or directory";
  std::string root;
  bool onDrive = dosPath.size() >= 2 && dosPath[1] == ':';
  if (onDrive && HostPath(dosPath.substr(0, 2), root) == kOk && !Exists(root)) {
    char letter = static_cast<char>(dosPath[0] & ~0x20);
    return std::string("XFERWAT_DRIVE_") + letter + " names " + root + ", which does not exist";
  }
  return "No such file or directory (" + missing + " is missing)";
}

}  // namespace

void NoteReason(int hostError) { pendingReason = std::strerror(hostError); }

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
  if ((error == kFileNotFound || error == kPathNotFound) && !hostPath.empty() &&
      lastFailure.reason == std::strerror(ENOENT)) {
    lastFailure.reason = MissingReason(dosPath, hostPath);
  }
  pendingReason.clear();
  return error;
}

int FailedOn(int error, std::string_view operation, int handle) {
  if (error == kOk) return error;
  auto named = handleNames.find(handle);
  if (named == handleNames.end()) return Failed(error, operation, "", "");
  NamedHandle name = named->second;
  return Failed(error, operation, name.dosPath, name.hostPath);
}

void NameHandle(int handle, std::string_view dosPath, const std::string& hostPath) {
  handleNames[handle] = NamedHandle{std::string(dosPath), hostPath};
}

void ForgetHandle(int handle) { handleNames.erase(handle); }

const FailureDetail& LastFailure() { return lastFailure; }

void ErrorLine(std::string_view text) {
  std::string line = "xferwat: ";
  line += text;
  line += '\n';
  // Standard error is only told; a failure to tell it changes nothing.
  for (std::string_view rest = line; !rest.empty();) {
    ssize_t written = write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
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
