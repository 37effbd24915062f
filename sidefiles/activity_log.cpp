// The activity log: appended to, never read. Lines go out unbuffered, an
// entry a write and the block's start one, so they are in the file at every
// end of the run.
#include "sidefiles/activity_log.h"

#include <string>
#include <utility>

#include "toolkit/stamps.h"
#include "toolkit/version.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsMissing(const platform::Status& status) {
  return status.error() == platform::kFileNotFound || status.error() == platform::kPathNotFound;
}

// Names come from remote systems: a control byte in them must not reach
// the terminal of whoever reads the log.
std::string Cleaned(std::string line) {
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  }
  return line;
}

}  // namespace

ActivityLog::~ActivityLog() {
  // Only when the run ends past its own Close: nobody is left to tell.
  if (IsOpen()) (void)platform::CloseFile(file_);
}

platform::Status ActivityLog::AppendLine(std::string line) {
  if (!IsOpen()) return platform::Status::Error(platform::kNotOpenForOutput);
  return platform::WriteBytes(file_, Cleaned(std::move(line)) + std::string(kLineEnd));
}

platform::Status ActivityLog::WriteBlockStart(std::string header) {
  if (!IsOpen()) return platform::Status::Error(platform::kNotOpenForOutput);
  // One write, so that no line of another run lands between the two; a full
  // disk keeps the empty line when only it fits.
  std::string block(kLineEnd);
  block += Cleaned(std::move(header));
  block += kLineEnd;
  return platform::WriteBytes(file_, block);
}

// Only a log that does not exist is created: an existing one that cannot be
// opened keeps its lines. Created exclusively, so that a run starting at the
// same moment never empties the log that another has just begun.
// A create or close that fails goes to ioFailure, for the run to end with.
platform::Status ActivityLog::OpenOrCreate(const PathText& logPath, platform::Status& ioFailure) {
  platform::Status error = platform::OpenAppend(logPath.View(), file_);
  if (!IsMissing(error)) return error;
  platform::File created;
  platform::Status createError = platform::CreateNewFile(logPath.View(), created);
  if (createError.error() != platform::kFileExists) {
    if (!createError.ok()) {
      ioFailure = createError;
      return createError;
    }
    ioFailure = platform::CloseFile(created);
    if (!ioFailure.ok()) return ioFailure;
  }
  return platform::OpenAppend(logPath.View(), file_);
}

platform::Status ActivityLog::OpenActivityLog(const PathText& logPath) {
  platform::Status shown = platform::ConsoleLine(("Writing to Logfile: " + logPath).View());
  if (!shown.ok()) return shown;
  platform::Status ioFailure;
  openFailure_ = OpenOrCreate(logPath, ioFailure);
  // A create or close that fails is a run-time error, no log that cannot be opened.
  if (!ioFailure.ok()) return ioFailure;
  if (!openFailure_.ok()) {
    file_ = platform::File{};
    return platform::Status::Ok();
  }
  return WriteBlockStart("----------  " + DateStamp().String() + ", XFERWATCH " + std::string(versionText));
}

platform::Status ActivityLog::WriteLogEntry(char prefix, std::string_view text) {
  return AppendLine(std::string(1, prefix) + " " + TimeStamp().String() + "  " + std::string(text));
}

platform::Status ActivityLog::CloseLog() {
  if (!IsOpen()) return platform::Status::Ok();
  // Marked closed first: the end that a failing close causes finds it closed.
  platform::File file = std::move(file_);
  file_ = platform::File{};
  return platform::CloseFile(file);
}

bool ActivityLog::IsOpen() const { return file_.IsOpen(); }
