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
  // one write. When it cannot be opened, nothing is appended and NotOpened
  // says why, for the run to tell. Returns the first failure of a create,
  // close, write or of the console, for the run to end with as a run-time
  // error.
  platform::Status OpenActivityLog(const PathText& logPath);
  // Why the log could not be opened; ok once it is.
  const platform::Status& NotOpened() const { return openFailure_; }

  // "<prefix> <time>  <text>" and CR LF, written as one piece so that runs
  // appending to the same log at once never split a line. Every byte below
  // 0x20 and 0x7F of the line is written as "?". Returns the failure of the
  // write; for a log that is not open 105.
  platform::Status WriteLogEntry(char prefix, std::string_view text);

  // Closes the log when it is open, so that every line is in the file, and
  // returns the failure of the close. Safe to call again.
  platform::Status CloseLog();
  bool IsOpen() const;

 private:
  platform::Status AppendLine(std::string line);
  // The empty line and the run header.
  platform::Status WriteBlockStart(std::string header);
  platform::Status OpenOrCreate(const PathText& logPath, platform::Status& ioFailure);

  platform::File file_;
  platform::Status openFailure_;  // why the log could not be opened
};
