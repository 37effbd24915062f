// The one place that tells a failure: the table's lines, written in their
// order, and the status the run ends with.
#include "run/failures.h"

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace {

// The row's text with {n}, {1} and {2} in place.
std::string Fill(std::string_view text, const Failure& failure, int number) {
  std::string filled;
  // Text that was put in is not scanned again, so a path that happens to contain "{1}" stays as it
  // is.
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string_view rest = text.substr(at);
    if (rest.starts_with("{n}")) {
      filled += std::to_string(number);
    } else if (rest.starts_with("{1}")) {
      filled += failure.first;
    } else if (rest.starts_with("{2}")) {
      filled += failure.second;
    } else {
      filled += text[at];
      continue;
    }
    // A mark is three characters long: two are skipped here, the third by the loop.
    at += 2;
  }
  return filled;
}

void WriteErrorLine(const std::string& what, const Failure& failure) {
  // With a path and a failed status the platform words the reason itself; otherwise the step's own
  // reason is used, which may be empty.
  if (!failure.cause.ok() && !failure.dosPath.empty()) {
    platform::ReportFailure(what, failure.dosPath, failure.cause);
  } else {
    platform::ReportFailure(what, failure.dosPath, failure.reason);
  }
}

}  // namespace

const FailureRow& RowOf(FailureKind kind) {
  // Searched by kind, so the table need not follow the order of the enum.
  for (const FailureRow& row : kFailureRows) {
    if (row.kind == kind) return row;
  }
  return kFailureRows[0];  // every kind has its row
}

// The kind stays kRuntimeError unless the caller changes it. The blank before "while" belongs to
// first, so that the row's "{n}{1}" reads "runtime error 5" when the status carries no detail.
Failure RuntimeError(const platform::Status& status) {
  Failure failure;
  failure.number = status.error();
  const platform::FailureDetail* detail = status.detail();
  if (detail == nullptr) return failure;
  failure.first = " while " + detail->operation;
  // Without a path the detail's reason is kept as text; with one the whole status is kept, as
  // WriteErrorLine needs both to name the cause.
  if (detail->dosPath.empty()) {
    failure.reason = detail->reason;
  } else {
    failure.dosPath = detail->dosPath;
    failure.cause = status;
  }
  return failure;
}

ExitStatus Tell(const Failure& failure, bool told) {
  const FailureRow& row = RowOf(failure.kind);
  // A row's fixed status wins over the failure's number, so {n} shows the number the run ends
  // with.
  int number = row.status == kOwnNumber ? failure.number : row.status;
  // A console that fails takes nothing more: the run-time error it is told
  // as writes no console line, so this goes no deeper.
  if (!row.consoleBefore.empty()) {
    platform::Status shown = platform::ConsoleLine(Fill(row.consoleBefore, failure, number));
    if (!shown.ok()) return Tell(RuntimeError(shown), told);
  }
  if (!told && !row.what.empty()) {
    WriteErrorLine(Fill(row.what, failure, number), failure);
    // A notice does not count as the run's failure line, so a console that fails after it still
    // gets a line of its own on standard error.
    told = !row.notice;
  }
  if (!row.consoleAfter.empty()) {
    platform::Status shown = platform::ConsoleLine(Fill(row.consoleAfter, failure, number));
    if (!shown.ok()) return Tell(RuntimeError(shown), told);
  }
  return static_cast<ExitStatus>(number);
}

void EndWith(const Failure& failure, bool told) { EndRun(Tell(failure, told)); }

void TellNotice(const Failure& notice) {
  // The rows of notices have status 0, so any other result is the number of a console that failed
  // on the way.
  if (ExitStatus status = Tell(notice); status != ExitStatus::kNoProblem) EndRun(status);
}

void TellLeftInPlace(const platform::Status& why) {
  Failure notice = RuntimeError(why);
  notice.kind = FailureKind::kSemaphoreLeftInPlace;
  // The row's own status is 0, so {n} could not show the error; it travels as {2}.
  notice.second = std::to_string(why.error());
  TellNotice(notice);
}

