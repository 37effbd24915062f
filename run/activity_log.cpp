// STUB: to be replaced by the activity log.
#include "run/activity_log.h"
void OpenActivityLog(const PathText&) {}
void WriteLogEntry(char, std::string_view) {}
void CloseActivityLog() {}
bool ActivityLogOpen() { return false; }
