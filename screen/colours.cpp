// The colours the console starts in.
#include "screen/colours.h"

#include <cstdint>

namespace {

constexpr std::uint8_t kStartForeground = 2;
constexpr std::uint8_t kStartBackground = 0;

}  // namespace

platform::Status SetStartColours() {
  platform::Status shown = platform::SetForeground(kStartForeground);
  // A failed foreground call returns here, so its own error reaches the caller and the background
  // is not attempted.
  if (!shown.ok()) return shown;
  return platform::SetBackground(kStartBackground);
}
