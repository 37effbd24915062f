// Numbers in the mailer's records, stored with their low byte first.
#pragma once

#include <cstdint>

inline std::uint16_t LittleEndianWord(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t LittleEndianLong(const std::uint8_t* bytes) {
  return std::uint32_t{LittleEndianWord(bytes)} | (std::uint32_t{LittleEndianWord(bytes + 2)} << 16);
}
