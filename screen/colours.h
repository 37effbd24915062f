// The console colour scheme, chosen by the display adapter at start-up.
#pragma once

#include <cstdint>

struct ColourSlot {
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
};

struct ColourScheme {
  ColourSlot slots[4];
};

extern ColourScheme colourScheme;

// Fills colourScheme from the monochrome table for a Hercules adapter
// (driver 7), else from the colour table, and applies slot 0.
void ChooseColourScheme();

// Fills a scheme for a given driver number.
ColourScheme SchemeForDriver(int driver);

// Applies a slot (0 to 3): its foreground, plus 128 for blink, then its background.
void SetColour(std::int8_t slot, bool blink);
