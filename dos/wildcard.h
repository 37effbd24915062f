// The DOS wild cards of a directory search.
#pragma once

#include <string_view>

namespace dos {

// * matches any run of characters, none included; ? exactly one; every
// other character itself, A to Z in either case.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace dos
