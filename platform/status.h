// The outcome of every operation of the platform layer that can fail: the
// DOS error numbers, and what a failure was about, made where it failed.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace platform {

// DOS error numbers, and the run-time codes of the automatic I/O check.
enum DosError : int {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kInvalidDrive = 15,
  kNotSameDevice = 17,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kFileExists = 80,
  kReadPastEnd = 100,
  kDiskWriteFailure = 101,
  kFileNotOpen = 103,
  kNotOpenForInput = 104,
  kNotOpenForOutput = 105,
};

// What a failed file or console operation was about, as the host saw it.
struct FailureDetail {
  std::string operation;  // "opening", "creating", "reading", "writing", ...
  std::string dosPath;    // as the caller gave it; empty when unknown
  std::string hostPath;   // what it resolved to; empty when it resolved to none
  std::string reason;     // the host's words: "Permission denied", "read-only",
                          // "XFERWAT_DRIVE_E is not set", ...
};

// The outcome of an operation: success, or its DOS error number with what
// the failure was about, made where the failure happened and handed on as a
// value, never kept anywhere else. A Status is not an int: ok() tells
// success, error() gives the number.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  // A failure known by its number alone (a rule of the program's own).
  static Status Error(int error) { return Status(error, nullptr); }
  // A failure with its detail: operation, paths and the host's words.
  static Status Failure(int error, FailureDetail detail) {
    return Status(error, std::make_shared<const FailureDetail>(std::move(detail)));
  }

  bool ok() const { return error_ == kOk; }
  int error() const { return error_; }

  // The detail of the failure; nullptr for success and for a bare number.
  const FailureDetail* detail() const { return detail_.get(); }

 private:
  Status(int error, std::shared_ptr<const FailureDetail> detail) : error_(error), detail_(std::move(detail)) {}
  int error_ = kOk;
  std::shared_ptr<const FailureDetail> detail_;
};

}  // namespace platform
