// The PC text attribute's arithmetic, the same on every host.
#include "dos/attribute.h"

namespace dos {

std::uint8_t WithForeground(std::uint8_t attribute, std::uint8_t colour) {
  std::uint8_t bits = colour < 16 ? colour : static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  return static_cast<std::uint8_t>((attribute & 0x70) | bits);
}

std::uint8_t WithBackground(std::uint8_t attribute, std::uint8_t colour) {
  return static_cast<std::uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

}  // namespace dos
