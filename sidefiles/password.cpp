// The optional password file for file requests.
#include "sidefiles/password.h"

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "toolkit/strings.h"

namespace {

// DOS's own text buffer; the file holds a few short lines.
constexpr std::size_t kReadBuffer = 128;
constexpr std::size_t kLineCapacity = 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The address must stand at the start and end there: 2:241/10.0 is not the
// tail of 12:241/10.0, and 2:241/10.1 is not the start of 2:241/10.10.
bool IsPasswordLine(std::string_view line, std::string_view addressText) {
  if (!line.starts_with(addressText)) return false;
  return line.size() == addressText.size() || !IsDigit(line[addressText.size()]);
}

}  // namespace

void ReadPassword(Text& passwordText, const PathText& passwordPath,
                  const PathText& systemDir, const PathText& addressText) {
  Text path = passwordPath;
  if (path.Empty()) path = systemDir + "xferwat.pwd";
  platform::TextReader reader;
  if (platform::OpenTextRead(path.View(), reader, kReadBuffer) != 0) {
    platform::ConsoleLine("PWD-file not found");
    return;
  }
  // The body runs once also for an empty file, which gives one empty line.
  int error = 0;
  do {
    std::string line;
    platform::IoCheck(platform::ReadTextLine(reader, kLineCapacity, line));
    if (IsPasswordLine(line, addressText.View())) {
      passwordText = StripChar(Text(std::string_view(line).substr(addressText.length)), ' ', 'A');
    }
  } while (!platform::TextEnded(reader, error) && error == 0);
  platform::IoCheck(error);
  platform::IoCheck(platform::CloseText(reader));
}
