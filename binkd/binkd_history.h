// binkd's own logs read back for --history: every session ever logged, in
// the counts per node and per day that the report of the activity log shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "history/log_history.h"
#include "platform/platform.h"

// The log at logPath and the rotated ones beside it ("binkd.log.1",
// "binkd.log.2.gz", ...), oldest first; only those that exist.
std::vector<std::string> BinkdLogFiles(const std::string& logPath);

// Reads each file (gzip ones unpacked as they are read) and adds its
// sessions to history: a session is a run, one without a broken transfer a
// run without a problem, each broken transfer a broken one of its node and
// of its day, each failed session one of its node's. binkd writes no year:
// a file's last line is of the year of the file's stamp, and each earlier
// line of the year its month tells, going back. Returns the failure of the
// first file that cannot be read, named in failedPath. A plain log longer
// than shareSize is read in shares of about that size on threads.
inline constexpr std::uint64_t kBinkdShareSize = 32u << 20;
platform::Status ReadBinkdHistory(const std::vector<std::string>& files, const HistoryFilter& filter,
                                  std::int32_t today, LogHistory& history, std::string& failedPath,
                                  std::uint64_t shareSize = kBinkdShareSize);
