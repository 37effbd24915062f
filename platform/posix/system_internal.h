// What the Linux start-up, country and console files share, and the pure
// rules behind them that the tests check directly. Only platform/ and its
// tests include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// How start-up found the console: whether its character set is UTF-8, the
// character set that a terminal of another set converts to (empty when
// standard output is no terminal, or is UTF-8), and whether colours and
// clearing are written (a terminal, a usable TERM, no NO_COLOR). Before
// start-up all are off.
struct ConsoleMode {
  bool utf8 = false;
  std::string terminalCharset;
  bool colours = false;
  bool terminal = false;  // standard output is a terminal
};
void SetConsoleMode(ConsoleMode mode);

// Whether the time locale that the environment names could be set; the
// country service has failed when not. True before start-up (the C locale).
void SetTimeLocaleKnown(bool known);

}  // namespace platform::detail
