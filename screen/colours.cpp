// The colour scheme: the colour table, the one these hosts' consoles take.
#include "screen/colours.h"

#include "toolkit/console.h"

namespace {

constexpr std::uint8_t kBlink = 128;

constexpr ColourScheme kColourTable{{{2, 0}, {11, 0}, {0, 7}, {15, 4}}};

}  // namespace

ColourScheme ChooseColourScheme() {
  SetColour(kColourTable, 0, false);
  return kColourTable;
}

void SetColour(const ColourScheme& scheme, std::int8_t slot, bool blink) {
  const ColourSlot& colours = scheme.slots[slot];
  ShowForeground(static_cast<std::uint8_t>(colours.foreground + (blink ? kBlink : 0)));
  ShowBackground(colours.background);
}
