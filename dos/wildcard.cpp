// Wild-card matching with one star remembered: linear in practice.
#include "dos/wildcard.h"

#include "dos/paths.h"

namespace dos {

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || UpperCase(pattern[p]) == UpperCase(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool PassesMask(std::uint8_t attributes, std::uint8_t mask) { return (attributes & ~(mask | 0x01 | 0x20)) == 0; }

}  // namespace dos
