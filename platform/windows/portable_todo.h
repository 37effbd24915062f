// Host-independent DOS rules that the Windows backend needs and that no
// shared file offers yet; they join the portable layer later.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::portable {

// * matches any run of characters, none included; ? exactly one; A to Z
// match without regard to case.
bool MatchesPattern(std::string_view name, std::string_view pattern);

bool EqualIgnoringCase(std::string_view a, std::string_view b);

char FoldCase(char c);

// The components of a DOS path after its drive and leading separators, runs
// of separators as one. On a drive "." is passed over and ".." goes up one
// component, never above the drive's root; without a drive both are kept.
std::vector<std::string_view> PathComponents(std::string_view path, bool onDrive);

bool HasDrive(std::string_view dosPath);
bool IsSeparator(char c);

}  // namespace platform::portable
