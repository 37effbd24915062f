// The console as run/ writes its own lines: platform's console under the
// automatic I/O check, so that a write that fails ends the run with its
// number. The steps below run/ write to platform's console and hand its
// failure back.
#pragma once

#include <cstdint>
#include <string_view>

// As platform's ConsoleWrite, ConsoleLineEnd, ConsoleLineFeedReturn,
// ConsoleLine, ConsolePairLine, SetForeground, SetBackground and
// ClearScreen, in that order; a failing write ends the run through CheckIo.
// A console that failed once takes nothing more.
void ShowText(std::string_view text);
void ShowLineEnd();
void ShowLineFeedReturn();
void ShowLine(std::string_view text);
// LF CR before the line end leaves an empty line below.
void ShowPairLine(std::string_view text);
void ShowForeground(std::uint8_t colour);
void ShowBackground(std::uint8_t colour);
void ShowClearScreen();
