// --history --binkd: the report of binkd's own logs.
#pragma once

#include <string>

#include "run/exit_status.h"

// Reads binkd's log at logPath and the rotated ones beside it, and shows the
// report --history shows of an activity log, in the form --format asks for.
ExitStatus BinkdHistory(const std::string& logPath);
