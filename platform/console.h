// The console: code page 437 text on standard output, its colours and its
// line ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/status.h"

namespace platform {

// Writes code page 437 bytes to standard output at once; under a UTF-8
// locale the bytes 0x80 to 0xFF go out as the characters they draw. On a
// terminal of another character set they go out in that set, and as "?" what
// it cannot show; redirected to a file or a pipe they go out as they are. A control
// byte (0x00 to 0x1F, 0x7F) never reaches the terminal as such: it shows as
// the character it draws under UTF-8, else as "?"; line ends come only from
// ConsoleLineEnd and ConsoleLineFeedReturn. Every console call returns 0,
// or, for the write that fails, its DOS number with the failure's detail;
// the console then takes nothing more and returns 0.
Status ConsoleWrite(std::string_view text);

// True when standard output is a terminal that draws the block characters
// of code page 437 (0xB0 to 0xB2, 0xDB) as such: a UTF-8 terminal, a
// console window. False for a file, a pipe and any other terminal.
bool ConsoleDrawsBlocks();

// Ends a console line.
Status ConsoleLineEnd();

// Writes LF CR, the pair that a line end after it turns into an empty line.
Status ConsoleLineFeedReturn();

// ConsoleWrite and ConsoleLineEnd.
Status ConsoleLine(std::string_view text);

// ConsoleWrite, ConsoleLineFeedReturn and ConsoleLineEnd as one write: the
// three fail together, and nothing stands between them.
Status ConsolePairLine(std::string_view text);

// The text attribute of the console, initially 7: colours are PC palette
// numbers. A foreground of 16 or more sets the blink bit. Colours and the
// clearing reach the screen only on a terminal with a usable TERM and without
// NO_COLOR; a change of the attribute is then written at once.
Status SetForeground(std::uint8_t colour);
Status SetBackground(std::uint8_t colour);
std::uint8_t TextAttribute();
Status ClearScreen();

}  // namespace platform
