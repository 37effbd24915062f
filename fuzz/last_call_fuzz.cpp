// LASTCALL.FD records of arbitrary bytes, read by ReadLastCall from a real
// file. A file shorter than a record ends the run on purpose, so the input is
// padded to one record; longer inputs stay as they are. The result must be
// what a plain reading of the record's bytes says.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mailer/last_call.h"

namespace {

constexpr std::size_t kOutboundOffset = 84;

std::uint16_t Word(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

std::int32_t Stamp(std::string_view bytes, std::size_t offset) {
  std::uint32_t low = Word(bytes, offset);
  std::uint32_t high = Word(bytes, offset + 2);
  return static_cast<std::int32_t>(low | high << 16);
}

bool SameAddress(const NodeAddress& a, std::string_view bytes, std::size_t offset) {
  return a.zone == Word(bytes, offset) && a.net == Word(bytes, offset + 2) &&
         a.node == Word(bytes, offset + 4) && a.point == Word(bytes, offset + 6);
}

// A part of 84 bytes: count byte, name field of 71, address at 72, stamp at 80.
void CheckPart(std::string_view bytes, std::size_t offset, const BoundedText<71>& name,
               const NodeAddress& address, std::int32_t stamp, const char* what) {
  std::size_t count = static_cast<std::uint8_t>(bytes[offset]);
  if (name.View() != bytes.substr(offset + 1, count < 71 ? count : 71))
    fuzz::Fail(std::string(what) + " name");
  if (!SameAddress(address, bytes, offset + 72)) fuzz::Fail(std::string(what) + " address");
  if (stamp != Stamp(bytes, offset + 80)) fuzz::Fail(std::string(what) + " stamp");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(fuzz::Bytes(data, size));
  if (bytes.size() < kLastCallRecordSize) bytes.resize(kLastCallRecordSize, '\0');
  std::string path = fuzz::WriteScratchFile("LASTCALL.FD", bytes);

  std::optional<LastCall> read;
  platform::Status notOpened;
  if (!ReadLastCall(PathText(path), read, notOpened).ok() || !read) fuzz::Fail("the written record could not be read");
  LastCall call = *read;
  LastCallInfo info = LastCallFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()));

  CheckPart(bytes, 0, info.inboundName, info.inboundAddress, info.inboundStamp, "inbound");
  CheckPart(bytes, kOutboundOffset, info.outboundName, info.outboundAddress, info.outboundStamp, "outbound");
  bool outbound = Stamp(bytes, kOutboundOffset + 80) > Stamp(bytes, 80);
  if ((call.direction == Direction::kOutbound) != outbound) fuzz::Fail("the direction of the call");
  if (outbound) {
    if (!(call.addressText == AddressText(info.outboundAddress))) fuzz::Fail("the outbound address text");
    if (call.semaphoreKey != SemaphoreKey(info.outboundAddress) || call.semaphoreKey > 0xFFFF)
      fuzz::Fail("the outbound semaphore key");
  } else {
    if (!call.addressText.Empty()) fuzz::Fail("an inbound call set the outbound address text");
    if (call.semaphoreKey != SemaphoreKey(info.inboundAddress) || call.semaphoreKey > 0xFFFF)
      fuzz::Fail("the inbound semaphore key");
  }
  return 0;
}
