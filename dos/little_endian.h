// Numbers stored with their low byte first, as DOS and the mailer's records
// keep them (and as Linux keeps an access list).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dos {

inline std::uint16_t LittleEndianWord(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t LittleEndianLong(const std::uint8_t* bytes) {
  return std::uint32_t{LittleEndianWord(bytes)} | (std::uint32_t{LittleEndianWord(bytes + 2)} << 16);
}

// Appends the low width bytes of value (2 or 4), low byte first.
inline void PutLittleEndian(std::string& bytes, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace dos
