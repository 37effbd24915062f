// The PC text attribute's arithmetic and its ANSI form, the same on every host.
#include "dos/attribute.h"

namespace dos {
namespace {

// The ANSI colour numbers (less 30) of the PC palette's eight base colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::uint8_t WithForeground(std::uint8_t attribute, std::uint8_t colour) {
  std::uint8_t bits = colour < 16 ? colour : static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  return static_cast<std::uint8_t>((attribute & 0x70) | bits);
}

std::uint8_t WithBackground(std::uint8_t attribute, std::uint8_t colour) {
  return static_cast<std::uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

std::string SgrSequence(std::uint8_t attribute) {
  int foreground = kAnsiColour[attribute & 0x07] + ((attribute & 0x08) != 0 ? 90 : 30);
  int background = kAnsiColour[(attribute >> 4) & 0x07] + 40;
  std::string sequence = "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background);
  if ((attribute & 0x80) != 0) sequence += ";5";
  return sequence + "m";
}

}  // namespace dos
