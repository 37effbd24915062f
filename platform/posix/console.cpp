// The console on Linux: standard output, code page 437 text in the
// terminal's character set, the PC text attribute shown through ANSI
// sequences.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "dos/attribute.h"
#include "dos/codepage.h"
#include "platform/platform.h"
#include "platform/posix/host.h"
#include "platform/posix/system_internal.h"

namespace platform {

namespace {

detail::ConsoleMode mode;
// Code page 437's upper half in the terminal's character set; none when the
// set is not one the program knows.
const dos::CharsetTable* terminalTable = nullptr;

// Writes all bytes, or returns the failure: an I/O error while writing is a
// write fault, as it is for files.
Status WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return DosErrorOfWrite(written == 0 ? 0 : errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status::Ok();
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

}  // namespace detail

// A UTF-8 terminal draws every character of code page 437.
Host::ConsoleKind NativeHost::Console() { return {mode.colours, mode.terminal && mode.utf8, "\n"}; }

Status NativeHost::ConsoleWrite(std::string_view text, std::string_view lineEnd) {
  std::string bytes = ShownBytes(text);
  bytes += lineEnd;
  return WriteOut(bytes);
}

Status NativeHost::ShowAttribute(std::uint8_t attribute) { return WriteOut(dos::SgrSequence(attribute)); }

Status NativeHost::ClearScreen(std::uint8_t) { return WriteOut("\x1b[2J\x1b[H"); }

void NativeHost::ResetConsole() {
  static constexpr std::string_view kReset = "\x1b[0m";
  (void)!write(STDOUT_FILENO, kReset.data(), kReset.size());
}

}  // namespace platform
