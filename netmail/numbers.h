// Message numbers of a netmail directory, and node addresses from text.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

// The highest number seen in this run; starts at 1 and only grows.
extern std::uint16_t highestMessageNumber;

// One more than the highest number any "*.MSG" entry of directory carries.
std::uint16_t NextMessageNumber(const Text& directory);

// zone:net/node.point; the zone is left alone when the text has none.
void ParseNodeAddress(const Text& text, NodeAddress& address);
