// The console as the run writes it: platform's console under the automatic
// I/O check, so that a write that fails ends the run with its number.
#pragma once

#include <cstdint>
#include <string_view>

// As platform's functions of the same names; a failing write ends the run
// through CheckIo. A console that failed once takes nothing more.
void ConsoleWrite(std::string_view text);
void ConsoleLineEnd();
void ConsoleLineFeedReturn();
void ConsoleLine(std::string_view text);
void SetForeground(std::uint8_t colour);
void SetBackground(std::uint8_t colour);
void ClearScreen();
