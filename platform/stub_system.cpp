// STUB: to be replaced by the Linux platform layer (delete this file then).
#include <cstdlib>
#include "platform/platform.h"
namespace platform {
namespace { std::vector<std::string> words; TerminateHandler handler = nullptr; }
// Answers the start-up, clock, country and console calls with fixed values, keeping only an empty
// word list and the terminate handler. A nonzero code given to IoCheck goes through Terminate to
// that handler, then ends the process.
void StartUp(int, char**) {}
const std::vector<std::string>& ArgumentWords() { return words; }
bool GetEnvironment(std::string_view, std::string&) { return false; }
std::uint32_t ProcessId() { return 0; }
DateTime Now() { return DateTime{}; }
std::uint32_t PackDateTime(const DateTime&) { return 0; }
bool GetCountryInfo(CountryInfo&) { return false; }
void ConsoleWrite(std::string_view) {}
void ConsoleLineEnd() {}
void ConsoleLine(std::string_view) {}
void SetForeground(std::uint8_t) {}
void SetBackground(std::uint8_t) {}
// In the PC attribute layout 7 is foreground 7 on background 0, without blink.
std::uint8_t TextAttribute() { return 7; }
void ClearScreen() {}
int DetectGraphicsDriver() { return -2; }
void SetTerminateHandler(TerminateHandler h) { handler = h; }
void Terminate(int code) { if (handler) handler(code); std::exit(code); }
void ExitProcess(int code) { std::exit(code); }
void IoCheck(int e) { if (e) Terminate(e); }
}
