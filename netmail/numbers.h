// Message numbers of a netmail directory.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"

// The highest number a message can carry; past it a directory is full.
inline constexpr std::uint32_t kHighestMessageNumber = 65535;

// One more than the highest number any "*.MSG" entry of directory carries:
// 2 to 65535, or 65536 when 65535 is taken and no number is left. Entries of
// every kind count. Only a name of decimal digits before ".MSG" whose value
// is 1 to 65535 carries a number ("0017.MSG" 17); any other ("-1.MSG",
// "$FFFF.MSG", " 5.MSG", "70000.MSG", "1.2.MSG") counts as 0, neither
// blocking nor shifting the numbers. highest is the highest number seen so
// far in the run, 1 at its start; the call raises it, never lowers it, so a
// later call in the same run never returns less. A missing directory counts
// as an empty one.
std::uint32_t NextMessageNumber(const Text& directory, std::uint16_t& highest);
