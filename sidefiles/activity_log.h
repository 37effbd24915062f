// The program's own activity log: one block of lines appended per run.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"

// The log of one run. It closes itself when the run leaves it behind; the
// run closes it with CloseLog, whose failure it ends with.
class ActivityLog {
 public:
  ActivityLog() = default;
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;
  ~ActivityLog();

  // Shows the path, opens the log for appending (creating it when it does
  // not exist yet) and appends the empty line and the run header, both in
  // one write. When it
  // cannot be opened, says so; the header's write then fails with 105, told
  // on standard error. Returns the first failure, for the run to end with as
  // a run-time error.
  platform::Status OpenActivityLog(const PathText& logPath);

  // "<prefix> <time>  <text>" and CR LF, written as one piece so that runs
  // appending to the same log at once never split a line. Every byte below
  // 0x20 and 0x7F of the line is written as "?". Returns the failure of the
  // write; for a log that could not be opened 105, told on standard error
  // with the reason of the open.
  platform::Status WriteLogEntry(char prefix, std::string_view text);
  // The same, but a log that could not be opened is not told.
  platform::Status AppendLogEntry(char prefix, std::string_view text);

  // Closes the log when it is open, so that every line is in the file, and
  // returns the failure of the close. Safe to call again.
  platform::Status CloseLog();
  bool IsOpen() const;

 private:
  platform::Status WriteLine(std::string line);
  platform::Status AppendLine(std::string line);
  // The empty line and the run header.
  platform::Status WriteBlockStart(std::string header);
  platform::Status OpenOrCreate(const PathText& logPath, platform::Status& ioFailure);

  platform::File file_;
  PathText path_;
  platform::Status openFailure_;  // why the log could not be opened
};
