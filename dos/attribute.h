// The PC text attribute: foreground in bits 0 to 3, background in bits 4 to
// 6, blink in bit 7.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

// The text attribute after setting a foreground: below 16 it takes bits 0
// to 3 and clears blink (bit 7); from 16 on its low four bits and blink.
// The background bits 4 to 6 stay.
std::uint8_t WithForeground(std::uint8_t attribute, std::uint8_t colour);

// The text attribute after setting a background: bits 0 to 2 of colour go
// to bits 4 to 6; the foreground and blink stay.
std::uint8_t WithBackground(std::uint8_t attribute, std::uint8_t colour);

// The ANSI SGR sequence that shows an attribute, as a terminal takes it:
// reset, the foreground (30-37, bright 90-97), the background (40-47), and 5
// for blink.
std::string SgrSequence(std::uint8_t attribute);

}  // namespace dos
