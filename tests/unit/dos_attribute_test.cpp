// The PC text attribute's arithmetic, without a console.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "dos/attribute.h"

namespace {

// Bits 0 to 3 hold the foreground, 4 to 6 the background and 7 the blink. Setting the foreground
// also decides blink, since a colour of 16 or more turns it on: 16 on 0x20 keeps background 2,
// takes foreground 0 and gives 0xA0.
TEST(TextAttribute, ForegroundAndBackgroundKeepTheOtherBits) {
  enum Which { kForeground, kBackground };
  struct Case {
    std::uint8_t before;
    Which which;
    std::uint8_t colour;
    std::uint8_t after;
  };
  const Case cases[] = {
      {0x07, kForeground, 15, 0x0F},   {0x27, kForeground, 0, 0x20},
      {0x8F, kForeground, 2, 0x02},    // below 16 clears blink
      {0x47, kForeground, 143, 0xCF},  // 15 + 128: white, blinking
      {0x20, kForeground, 16, 0xA0},   {0x07, kForeground, 31, 0x8F},
      {0x07, kForeground, 0xFF, 0x8F}, {0x07, kBackground, 2, 0x27},
      {0x8F, kBackground, 4, 0xCF},    // blink stays
      {0x7F, kBackground, 0, 0x0F},    {0x07, kBackground, 15, 0x77},
      {0x07, kBackground, 8, 0x07},    // only bits 0 to 2 count
  };
  for (const Case& c : cases) {
    std::uint8_t after = c.which == kForeground ? dos::WithForeground(c.before, c.colour)
                                                : dos::WithBackground(c.before, c.colour);
    // The casts make the stream print numbers; a std::uint8_t would come out as a character.
    EXPECT_EQ(after, c.after) << (c.which == kForeground ? "foreground " : "background ")
                              << static_cast<int>(c.colour) << " on " << static_cast<int>(c.before);
  }
}

TEST(TextAttribute, SgrSequenceFollowsThePcPalette) {
  // The PC counts blue as 1 and red as 4, SGR the other way round, so 0x01 gives 34 and 0x04 gives
  // 31. Bit 3 moves the foreground from the 30s to the 90s. The leading 0 resets first, so blink
  // from an earlier attribute cannot linger.
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0x07, "\x1b[0;37;40m"}, {0x00, "\x1b[0;30;40m"}, {0x01, "\x1b[0;34;40m"},
      {0x02, "\x1b[0;32;40m"}, {0x03, "\x1b[0;36;40m"}, {0x04, "\x1b[0;31;40m"},
      {0x05, "\x1b[0;35;40m"}, {0x06, "\x1b[0;33;40m"}, {0x08, "\x1b[0;90;40m"},
      {0x09, "\x1b[0;94;40m"}, {0x0C, "\x1b[0;91;40m"}, {0x0E, "\x1b[0;93;40m"},
      {0x2F, "\x1b[0;97;42m"}, {0x70, "\x1b[0;30;47m"}, {0x1B, "\x1b[0;96;44m"},
      {0x4F, "\x1b[0;97;41m"}, {0x60, "\x1b[0;30;43m"}, {0xCF, "\x1b[0;97;41;5m"},
  };
  for (const auto& [attribute, expected] : cases) {
    EXPECT_EQ(dos::SgrSequence(attribute), expected) << "attribute " << static_cast<int>(attribute);
  }
}

}  // namespace
