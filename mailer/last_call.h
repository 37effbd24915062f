// The mailer's last-call file LASTCALL.FD: which node the last call was with.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

inline constexpr std::size_t kLastCallRecordSize = 224;

// The first record of LASTCALL.FD, inbound part first. A name whose count
// byte exceeds 71 holds the 71 characters that its field has room for.
struct LastCallInfo {
  BoundedText<71> inboundName;
  NodeAddress inboundAddress;
  std::int32_t inboundStamp = 0;
  BoundedText<71> outboundName;
  NodeAddress outboundAddress;
  std::int32_t outboundStamp = 0;
};

// The record as its bytes hold it (kLastCallRecordSize of them); nothing is tested.
LastCallInfo LastCallFromBytes(const std::uint8_t* bytes);

// "zone:net/node.point" in unsigned decimal, the point always written.
BoundedText<71> AddressText(const NodeAddress& address);

// 2 zone + 3 net + 4 node + 5 point, wrapping in 16 bits; the upper 16 bits
// of the result are zero.
std::uint32_t SemaphoreKey(const NodeAddress& address);

// Reads the record, sets the direction in flags (outbound only when its
// stamp is greater, compared signed) and shows the node; on an outbound call
// sets addressText and semaphoreKey. Returns the record. Ends the run with 22
// when the file cannot be opened for reading and writing, and through the
// automatic I/O check (100) when it is shorter than one record.
LastCallInfo ReadLastCall(const PathText& lastCallPath, RunFlags& flags,
                          PathText& addressText, std::uint32_t& semaphoreKey);