void CheckIo(const platform::Status& status) {
  if (!status.ok()) EndWith(RuntimeError(status));
}

void TellPastStoredRequest(const platform::Status& status, ExitStatus verdict) {
  if (status.ok()) return;
  Failure failure = RuntimeError(status);
  failure.kind = FailureKind::kPastStoredRequest;
  // The verdict takes the place of {n} and the error goes to {2}: verdict 13 and error 5 give
  // "ends with 13 all the same, but runtime error 5". The row has no console text, so the status
  // Tell returns can be dropped.
  failure.number = ExitCode(verdict);
  failure.second = std::to_string(status.error());
  (void)Tell(failure);
}

// Meant for a load that gave no setup; kNone is listed only to complete the switch and is told as
// corrupted.
Failure SetupFailureOf(const SetupLoad& load, SetupReader reader) {
  bool writer = reader == SetupReader::kNetmailWriter;
  Failure failure;
  switch (load.failure) {
    case SetupFailure::kNoVariable:
      failure.kind = writer ? FailureKind::kWriterNoFdVariable : FailureKind::kNoFdVariable;
      failure.first = load.detail;
      // Returns early because without FD there is neither a value nor a path to name, and {1}
      // holds the detail instead.
      return failure;
    case SetupFailure::kNotFound:
      failure.kind = writer ? FailureKind::kWriterSetupNotFound : FailureKind::kSetupNotFound;
      failure.cause = load.opened;
      break;
    case SetupFailure::kNone:
    case SetupFailure::kCorrupted:
      failure.kind = writer ? FailureKind::kWriterSetupCorrupted : FailureKind::kSetupCorrupted;
      failure.reason = load.detail;
      break;
  }
  failure.first = load.fdValue.String();
  failure.dosPath = load.path.String();
  return failure;
}

MailerSetup LoadSetupOrEnd(SetupReader reader) {
  SetupLoad load;
  // The returned status covers failed operations; a missing or corrupted file is told apart in
  // load itself and needs the second test.
  CheckIo(LoadMailerSetup(load));
  if (!load.ok()) EndWith(SetupFailureOf(load, reader));
  return load.setup;
}

Failure NotRead(FailureKind kind, std::string_view path, const platform::Status& cause) {
  Failure failure;
  failure.kind = kind;
  failure.first = path;
  failure.dosPath = path;
  failure.cause = cause;
  return failure;
}

void EndNotOpened(FailureKind kind, std::string_view path, const platform::Status& opened) {
  EndWith(NotRead(kind, path, opened));
}

void OpenLogOrEnd(ActivityLog& log, const PathText& logPath) {
  CheckIo(log.OpenActivityLog(logPath));
  // A failed open is kept apart from the returned status, so that it gets its own row, which names
  // the log, instead of a plain run-time error.
  if (!log.NotOpened().ok()) EndNotOpened(FailureKind::kActivityLogNotOpened, logPath.View(), log.NotOpened());
}

Failure NetmailFailureOf(const NetmailResult& result) {
  Failure failure;
  switch (result.failure) {
    // Leaves before the message's path is filled in, since this failure concerns SETUP.FD.
    case NetmailFailure::kNoSetup: return SetupFailureOf(result.setup, SetupReader::kNetmailWriter);
    case NetmailFailure::kNoTemporaryFile:
      failure.kind = FailureKind::kNoTemporaryFile;
      failure.cause = result.cause;
      break;
    case NetmailFailure::kNone:
    case NetmailFailure::kNotStored:
      failure.kind = FailureKind::kNetmailNotStored;
      failure.first = result.numberText.String();
      // Follows the case of the stored name, so that a number text of 12 is told as "12.msg" or
      // "12.MSG".
      failure.second = result.smallLetters ? ".msg" : ".MSG";
      failure.reason = result.reason;
      break;
  }
  failure.dosPath = result.path.String();
  return failure;
}
