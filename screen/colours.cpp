// The colour scheme: the colour table, the one these hosts' consoles take.
#include "screen/colours.h"

#include "platform/platform.h"

namespace {

constexpr std::uint8_t kBlink = 128;

constexpr ColourScheme kColourTable{{{2, 0}, {11, 0}, {0, 7}, {15, 4}}};

}  // namespace

ColourScheme ChooseColourScheme() { return kColourTable; }

platform::Status SetColour(const ColourScheme& scheme, std::int8_t slot, bool blink) {
  const ColourSlot& colours = scheme.slots[slot];
  platform::Status shown = platform::SetForeground(static_cast<std::uint8_t>(colours.foreground + (blink ? kBlink : 0)));
  if (!shown.ok()) return shown;
  return platform::SetBackground(colours.background);
}
