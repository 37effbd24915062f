/*
 * Starts from blinking white on background 4 and expects SetStartColours to replace foreground,
 * background and blink alike.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "run/console.h"
#include "screen/colours.h"

namespace {

TEST(SetStartColours, LeavesGreenOnBlackWithoutBlink) {
  ShowForeground(15 + 128);
  ShowBackground(4);
  EXPECT_TRUE(SetStartColours().ok());
  EXPECT_EQ(platform::TextAttribute(), 0x02);  // green on black, no blink
}

}  // namespace
