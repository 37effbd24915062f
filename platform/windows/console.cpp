// The console on Windows: code page 437 text shown as the characters it
// draws on a real console (WriteConsoleW), the raw bytes when standard
// output is redirected; the PC text attribute through the console's own.
#include <string>
#include <string_view>

#include "dos/codepage.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

namespace {

HANDLE output = INVALID_HANDLE_VALUE;
bool realConsole = false;
bool colours = false;
WORD startAttributes = 7;

Status Fail(DWORD error) {
  return error == ERROR_SUCCESS ? Status::Error(kDiskWriteFailure) : windows::DosErrorFromWindows(error, true);
}

// Writes all bytes, or returns the failure.
Status WriteBytesOut(std::string_view bytes) {
  while (!bytes.empty()) {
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
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
      return Fail(GetLastError());
    }
    if (written == 0) return Fail(ERROR_SUCCESS);
    text.remove_prefix(written);
  }
  return Status::Ok();
}

}  // namespace

namespace windows {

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

// The console draws every character of code page 437; a line ends as on DOS.
Host::ConsoleKind NativeHost::Console() { return {colours, realConsole, "\r\n"}; }

// Code page 437 text: the characters it draws on a console, else the bytes
// as the C locale of the POSIX build gives them.
Status NativeHost::ConsoleWrite(std::string_view text, std::string_view lineEnd) {
  if (realConsole) return WriteWideOut(windows::Wide(dos::ConsoleBytes(text, true) + std::string(lineEnd)));
  std::string bytes = dos::ConsoleBytes(text, false);
  bytes += lineEnd;
  return WriteBytesOut(bytes);
}

// The console's attribute word has the PC layout; blink has no place in it.
Status NativeHost::ShowAttribute(std::uint8_t attribute) {
  if (!SetConsoleTextAttribute(output, static_cast<WORD>(attribute & 0x7F))) return Fail(GetLastError());
  return Status::Ok();
}

Status NativeHost::ClearScreen(std::uint8_t attribute) {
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

void NativeHost::ResetConsole() { SetConsoleTextAttribute(output, startAttributes); }

}  // namespace platform
