// The mailer's last-call file LASTCALL.FD: which node the last call was with.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"
#include "mailer/node_address.h"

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

// 2 zone + 3 net + 4 node + 5 point, wrapping in 16 bits; the upper 16 bits
// of the result are zero.
std::uint32_t SemaphoreKey(const NodeAddress& address);

// Which way the last call went.
enum class Direction { kInbound, kOutbound };

// What the last call tells the run.
struct LastCall {
  Direction direction = Direction::kInbound;
  // The node the call was with, as the record of its direction holds it.
  NodeAddress node;
  // Its name, as that record holds it.
  BoundedText<71> nodeName;
  // The node's address text on an outbound call; empty on an inbound one.
  PathText addressText;
  // SemaphoreKey of the node, in both directions alike.
  std::uint32_t semaphoreKey = 0;
};

// The call as the record tells it: outbound only when the outbound stamp is
// greater, compared signed.
LastCall LastCallFromInfo(const LastCallInfo& info);

// Reads the record into call and shows the direction and the node. When the
// file cannot be opened for reading and writing, leaves call empty and puts
// the open's failure into notOpened, for the run to tell. Returns the
// failure of a read (100 for a file shorter than one record), of the close
// or of the console, for the run to end with as a run-time error.
platform::Status ReadLastCall(const PathText& lastCallPath, std::optional<LastCall>& call, platform::Status& notOpened);
