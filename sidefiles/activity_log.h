// The program's own activity log: one block of lines appended per run.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"

// The log of one run. It closes itself when the run leaves it behind;
// CloseActivityLog closes it under the I/O check, as a run's ordinary end does.
class ActivityLog {
 public:
  ActivityLog() = default;
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;
  ~ActivityLog();

  // Shows the path, opens the log for appending (creating it when it does
  // not exist yet) and appends the empty line and the run header. When it
  // cannot be opened, says so; the header's write then ends the run with
  // 105. Other failures end the run through the automatic I/O check.
  void OpenActivityLog(const PathText& logPath);

  // "<prefix> <time>  <text>" and CR LF, written as one piece so that runs
  // appending to the same log at once never split a line. Every byte below
  // 0x20 and 0x7F of the line is written as "?".
  void WriteLogEntry(char prefix, std::string_view text);
  // The same, but a failure of the write is returned instead of ending the run.
  platform::Status AppendLogEntry(char prefix, std::string_view text);

  // Closes the log when it is open, so that every line is in the file; a
  // failing close ends the run with its number. Safe to call again.
  void CloseActivityLog();
  // The same, but a failure of the close is returned instead of ending the run.
  platform::Status CloseLog();
  bool IsOpen() const;

 private:
  void WriteLine(std::string line);
  platform::Status AppendLine(std::string line);
  platform::Status OpenOrCreate(const PathText& logPath);

  platform::File file_;
  PathText path_;
  platform::Status openFailure_;  // why the log could not be opened
};
