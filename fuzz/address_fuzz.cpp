// The address parser on arbitrary texts: the zone changes only for a text
// with a ":", and every address written as AddressText reads back as itself.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mailer/node_address.h"

namespace {

bool Same(const NodeAddress& a, const NodeAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text text(fuzz::Bytes(data, size));
  NodeAddress address{9, 8, 7, 6};
  ParseNodeAddress(text, address);
  bool hasZone = text.View().find(':') != std::string_view::npos;
  if (!hasZone && address.zone != 9) fuzz::Fail("the zone changed without a ':'");

  // The first eight bytes as an address, written and read back.
  std::uint8_t raw[8] = {};
  std::memcpy(raw, data, size < sizeof raw ? size : sizeof raw);
  NodeAddress written{
      static_cast<std::uint16_t>(raw[0] | raw[1] << 8), static_cast<std::uint16_t>(raw[2] | raw[3] << 8),
      static_cast<std::uint16_t>(raw[4] | raw[5] << 8), static_cast<std::uint16_t>(raw[6] | raw[7] << 8)};
  NodeAddress read{};
  ParseNodeAddress(Text(AddressText(written)), read);
  if (!Same(read, written)) fuzz::Fail("an address written as text does not read back");
  return 0;
}
