// The console under the automatic I/O check.
#include "toolkit/console.h"

#include "platform/platform.h"
#include "toolkit/exit_status.h"

// The platform call's Status goes straight to CheckIo, which returns at once when it is ok, so a
// caller gets no result to test. The functions below work the same way.
void ConsoleWrite(std::string_view text) { CheckIo(platform::ConsoleWrite(text)); }

void ConsoleLineEnd() { CheckIo(platform::ConsoleLineEnd()); }

void ConsoleLineFeedReturn() { CheckIo(platform::ConsoleLineFeedReturn()); }

void ConsoleLine(std::string_view text) { CheckIo(platform::ConsoleLine(text)); }

void SetForeground(std::uint8_t colour) { CheckIo(platform::SetForeground(colour)); }

void SetBackground(std::uint8_t colour) { CheckIo(platform::SetBackground(colour)); }

void ClearScreen() { CheckIo(platform::ClearScreen()); }
