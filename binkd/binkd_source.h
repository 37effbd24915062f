// The bytes of one of binkd's logs, plain or packed by gzip as logrotate
// leaves the older ones.
#pragma once

#include <cstdint>
#include <string>

#include "binkd/binkd_log.h"
#include "platform/platform.h"

// Feeds [from, to) of the open plain file to sink, the holes of a sparse
// file unread.
platform::Status FeedRange(platform::File& file, std::uint64_t from, std::uint64_t to, TextSink& sink);

// Feeds the whole text of the log at path to sink: a name ending in
// ".gz" is unpacked as it is read. A packed file this build cannot unpack,
// or that is damaged, fails with 13 (invalid data), its reason told.
platform::Status ReadLogSource(const std::string& path, TextSink& sink);

// The year and month of the file's modification time, local.
platform::Status LogSourceStamp(const std::string& path, int& year, int& month);
