// Wild-card matching with one star remembered: linear in practice.
#include "dos/wildcard.h"

#include "dos/paths.h"

namespace dos {

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  // A star and a plain end ("*", "*.MSG"), as every listing of the program
  // asks: the end of the name alone decides.
  bool plainEnd = pattern.starts_with('*');
  for (std::size_t i = 1; plainEnd && i < pattern.size(); ++i) plainEnd = pattern[i] != '*' && pattern[i] != '?';
  if (plainEnd) {
    std::string_view end = pattern.substr(1);
    return name.size() >= end.size() && EqualIgnoringCase(name.substr(name.size() - end.size()), end);
  }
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
