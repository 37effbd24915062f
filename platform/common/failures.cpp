// What a failed file operation was about, made into the Status it returns,
// the one line on standard error that tells a sysop why the run ended, and
// the lines of failures that the run goes on after.
// Every backend fails through here; only the host's words and the writing of
// the line are its own.
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The host's words for the failure being made, noted and taken in the same
// thread, so that readers failing at once each get their own into their Status.
thread_local std::string pendingReason;
bool failureReported = false;

struct NamedHandle {
  std::string dosPath;
  std::string hostPath;
};
std::unordered_map<std::intptr_t, NamedHandle> handleNames;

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

}  // namespace

void NoteReason(std::string_view words) { pendingReason = words; }

std::string TakeNotedReason() {
  std::string words = pendingReason;
  pendingReason.clear();
  return words;
}

Status Failed(int error, std::string_view operation, std::string_view dosPath, const std::string& hostPath) {
  if (error == kOk) return error;
  FailureDetail failure;
  failure.operation = operation;
  failure.dosPath = dosPath;
  failure.hostPath = hostPath;
  // The program's own numbers have their own words, but for a full disk that the host told.
  bool hostWords = !pendingReason.empty() && (error < kReadPastEnd || error == kDiskWriteFailure);
  failure.reason = hostWords ? pendingReason : std::string(OwnWords(error));
  if ((error == kFileNotFound || error == kPathNotFound) && !hostPath.empty()) {
    failure.reason = ExplainMissing(dosPath, hostPath, failure.reason);
  }
  pendingReason.clear();
  return Status(error, std::move(failure));
}

Status FailedOn(int error, std::string_view operation, std::intptr_t handle) {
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

std::string HandleDosPath(std::intptr_t handle) {
  auto named = handleNames.find(handle);
  return named == handleNames.end() ? std::string() : named->second.dosPath;
}

namespace {

// "<what>: <DOS path> (<host path>): <reason>", the host path and reason from
// failure when it is about dosPath.
std::string FailureLine(std::string_view what, std::string_view dosPath, std::string_view reason,
                        const FailureDetail* failure) {
  std::string line(what);
  if (dosPath.empty() && reason.empty()) return line;
  std::string hostPath;
  std::string hostReason(reason);
  if (!dosPath.empty() && failure != nullptr && failure->dosPath == dosPath) {
    hostPath = failure->hostPath;
    if (hostReason.empty()) hostReason = failure->reason;
  } else if (!dosPath.empty() && HostPath(dosPath, hostPath) != kOk) {
    hostPath.clear();
  }
  if (!dosPath.empty()) {
    line += ": ";
    line += dosPath;
    line += hostPath.empty() ? " (no host path)" : " (" + hostPath + ")";
  }
  if (!hostReason.empty()) line += ": " + hostReason;
  return line;
}

void WriteFailureLine(std::string_view what, std::string_view dosPath, std::string_view reason,
                      const FailureDetail* failure) {
  if (failureReported) return;
  failureReported = true;
  ErrorLine(FailureLine(what, dosPath, reason, failure));
}

}  // namespace

void ReportFailure(std::string_view what, std::string_view dosPath, std::string_view reason) {
  WriteFailureLine(what, dosPath, reason, nullptr);
}

void ReportFailure(std::string_view what, std::string_view dosPath, const Status& status) {
  WriteFailureLine(what, dosPath, {}, status.detail());
}

void TellFailure(std::string_view what, const Status& status) {
  const FailureDetail* failure = status.detail();
  if (failure == nullptr) {
    ErrorLine(std::string(what) + ", error " + std::to_string(status.error()));
    return;
  }
  std::string line = std::string(what) + ", error " + std::to_string(status.error()) + " while " + failure->operation;
  ErrorLine(FailureLine(line, failure->dosPath, failure->dosPath.empty() ? failure->reason : std::string(), failure));
}

namespace detail {

void ForgetReportedFailure() { failureReported = false; }

}  // namespace detail

}  // namespace platform
