// STUB: to be replaced by the Linux platform layer (delete this file then).
#include <cstdlib>
#include "platform/platform.h"
namespace platform {
// Answers the file calls with fixed results and touches no host file: a DOS path comes back
// unchanged as the host path, opens and creates fail, and a File or TextReader passed in is left
// as it was.
int HostPath(std::string_view d, std::string& h) { h = std::string(d); return 0; }
int OpenRecordFile(std::string_view, File&) { return 2; }
int OpenEntryForRemoval(std::string_view, File&) { return 2; }
// A whole record cannot be had, so this is error 100, reading past the end, where ReadBlock
// reports plain success with no bytes.
int ReadRecord(File&, void*, std::size_t) { return 100; }
int ReadBlock(File&, void*, std::size_t, std::size_t& got) { got = 0; return 0; }
int ReadAt(File&, std::uint64_t, void*, std::size_t, std::size_t& got) { got = 0; return 0; }
int FileLength(File&, std::uint64_t& l) { l = 0; return 0; }
int CreateFile(std::string_view, File&) { return 5; }
int CreateNewFile(std::string_view, File&) { return 5; }
int OpenAppend(std::string_view, File&) { return 2; }
// 105 is the code for a file not open for output.
int WriteBytes(File&, std::string_view) { return 105; }
int FlushToDisk(File&) { return 0; }
int CloseFile(File&) { return 103; }
int RenameNoReplace(std::string_view, std::string_view) { return 5; }
int DeleteFile(std::string_view) { return 2; }
int OpenTextRead(std::string_view, TextReader&, std::size_t) { return 2; }
int ReadTextLine(TextReader&, std::size_t, std::string& l) { l.clear(); return 0; }
bool TextEnded(TextReader&, int& e) { e = 0; return true; }
int CloseText(TextReader&) { return 0; }
std::vector<DirectoryEntry> SearchDirectory(std::string_view, std::uint8_t) { return {}; }
}
