// The activity log: appended to, never read. Lines go out unbuffered, one
// write each, so they are in the file at every end of the run.
#include "run/activity_log.h"

#include <string>

#include "platform/platform.h"
#include "toolkit/common.h"
#include "toolkit/stamps.h"

namespace {

struct ActivityLog {
  platform::File file;
  PathText path;
};

ActivityLog activityLog;

constexpr std::string_view kLineEnd = "\r\n";

void WriteLogLine(std::string line) {
  // A log that could not be opened stays assigned but not open for output.
  if (!activityLog.file.IsOpen()) {
    platform::ReportFailure("runtime error 105, the activity log could not be opened", activityLog.path.View());
    platform::IoCheck(platform::kNotOpenForOutput);
  }
  line += kLineEnd;
  platform::IoCheck(platform::WriteBytes(activityLog.file, line));
}

bool IsMissing(int error) {
  return error == platform::kFileNotFound || error == platform::kPathNotFound;
}

// Only a log that does not exist is created: an existing one that cannot be
// opened keeps its lines. Created exclusively, so that a run starting at the
// same moment never empties the log that another has just begun.
int OpenOrCreate(const PathText& logPath) {
  int error = platform::OpenAppend(logPath.View(), activityLog.file);
  if (!IsMissing(error)) return error;
  platform::File created;
  int createError = platform::CreateNewFile(logPath.View(), created);
  if (createError != platform::kFileExists) {
    platform::IoCheck(createError);
    platform::IoCheck(platform::CloseFile(created));
  }
  return platform::OpenAppend(logPath.View(), activityLog.file);
}

}  // namespace

void OpenActivityLog(const PathText& logPath) {
  platform::ConsoleLine(("Writing to Logfile: " + logPath).View());
  activityLog.path = logPath;
  if (OpenOrCreate(logPath) != platform::kOk) {
    activityLog.file = platform::File{};
    platform::ConsoleLine(("Unable to write logfile " + logPath + " !").View());
  }
  WriteLogLine("");
  WriteLogLine("----------  " + DateStamp().String() + ", XFERWATCH " + std::string(versionText));
}

void WriteLogEntry(char prefix, std::string_view text) {
  WriteLogLine(std::string(1, prefix) + " " + TimeStamp().String() + "  " + std::string(text));
}

void CloseActivityLog() {
  if (!ActivityLogOpen()) return;
  // Marked closed first: a failing close ends the run, which calls here again.
  platform::File file = activityLog.file;
  activityLog.file = platform::File{};
  platform::IoCheck(platform::CloseFile(file));
}

bool ActivityLogOpen() { return activityLog.file.IsOpen(); }
