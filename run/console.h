// The console as the run writes it: platform's console under the automatic
// I/O check, so that a write that fails ends the run with its number.
#pragma once

#include <cstdint>
#include <string_view>

// As platform's ConsoleWrite, ConsoleLineEnd, ConsoleLineFeedReturn,
// ConsoleLine, SetForeground, SetBackground and ClearScreen, in that order;
// a failing write ends the run through CheckIo. A console that failed once
// takes nothing more.
void ShowText(std::string_view text);
void ShowLineEnd();
void ShowLineFeedReturn();
void ShowLine(std::string_view text);
void ShowForeground(std::uint8_t colour);
void ShowBackground(std::uint8_t colour);
void ShowClearScreen();
