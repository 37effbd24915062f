// The console on Linux: standard output, code page 437 text, the PC text
// attribute shown through ANSI sequences.
#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>
#include <utility>

#include "dos/attribute.h"
#include "dos/codepage.h"
#include "platform/posix/charset_tables.h"
#include "platform/posix/host.h"
#include "platform/platform.h"
#include "platform/posix/system_internal.h"

namespace platform {

namespace {

// The ANSI colour numbers (less 30) of the PC palette's eight base colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

detail::ConsoleMode mode;
// Code page 437's upper half in the terminal's character set; none when the
// set is not one the program knows.
const detail::CharsetTable* terminalTable = nullptr;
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
  return WriteOut(detail::SgrSequence(attribute));
}

// A character set's name as the C library matches it: capitals, without
// dashes and underscores ("iso8859-1" is ISO-8859-1).
std::string CharsetKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return key;
}

const detail::CharsetTable* TableOf(std::string_view charset) {
  std::string key = CharsetKey(charset);
  for (const detail::CharsetTable& table : detail::kCharsetTables) {
    if (CharsetKey(table.name) == key) return &table;
  }
  return nullptr;
}

// One character of code page 437's upper half in the terminal's character
// set; false when the set has none for it, or is unknown.
bool EncodeForTerminal(char16_t character, std::string& out) {
  if (terminalTable == nullptr) return false;
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (dos::DrawnCharacter(static_cast<unsigned char>(byte)) != character) continue;
    const char* glyph = terminalTable->glyphs[byte - 0x80];
    if (*glyph == '\0') return false;
    out += glyph;
    return true;
  }
  return false;
}

// The bytes that the console's character set shows for code page 437 text.
std::string ShownBytes(std::string_view text) {
  if (mode.terminalCharset.empty()) return dos::ConsoleBytes(text, mode.utf8);
  return dos::ConsoleBytesIn(text, EncodeForTerminal);
}

}  // namespace

namespace detail {

void SetConsoleMode(ConsoleMode newMode) {
  mode = std::move(newMode);
  terminalTable = mode.terminalCharset.empty() ? nullptr : TableOf(mode.terminalCharset);
}

void FinishConsole() {
  // The shell gets its own colours back; a failure now has no one to tell.
  if (coloursWritten && !consoleFailed) {
    consoleFailed = true;
    static constexpr std::string_view kReset = "\x1b[0m";
    (void)!write(STDOUT_FILENO, kReset.data(), kReset.size());
  }
}

std::string SgrSequence(std::uint8_t attribute) {
  int foreground = kAnsiColour[attribute & 0x07] + ((attribute & 0x08) != 0 ? 90 : 30);
  int background = kAnsiColour[(attribute >> 4) & 0x07] + 40;
  std::string sequence = "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background);
  if ((attribute & 0x80) != 0) sequence += ";5";
  return sequence + "m";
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
