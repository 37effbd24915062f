// The DOS wild cards and the attribute mask of a directory search.
#pragma once

#include <cstdint>
#include <string_view>

namespace dos {

// * matches any run of characters, none included; ? exactly one; every
// other character itself, A to Z in either case.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

// DOS lists an entry when it has no attribute outside the mask; read-only
// (0x01) and archive (0x20) never keep an entry out.
bool PassesMask(std::uint8_t attributes, std::uint8_t mask);

}  // namespace dos
