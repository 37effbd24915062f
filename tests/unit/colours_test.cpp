#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "toolkit/console.h"
#include "toolkit/exit_status.h"
#include "screen/colours.h"

namespace {

struct Slots {
  std::uint8_t values[4][2];
};

const Slots kColour = {{{2, 0}, {11, 0}, {0, 7}, {15, 4}}};
const Slots kMonochrome = {{{2, 0}, {10, 0}, {0, 7}, {9, 0}}};

void ExpectScheme(const ColourScheme& scheme, const Slots& expected, int driver) {
  for (int slot = 0; slot < 4; ++slot) {
    EXPECT_EQ(scheme.slots[slot].foreground, expected.values[slot][0])
        << "driver " << driver << " slot " << slot;
    EXPECT_EQ(scheme.slots[slot].background, expected.values[slot][1])
        << "driver " << driver << " slot " << slot;
  }
}

TEST(SchemeForDriver, HerculesGetsTheMonochromeTable) {
  ExpectScheme(SchemeForDriver(7), kMonochrome, 7);
}

TEST(SchemeForDriver, EveryOtherDriverGetsTheColourTable) {
  for (int driver : {-2, -1, 0, 1, 2, 3, 6, 8, 9, 10, 255}) {
    ExpectScheme(SchemeForDriver(driver), kColour, driver);
  }
}

TEST(ChooseColourScheme, LoadsTheAdaptersTableAndLeavesGreenOnBlack) {
  SetForeground(15 + 128);
  SetBackground(4);
  ColourScheme scheme = ChooseColourScheme();
  int driver = platform::DetectGraphicsDriver();
  ExpectScheme(scheme, driver == 7 ? kMonochrome : kColour, driver);
  EXPECT_EQ(platform::TextAttribute(), 0x02);  // green on black, no blink
}

struct SetColourCase {
  int driver;
  std::int8_t slot;
  bool blink;
  std::uint8_t attribute;  // blink bit 7, background bits 4 to 6, foreground 0 to 3
};

TEST(SetColour, AppliesForegroundBlinkAndBackground) {
  const std::vector<SetColourCase> cases = {
      {-2, 0, false, 0x02}, {-2, 1, false, 0x0B}, {-2, 2, false, 0x70},
      {-2, 3, false, 0x4F}, {-2, 3, true, 0xCF},  // foreground 143: blinking white on red
      {-2, 2, true, 0xF0},  {-2, 0, true, 0x82},
      {7, 1, false, 0x0A},  {7, 3, false, 0x09},  {7, 3, true, 0x89}, {7, 2, false, 0x70},
  };
  for (const SetColourCase& c : cases) {
    ColourScheme scheme = SchemeForDriver(c.driver);
    SetForeground(7);
    SetBackground(0);
    SetColour(scheme, c.slot, c.blink);
    EXPECT_EQ(platform::TextAttribute(), c.attribute)
        << "driver " << c.driver << " slot " << int(c.slot) << " blink " << c.blink;
  }
}

TEST(SetColour, WithoutBlinkClearsAnEarlierBlink) {
  ColourScheme scheme = SchemeForDriver(-2);
  SetColour(scheme, 3, true);
  SetColour(scheme, 0, false);
  EXPECT_EQ(platform::TextAttribute(), 0x02);
}

}  // namespace
