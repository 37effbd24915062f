// The console on Windows: code page 437 text shown as the characters it
// draws on a real console (WriteConsoleW), the raw bytes when standard
// output is redirected; the PC text attribute through the console's own.
#include <string>
#include <string_view>

#include "dos/attribute.h"
#include "dos/codepage.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

namespace {

HANDLE output = INVALID_HANDLE_VALUE;
bool realConsole = false;
bool colours = false;
WORD startAttributes = 7;
std::uint8_t attribute = 7;
bool coloursWritten = false;
bool consoleFailed = false;

Status Fail(DWORD error) {
  consoleFailed = true;
  Status dos = error == ERROR_SUCCESS ? Status::Error(kDiskWriteFailure) : windows::DosErrorFromWindows(error, true);
  return Failed(dos, "writing to standard output", "", "");
}

// Writes all bytes, or records the failure and returns its DOS number. A
// console that failed once takes nothing more, so that the caller's
// "Runtime error" line cannot fail again.
Status WriteBytesOut(std::string_view bytes) {
  if (ConsoleMuted()) return Status::Ok();
  while (!bytes.empty() && !consoleFailed) {
    DWORD written = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return Fail(GetLastError());
    }
    if (written == 0) return Fail(ERROR_SUCCESS);
    bytes.remove_prefix(written);
  }
  return Status::Ok();
}

Status WriteWideOut(std::wstring_view text) {
  if (ConsoleMuted()) return Status::Ok();
  while (!text.empty() && !consoleFailed) {
    DWORD written = 0;
    if (!WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      return Fail(GetLastError());
    }
    if (written == 0) return Fail(ERROR_SUCCESS);
    text.remove_prefix(written);
  }
  return Status::Ok();
}

// Code page 437 text: the characters it draws on a console, else the bytes
// as the C locale of the POSIX build gives them.
Status WriteText(std::string_view text, std::string_view lineEnd) {
  if (realConsole) return WriteWideOut(windows::Wide(dos::ConsoleBytes(text, true) + std::string(lineEnd)));
  std::string bytes = dos::ConsoleBytes(text, false);
  bytes += lineEnd;
  return WriteBytesOut(bytes);
}

Status ShowAttribute(std::uint8_t next) {
  if (next == attribute) return Status::Ok();
  attribute = next;
  if (!colours || consoleFailed || ConsoleMuted()) return Status::Ok();
  coloursWritten = true;
  // The console's attribute word has the PC layout; blink has no place in it.
  if (!SetConsoleTextAttribute(output, static_cast<WORD>(attribute & 0x7F))) return Fail(GetLastError());
  return Status::Ok();
}

}  // namespace

namespace windows {

bool OutputIsConsole() { return realConsole; }

void StartConsole() {
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD consoleMode = 0;
  realConsole = output != INVALID_HANDLE_VALUE && output != nullptr && GetConsoleMode(output, &consoleMode);
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (realConsole && GetConsoleScreenBufferInfo(output, &screen)) startAttributes = screen.wAttributes;
  std::string noColour;
  colours = realConsole && (!GetEnvironment("NO_COLOR", noColour) || noColour.empty());
}

}  // namespace windows

namespace detail {

void FinishConsole() {
  // The console gets its own colours back; a failure now has no one to tell.
  if (coloursWritten && !consoleFailed) {
    consoleFailed = true;
    SetConsoleTextAttribute(output, startAttributes);
  }
}

}  // namespace detail

Status ConsoleWrite(std::string_view text) { return WriteText(text, {}); }

// The console draws every character of code page 437.
bool ConsoleDrawsBlocks() { return realConsole; }

// The Windows line end.
Status ConsoleLineEnd() { return WriteText({}, "\r\n"); }

Status ConsoleLineFeedReturn() { return WriteText({}, "\n\r"); }

Status ConsoleLine(std::string_view text) { return WriteText(text, "\r\n"); }

Status SetForeground(std::uint8_t colour) { return ShowAttribute(dos::WithForeground(attribute, colour)); }

Status SetBackground(std::uint8_t colour) { return ShowAttribute(dos::WithBackground(attribute, colour)); }

std::uint8_t TextAttribute() { return attribute; }

Status ClearScreen() {
  if (!colours || consoleFailed) return Status::Ok();
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!GetConsoleScreenBufferInfo(output, &screen)) return Fail(GetLastError());
  DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  COORD home = {0, 0};
  DWORD done = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, home, &done);
  FillConsoleOutputAttribute(output, static_cast<WORD>(attribute & 0x7F), cells, home, &done);
  SetConsoleCursorPosition(output, home);
  return Status::Ok();
}

}  // namespace platform
