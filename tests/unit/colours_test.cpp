#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "run/console.h"
#include "run/exit_status.h"
#include "screen/colours.h"

namespace {

struct Slots {
  std::uint8_t values[4][2];
};

const Slots kColour = {{{2, 0}, {11, 0}, {0, 7}, {15, 4}}};

void ExpectScheme(const ColourScheme& scheme, const Slots& expected) {
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(scheme.slots[slot].foreground, expected.values[slot][0]) << "slot " << slot;
    EXPECT_EQ(scheme.slots[slot].background, expected.values[slot][1]) << "slot " << slot;
  }
}

TEST(ChooseColourScheme, LoadsTheColourTableAndLeavesGreenOnBlack) {
  ShowForeground(15 + 128);
  ShowBackground(4);
  ColourScheme scheme = ChooseColourScheme();
  EXPECT_TRUE(SetColour(scheme, 0, false).ok());
  ExpectScheme(scheme, kColour);
  EXPECT_EQ(platform::TextAttribute(), 0x02);  // green on black, no blink
}

struct SetColourCase {
  std::int8_t slot;
  bool blink;
  std::uint8_t attribute;  // blink bit 7, background bits 4 to 6, foreground 0 to 3
};

TEST(SetColour, AppliesForegroundBlinkAndBackground) {
  const std::vector<SetColourCase> cases = {
      {0, false, 0x02}, {1, false, 0x0B}, {2, false, 0x70},
      {3, false, 0x4F}, {3, true, 0xCF},  // foreground 143: blinking white on red
      {2, true, 0xF0},  {0, true, 0x82},
  };
  ColourScheme scheme = ChooseColourScheme();
  for (const SetColourCase& c : cases) {
    ShowForeground(7);
    ShowBackground(0);
    EXPECT_TRUE(SetColour(scheme, c.slot, c.blink).ok());
    EXPECT_EQ(platform::TextAttribute(), c.attribute) << "slot " << int(c.slot) << " blink " << c.blink;
  }
}

TEST(SetColour, WithoutBlinkClearsAnEarlierBlink) {
  ColourScheme scheme = ChooseColourScheme();
  EXPECT_TRUE(SetColour(scheme, 3, true).ok());
  EXPECT_TRUE(SetColour(scheme, 0, false).ok());
  EXPECT_EQ(platform::TextAttribute(), 0x02);
}

}  // namespace
