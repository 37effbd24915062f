// Types that every subsystem of a run shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "toolkit/bounded_text.h"

// A FidoNet address; all four numbers are unsigned 16-bit.
struct NodeAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

// Writes one entry of the activity log: a prefix character and its text.
using LogEntryWriter = std::function<void(char prefix, std::string_view text)>;
