// Message numbers of a netmail directory.
#include "netmail/numbers.h"

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "toolkit/strings.h"

std::uint32_t NextMessageNumber(const Text& directory, std::uint16_t& highest) {
  // Every kind of entry counts: a subdirectory or a hidden file named like a
  // message still holds its number for whoever made it.
  Text pattern = JoinDosPath(directory, "*.MSG");
  for (const std::string& name : platform::ListNames(pattern.View())) {
    std::string_view beforeDot = std::string_view(name).substr(0, name.find('.'));
    auto number = static_cast<std::uint16_t>(TextToInt(Text(beforeDot)));
    if (number > highest) highest = number;
  }
  return std::uint32_t{highest} + 1;
}
