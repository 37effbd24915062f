// What a failed file operation was about, made into the Status it returns,
// and the lines on standard error that tell a sysop why the run ended (run/
// writes at most one per run) or what failed on the way of a run that goes on.
// Every backend fails through here; only the host's words and the writing of
// the line are its own.
#include <string>
#include <string_view>
#include <utility>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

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

Status HostFailure(int error, std::string_view words) {
  if (error == kOk) return Status::Ok();
  FailureDetail failure;
  failure.reason = words;
  return Status::Failure(error, std::move(failure));
}

Status Bare(const Status& failure) { return failure.ok() ? failure : Status::Error(failure.error()); }

Status Failed(const Status& cause, std::string_view operation, std::string_view dosPath, const std::string& hostPath) {
  if (cause.ok()) return cause;
  int error = cause.error();
  FailureDetail failure;
  failure.operation = operation;
  failure.dosPath = dosPath;
  failure.hostPath = hostPath;
  std::string words = cause.detail() != nullptr ? cause.detail()->reason : std::string();
  // The program's own numbers have their own words, but for a full disk that the host told.
  bool hostWords = !words.empty() && (error < kReadPastEnd || error == kDiskWriteFailure);
  failure.reason = hostWords ? words : std::string(OwnWords(error));
  if ((error == kFileNotFound || error == kPathNotFound) && !hostPath.empty()) {
    failure.reason = TheHost().ExplainMissing(dosPath, hostPath, failure.reason);
  }
  return Status::Failure(error, std::move(failure));
}

Status FailedOn(const Status& cause, std::string_view operation, const OpenedFile& file) {
  return Failed(cause, operation, file.dosPath(), file.hostPath());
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
  } else if (!dosPath.empty() && !TheHost().HostPath(dosPath, hostPath).ok()) {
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

}  // namespace

void ReportFailure(std::string_view what, std::string_view dosPath, std::string_view reason) {
  ErrorLine(FailureLine(what, dosPath, reason, nullptr));
}

void ReportFailure(std::string_view what, std::string_view dosPath, const Status& status) {
  ErrorLine(FailureLine(what, dosPath, {}, status.detail()));
}

}  // namespace platform
