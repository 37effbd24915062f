// The program's own activity log: one block of lines appended per run.
#pragma once

#include <string_view>

#include "toolkit/bounded_text.h"

// Shows the path, opens or creates the log and appends the empty line and
// the run header.
void OpenActivityLog(const PathText& logPath);

// "<prefix> <time>  <text>" as one line.
void WriteLogEntry(char prefix, std::string_view text);

// Closes the log when it is open.
void CloseActivityLog();
bool ActivityLogOpen();
