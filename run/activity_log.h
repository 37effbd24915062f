// The program's own activity log: one block of lines appended per run.
#pragma once

#include <string_view>

#include "toolkit/bounded_text.h"

// Shows the path, opens the log for appending (creating it when it does not
// exist yet) and appends the empty line and the run header. When it cannot
// be opened, says so; the header's write then ends the run with 105. Other
// failures end the run through the automatic I/O check.
void OpenActivityLog(const PathText& logPath);

// "<prefix> <time>  <text>" and CR LF, written as one piece so that runs
// appending to the same log at once never split a line.
void WriteLogEntry(char prefix, std::string_view text);

// Closes the log when it is open, so that every line is in the file. Safe to
// call again, also from an end of the run that its own failure caused.
void CloseActivityLog();
bool ActivityLogOpen();
