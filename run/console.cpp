// The console under the automatic I/O check.
#include "run/console.h"

#include "platform/platform.h"
#include "run/failures.h"

// Hands the status of each console call to CheckIo, which returns on success and otherwise tells
// the failure and throws RunEnd, so callers get no status to test and code after a failed write
// does not run.
void ShowText(std::string_view text) { CheckIo(platform::ConsoleWrite(text)); }

void ShowLineEnd() { CheckIo(platform::ConsoleLineEnd()); }

void ShowLineFeedReturn() { CheckIo(platform::ConsoleLineFeedReturn()); }

void ShowLine(std::string_view text) { CheckIo(platform::ConsoleLine(text)); }

void ShowPairLine(std::string_view text) { CheckIo(platform::ConsolePairLine(text)); }

void ShowForeground(std::uint8_t colour) { CheckIo(platform::SetForeground(colour)); }

void ShowBackground(std::uint8_t colour) { CheckIo(platform::SetBackground(colour)); }

void ShowClearScreen() { CheckIo(platform::ClearScreen()); }
