// STUB: to be replaced by the colour scheme's implementation.
#include "screen/colours.h"
ColourScheme colourScheme;
void ChooseColourScheme() {}
ColourScheme SchemeForDriver(int) { return ColourScheme{}; }
void SetColour(std::int8_t, bool) {}
