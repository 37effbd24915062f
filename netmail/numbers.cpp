// Message numbers of a netmail directory, and node addresses from text.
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

namespace {

bool Holds(const Text& text, const Text& s) { return NthOccurrence(text, s, 1) != 0; }

}  // namespace

void ParseNodeAddress(const Text& text, NodeAddress& address) {
  Text rest = text;
  // Without a zone the previous one stays: the writer keeps it for the run.
  if (Holds(rest, ":")) {
    address.zone = static_cast<std::uint16_t>(TextToInt(NthField(rest, ":", 1)));
    rest = NthField(rest, ":", 2);
  }
  address.net = static_cast<std::uint16_t>(TextToInt(NthField(rest, "/", 1)));
  rest = NthField(rest, "/", 2);
  if (Holds(rest, ".")) {
    address.node = static_cast<std::uint16_t>(TextToInt(NthField(rest, ".", 1)));
    address.point = static_cast<std::uint16_t>(TextToInt(NthField(rest, ".", 2)));
  } else {
    address.node = static_cast<std::uint16_t>(TextToInt(rest));
    address.point = 0;
  }
}
