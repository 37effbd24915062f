// The console colour scheme, chosen by the display adapter at start-up.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// A foreground (0 to 15) and a background (0 to 7) of the PC palette.
struct ColourSlot {
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
};

struct ColourScheme {
  ColourSlot slots[4];
};

// Returns the colour table, whose slot 0 without blinking is green on black.
// A monochrome adapter, the one case for another table, is never what a
// Linux or Windows console is.
ColourScheme ChooseColourScheme();

// Applies a slot of scheme: its foreground, plus 128 for blink, then its
// background. slot must be 0 to 3; it is not checked. Returns the failure of
// the console, which then takes nothing more.
platform::Status SetColour(const ColourScheme& scheme, std::int8_t slot, bool blink);
