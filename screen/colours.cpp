// The colour scheme: two built-in tables, chosen by the display adapter.
#include "screen/colours.h"

#include "platform/platform.h"
#include "toolkit/console.h"

namespace {

// A Hercules adapter shows no colours; its table keeps the slots readable.
constexpr int kHerculesDriver = 7;
constexpr std::uint8_t kBlink = 128;

constexpr ColourScheme kColourTable{{{2, 0}, {11, 0}, {0, 7}, {15, 4}}};
constexpr ColourScheme kMonochromeTable{{{2, 0}, {10, 0}, {0, 7}, {9, 0}}};

}  // namespace

ColourScheme SchemeForDriver(int driver) {
  return driver == kHerculesDriver ? kMonochromeTable : kColourTable;
}

ColourScheme ChooseColourScheme() {
  ColourScheme scheme = SchemeForDriver(platform::DetectGraphicsDriver());
  SetColour(scheme, 0, false);
  return scheme;
}

void SetColour(const ColourScheme& scheme, std::int8_t slot, bool blink) {
  const ColourSlot& colours = scheme.slots[slot];
  SetForeground(static_cast<std::uint8_t>(colours.foreground + (blink ? kBlink : 0)));
  SetBackground(colours.background);
}
