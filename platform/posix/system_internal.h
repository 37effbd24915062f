// What the Linux start-up, country and console files share, and the pure
// rules behind them that the tests check directly. Only platform/ and its
// tests include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// How start-up found the console: whether its character set is UTF-8, and
// whether colours and clearing are written (a terminal, a usable TERM, no
// NO_COLOR). Before start-up both are false.
struct ConsoleMode {
  bool utf8 = false;
  bool colours = false;
};
void SetConsoleMode(ConsoleMode mode);

// Whether the time locale that the environment names could be set; the
// country service has failed when not. True before start-up (the C locale).
void SetTimeLocaleKnown(bool known);

// Writes what the console still owes before the process ends: the reset of
// the colours when any were written. Never reports a failure.
void FinishConsole();

// The text attribute after setting a foreground: below 16 it takes bits 0
// to 3 and clears blink (bit 7); from 16 on its low four bits and blink.
// The background bits 4 to 6 stay.
std::uint8_t WithForeground(std::uint8_t attribute, std::uint8_t colour);

// The text attribute after setting a background: bits 0 to 2 of colour go
// to bits 4 to 6; the foreground and blink stay.
std::uint8_t WithBackground(std::uint8_t attribute, std::uint8_t colour);

// The ANSI SGR sequence that shows an attribute: reset, the foreground
// (30-37, bright 90-97), the background (40-47), and 5 for blink.
std::string SgrSequence(std::uint8_t attribute);

// Forgets the last failure and lets ReportFailure write again, as in a
// fresh process; for tests that fork.
void ForgetReportedFailure();

}  // namespace platform::detail
