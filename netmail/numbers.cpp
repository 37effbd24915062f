// Message numbers of a netmail directory.
#include "netmail/numbers.h"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.h"
#include "toolkit/strings.h"

namespace {

// The number a name that "*.MSG" matched carries when it is decimal digits
// and ".MSG", as the mailer writes its messages; 0 for any other name, which
// is another program's file and holds no number.
std::uint16_t MessageNumberOf(std::string_view name) {
  constexpr std::string_view kExtension = ".MSG";
  if (name.size() <= kExtension.size()) return 0;
  std::string_view digits = name.substr(0, name.size() - kExtension.size());
  std::uint16_t number = 0;
  // Only digits: no sign, no blank, no "$", and nothing past 65535.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size() ? number : 0;
}

}  // namespace

std::uint32_t NextMessageNumber(const Text& directory, std::uint16_t& highest) {
  // Every kind of entry counts: a subdirectory or a hidden file named like a
  // message still holds its number for whoever made it.
  Text pattern = JoinDosPath(directory, "*.MSG");
  platform::VisitNames(pattern.View(), [&](const std::string& name) {
    std::uint16_t number = MessageNumberOf(name);
    if (number > highest) highest = number;
  });
  return std::uint32_t{highest} + 1;
}
