// The console on Linux: standard output, code page 437 text, the PC text
// attribute shown through ANSI sequences.
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <utility>

#include "dos/attribute.h"
#include "dos/codepage.h"
#include "platform/posix/host.h"
#include "platform/platform.h"
#include "platform/posix/system_internal.h"

namespace platform {

namespace {

detail::ConsoleMode mode;
// Code page 437's upper half in the terminal's character set; none when the
// set is not one the program knows.
const dos::CharsetTable* terminalTable = nullptr;
std::uint8_t attribute = 7;
bool coloursWritten = false;
bool consoleFailed = false;

// Writes all bytes, or records the failure and returns its DOS number. A
// console that failed once takes nothing more, so that the caller's
// "Runtime error" line cannot fail again.
Status WriteOut(std::string_view bytes) {
  if (ConsoleMuted()) return Status::Ok();
  while (!bytes.empty() && !consoleFailed) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      consoleFailed = true;
      // An I/O error while writing is a write fault, as it is for files.
      Status error = DosErrorOfWrite(written == 0 ? 0 : errno);
      return Failed(error, "writing to standard output", "", "");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status::Ok();
}

Status ShowAttribute(std::uint8_t next) {
  if (next == attribute) return Status::Ok();
  attribute = next;
  if (!mode.colours) return Status::Ok();
  coloursWritten = true;
  return WriteOut(dos::SgrSequence(attribute));
}

// The bytes that the console's character set shows for code page 437 text.
std::string ShownBytes(std::string_view text) {
  if (mode.terminalCharset.empty()) return dos::ConsoleBytes(text, mode.utf8);
  return dos::ConsoleBytesIn(text, terminalTable);
}

}  // namespace

namespace detail {

void SetConsoleMode(ConsoleMode newMode) {
  mode = std::move(newMode);
  terminalTable = mode.terminalCharset.empty() ? nullptr : dos::CarriedCharset(mode.terminalCharset);
}

void FinishConsole() {
  // The shell gets its own colours back; a failure now has no one to tell.
  if (coloursWritten && !consoleFailed) {
    consoleFailed = true;
    static constexpr std::string_view kReset = "\x1b[0m";
    (void)!write(STDOUT_FILENO, kReset.data(), kReset.size());
  }
}

}  // namespace detail

Status ConsoleWrite(std::string_view text) { return WriteOut(ShownBytes(text)); }

// A UTF-8 terminal draws every character of code page 437.
bool ConsoleDrawsBlocks() { return mode.terminal && mode.utf8; }

Status ConsoleLineEnd() { return WriteOut("\n"); }

Status ConsoleLineFeedReturn() { return WriteOut("\n\r"); }

Status ConsoleLine(std::string_view text) {
  std::string bytes = ShownBytes(text);
  bytes += '\n';
  return WriteOut(bytes);
}

Status SetForeground(std::uint8_t colour) { return ShowAttribute(dos::WithForeground(attribute, colour)); }

Status SetBackground(std::uint8_t colour) { return ShowAttribute(dos::WithBackground(attribute, colour)); }

std::uint8_t TextAttribute() { return attribute; }

Status ClearScreen() { return mode.colours ? WriteOut("\x1b[2J\x1b[H") : Status::Ok(); }

}  // namespace platform
