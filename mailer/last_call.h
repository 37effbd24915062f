// The mailer's last-call file LASTCALL.FD: which node the last call was with.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

inline constexpr std::size_t kLastCallRecordSize = 224;

struct LastCallInfo {
  BoundedText<71> inboundName;
  NodeAddress inboundAddress;
  std::int32_t inboundStamp = 0;
  BoundedText<71> outboundName;
  NodeAddress outboundAddress;
  std::int32_t outboundStamp = 0;
};

// "zone:net/node.point", the point always written.
BoundedText<71> AddressText(const NodeAddress& address);

// 2 zone + 3 net + 4 node + 5 point in 16-bit arithmetic.
std::uint32_t SemaphoreKey(const NodeAddress& address);

// Reads the record, sets the direction in flags and shows the node; on an
// outbound call sets addressText and semaphoreKey. Returns the record; ends
// the run with 22 when the file cannot be opened.
LastCallInfo ReadLastCall(const PathText& lastCallPath, RunFlags& flags,
                  PathText& addressText, std::uint32_t& semaphoreKey);
