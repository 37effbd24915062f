// binkd's log read from where the last run stopped, and the mark of where
// this one stops, kept beside the activity log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "binkd/binkd_log.h"
#include "platform/platform.h"

// Where a run stopped in binkd's log: the sessions that ended before judged
// are judged; those still open then began at resume or later; check tells
// the text before judged, so that a log rotated or cut since is told.
struct BinkdMark {
  std::uint64_t judged = 0;
  std::uint64_t resume = 0;
  std::uint64_t check = 0;
};

// The mark file of an activity log: its name with the extension ".BKD".
std::string MarkPathFor(const std::string& activityLogPath);
// Nothing when the file is missing or holds no mark.
std::optional<BinkdMark> ReadMark(const std::string& path);
// Replaces the mark file's text with mark's.
platform::Status WriteMark(const std::string& path, const BinkdMark& mark);

struct NewSessions {
  std::uint64_t judged = 0;             // sessions judged
  std::vector<BinkdSession> brokenOff;  // those of them with a broken transfer, oldest first
  bool fromNewest = false;              // no mark: only the newest session was judged
  bool replaced = false;                // a mark of another log (rotated, cut): from its newest session
  std::uint64_t foreign = 0;            // lines none of binkd's, passed over
  std::uint64_t binkdLines = 0;
  std::uint64_t length = 0;  // of the log as read
  BinkdMark mark;            // where this run stops
};

// Reads the sessions of the log at path that ended after last, or, without
// a mark or with one that does not fit the log, the newest ended session
// alone, reading only as much of the log's end as holds it. Returns the
// failure of opening or reading.
platform::Status ReadNewSessions(const std::string& path, const std::optional<BinkdMark>& last, NewSessions& found);

// Every session of the log at path, from its start; holes unread. Returns
// the failure of opening or reading.
platform::Status ReadAllSessions(const std::string& path, const BinkdSessions::Handler& handler, std::uint64_t& foreign,
                                 std::uint64_t& binkdLines);
