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

// The bytes that show code page 437 text: under UTF-8 each byte from 0x80 to
// 0xFF and each control byte (0x00 to 0x1F, 0x7F) becomes the UTF-8 form of
// the character it draws; without UTF-8 a control byte becomes "?". Printable
// ASCII, and the upper half without UTF-8, goes out as it is. Text from the
// mailer's files thus never moves the cursor or talks to the terminal.
std::string ConsoleBytes(std::string_view text, bool utf8);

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

// The date-format code of a strftime date format (the locale's D_FMT): 0
// when the month comes first, 1 the day, 2 the year; 0 when it names none.
int DateFormatCode(std::string_view dateFormat);

// The time separator of a strftime time format (the locale's T_FMT): the
// character after the hour; ':' for %T, %R and %r, and whenever that
// character is missing or not printable ASCII (the console and the files
// are code page 437).
char TimeSeparator(std::string_view timeFormat);

// Forgets the last failure and lets ReportFailure write again, as in a
// fresh process; for tests that fork.
void ForgetReportedFailure();

}  // namespace platform::detail
