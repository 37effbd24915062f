// STUB: to be replaced by the Linux platform layer (delete this file then).
#include <cstdlib>
#include "platform/platform.h"
namespace platform {
namespace { std::vector<std::string> words; TerminateHandler handler = nullptr; }
// Answers the calls of the platform layer with fixed values and no access to the host's files or
// console. Opening, creating, renaming and deleting fail with DOS error numbers such as 2 (not
// found) or 5 (access denied), while block reads succeed with no bytes and console output is
// dropped. The only state that changes is the terminate handler, which SetTerminateHandler stores
// and Terminate calls.
void StartUp(int, char**) {}
const std::vector<std::string>& ArgumentWords() { return words; }
bool GetEnvironment(std::string_view, std::string&) { return false; }
std::uint32_t ProcessId() { return 0; }
int HostPath(std::string_view d, std::string& h) { h = std::string(d); return 0; }
int OpenRecordFile(std::string_view, File&) { return 2; }
int OpenEntryForRemoval(std::string_view, File&) { return 2; }
int ReadRecord(File&, void*, std::size_t) { return 100; }
// Success with a count of zero is how a block read tells the end of the file.
int ReadBlock(File&, void*, std::size_t, std::size_t& got) { got = 0; return 0; }
int ReadAt(File&, std::uint64_t, void*, std::size_t, std::size_t& got) { got = 0; return 0; }
int FileLength(File&, std::uint64_t& l) { l = 0; return 0; }
int CreateFile(std::string_view, File&) { return 5; }
int CreateNewFile(std::string_view, File&) { return 5; }
int OpenAppend(std::string_view, File&) { return 2; }
int WriteBytes(File&, std::string_view) { return 105; }
int FlushToDisk(File&) { return 0; }
int CloseFile(File&) { return 103; }
int RenameNoReplace(std::string_view, std::string_view) { return 5; }
int DeleteFile(std::string_view) { return 2; }
int OpenTextRead(std::string_view, TextReader&, std::size_t) { return 2; }
int ReadTextLine(TextReader&, std::size_t, std::string& l) { l.clear(); return 0; }
// Reports the end with no error, so a loop that reads until the end stops before its first line.
bool TextEnded(TextReader&, int& e) { e = 0; return true; }
int CloseText(TextReader&) { return 0; }
std::vector<DirectoryEntry> SearchDirectory(std::string_view, std::uint8_t) { return {}; }
DateTime Now() { return DateTime{}; }
std::uint32_t PackDateTime(const DateTime&) { return 0; }
bool GetCountryInfo(CountryInfo&) { return false; }
void ConsoleWrite(std::string_view) {}
void ConsoleLineEnd() {}
void ConsoleLine(std::string_view) {}
void SetForeground(std::uint8_t) {}
void SetBackground(std::uint8_t) {}
std::uint8_t TextAttribute() { return 7; }
void ClearScreen() {}
int DetectGraphicsDriver() { return -2; }
void SetTerminateHandler(TerminateHandler h) { handler = h; }
// The handler runs first; if it returns, the process still ends with the same code. ExitProcess
// does not call it.
void Terminate(int code) { if (handler) handler(code); std::exit(code); }
void ExitProcess(int code) { std::exit(code); }
// Zero passes through; a 2 from OpenTextRead would reach the handler and become the exit status.
void IoCheck(int e) { if (e) Terminate(e); }
}
