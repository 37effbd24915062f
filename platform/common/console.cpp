// The console's rules, the same on every host: the text attribute and what
// was shown of it, the line ends, a console that takes nothing more once a
// write failed, and the colours given back at the end.
// How text, colours and the clearing reach the screen is the host's
// (ConsoleWrite, ShowAttribute, ClearScreen, ResetConsole).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/attribute.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::uint8_t attribute = 7;
bool coloursShown = false;
// A console that failed once takes nothing more, so that the caller's
// "Runtime error" line cannot fail again.
bool consoleFailed = false;

Status Written(const Status& written) {
  if (written.ok()) return written;
  consoleFailed = true;
  return Failed(written, "writing to standard output", "", "");
}

Status Write(std::string_view text, std::string_view lineEnd) {
  if (consoleFailed) return Status::Ok();
  return Written(TheHost().ConsoleWrite(text, lineEnd));
}

Status Show(std::uint8_t next) {
  if (next == attribute) return Status::Ok();
  attribute = next;
  if (!TheHost().Console().colours || consoleFailed) return Status::Ok();
  coloursShown = true;
  return Written(TheHost().ShowAttribute(attribute));
}

}  // namespace

Status ConsoleWrite(std::string_view text) { return Write(text, {}); }

bool ConsoleDrawsBlocks() { return TheHost().Console().drawsBlocks; }

Status ConsoleLineEnd() { return Write({}, TheHost().Console().lineEnd); }

Status ConsoleLineFeedReturn() { return Write({}, "\n\r"); }

Status ConsoleLine(std::string_view text) { return Write(text, TheHost().Console().lineEnd); }

Status ConsolePairLine(std::string_view text) {
  std::string ends("\n\r");
  ends += TheHost().Console().lineEnd;
  return Write(text, ends);
}

Status SetForeground(std::uint8_t colour) { return Show(dos::WithForeground(attribute, colour)); }

Status SetBackground(std::uint8_t colour) { return Show(dos::WithBackground(attribute, colour)); }

std::uint8_t TextAttribute() { return attribute; }

Status ClearScreen() {
  if (!TheHost().Console().colours || consoleFailed) return Status::Ok();
  return Written(TheHost().ClearScreen(attribute));
}

// The shell gets its own colours back; a failure now has no one to tell.
void ExitProcess(int exitCode) {
  if (coloursShown && !consoleFailed) {
    consoleFailed = true;
    TheHost().ResetConsole();
  }
  std::exit(exitCode & 0xFF);
}

}  // namespace platform
