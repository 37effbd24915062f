// LASTCALL.FD: the direction of the last call and the node it was with.
#include "mailer/last_call.h"

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "dos/little_endian.h"

namespace {

constexpr std::size_t kInboundOffset = 0;
// Each part is a 72-byte name field (count byte and 71 characters), 8 bytes of address and 4 of
// stamp, so the outbound part starts at 72 + 8 + 4 = 84.
constexpr std::size_t kOutboundOffset = 84;
constexpr std::size_t kAddressOffset = 72;
constexpr std::size_t kStampOffset = 80;
constexpr std::size_t kNameRoom = 71;

using RecordBytes = std::uint8_t[kLastCallRecordSize];

std::uint16_t Word(const RecordBytes& bytes, std::size_t offset) { return dos::LittleEndianWord(bytes + offset); }

// The cast keeps the sign: a stamp with its top bit set turns negative and so counts as older than
// zero when the two stamps are compared.
std::int32_t Long(const RecordBytes& bytes, std::size_t offset) {
  return static_cast<std::int32_t>(dos::LittleEndianLong(bytes + offset));
}

// A count byte, then the characters; never more than the field holds.
BoundedText<71> Name(const RecordBytes& bytes, std::size_t offset) {
  // A count byte of 200 gives 71 characters; unbounded, the name would run on into the address and
  // stamp behind it.
  std::size_t count = bytes[offset] < kNameRoom ? bytes[offset] : kNameRoom;
  return std::string_view(reinterpret_cast<const char*>(bytes) + offset + 1, count);
}

// Four words in a row: bytes 72 to 79 of the record for the inbound node, 156 to 163 for the
// outbound one.
NodeAddress Address(const RecordBytes& bytes, std::size_t offset) {
  return NodeAddress{Word(bytes, offset), Word(bytes, offset + 2), Word(bytes, offset + 4), Word(bytes, offset + 6)};
}

// The name after an empty line (LF CR), then the address.
platform::Status ShowNode(std::string_view direction, const BoundedText<71>& name, const NodeAddress& address) {
  // The first line that fails ends the output, and its failure is what the caller gets.
  platform::Status shown = platform::ConsoleLine(direction);
  if (shown.ok()) shown = platform::ConsoleLineFeedReturn();
  if (shown.ok()) shown = platform::ConsoleLine(name.View());
  if (shown.ok()) shown = platform::ConsoleLine(AddressText(address).View());
  return shown;
}

}  // namespace

LastCallInfo LastCallFromBytes(const std::uint8_t* data) {
  const RecordBytes& bytes = *reinterpret_cast<const RecordBytes*>(data);
  LastCallInfo info;
  info.inboundName = Name(bytes, kInboundOffset);
  info.inboundAddress = Address(bytes, kInboundOffset + kAddressOffset);
  info.inboundStamp = Long(bytes, kInboundOffset + kStampOffset);
  info.outboundName = Name(bytes, kOutboundOffset);
  info.outboundAddress = Address(bytes, kOutboundOffset + kAddressOffset);
  info.outboundStamp = Long(bytes, kOutboundOffset + kStampOffset);
  return info;
}

std::uint32_t SemaphoreKey(const NodeAddress& address) {
  // 2:246/1.0 gives 4 + 738 + 4 + 0 = 746. Keys are not unique: 5:244/1.0 also gives 746. A sum of
  // 90004 wraps to 24468.
  auto sum = static_cast<std::uint16_t>(2 * address.zone + 3 * address.net + 4 * address.node + 5 * address.point);
  return sum;
}

LastCall LastCallFromInfo(const LastCallInfo& info) {
  LastCall call;
  // Equal stamps, as in a record of zeros, make the call inbound.
  call.direction = info.outboundStamp > info.inboundStamp ? Direction::kOutbound : Direction::kInbound;
  call.node = call.direction == Direction::kOutbound ? info.outboundAddress : info.inboundAddress;
  call.nodeName = call.direction == Direction::kOutbound ? info.outboundName : info.inboundName;
  if (call.direction == Direction::kOutbound) call.addressText = AddressText(call.node);
  // An inbound call has no key of its own; its node's address gives one, so
  // that both directions mark and clear a node's semaphore alike.
  call.semaphoreKey = SemaphoreKey(call.node);
  return call;
}

platform::Status ReadLastCall(const PathText& lastCallPath, std::optional<LastCall>& call,
                              platform::Status& notOpened) {
  // Emptied first, so that no earlier call survives a failed open, read or close.
  call.reset();
  platform::File file;
  notOpened = platform::OpenRecordFile(lastCallPath.View(), file);
  if (!notOpened.ok()) return platform::Status::Ok();
  RecordBytes bytes{};
  platform::Status readError = platform::ReadRecord(file, bytes, kLastCallRecordSize);
  // The file is closed even after a failed read, whose failure is then returned ahead of the
  // close's.
  platform::Status closeError = platform::CloseFile(file);
  if (!readError.ok()) return readError;
  if (!closeError.ok()) return closeError;
  LastCallInfo info = LastCallFromBytes(bytes);
  // Set before anything is shown, so a console failure returns with call already filled.
  call = LastCallFromInfo(info);
  if (call->direction == Direction::kOutbound) {
    return ShowNode("Lastcall was an outbound call", info.outboundName, info.outboundAddress);
  }
  return ShowNode("Lastcall was an inbound call", info.inboundName, info.inboundAddress);
}
