// Writers of the mailer's files and small file helpers, for the tests and
// for the bundled example node. Every fixture is made here, by our own code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

struct Address {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

// SETUP.FD: the fields the program reads, at their offsets; the rest zero.
struct SetupFields {
  std::string signature = std::string("Zefa\0", 5);
  std::uint16_t version = 0x0100;
  std::string mailerLogPath;   // offset 11, 71 bytes
  std::string systemDir;       // offset 9406, 71 bytes
  std::string netmailDir;      // offset 9477, 71 bytes
  Address ownAddress;          // offsets 9976 to 9983
  std::string sysopName;       // offset 10069, 37 bytes
  std::size_t size = 14699;
};
std::string SetupBytes(const SetupFields& fields);

// LASTCALL.FD: two parts of 84 bytes, inbound first, and a tail.
struct CallPart {
  std::string name;
  int nameLength = -1;         // the count byte; -1 means the name's length
  Address address;
  std::int32_t stamp = 0;
};
struct LastCallFields {
  CallPart inbound;
  CallPart outbound;
  std::size_t size = 224;
};
std::string LastCallBytes(const LastCallFields& fields);

// The node of the README and of the tests: the system directory C:\FD\,
// the mailer log C:\FD\FD.LOG, the netmail directory C:\FD\NETMAIL\, own
// address 2:2490/1000.0 and the sysop "Joe Sysop"; its last call went out to
// "Remote Node" at 2:246/1.0, after one from "Caller Node" at 2:240/5.0.
SetupFields ExampleSetup();
LastCallFields ExampleLastCall();

// The lines of a DOS text file read plainly, byte by byte, oldest first: a
// CR ends a line, an LF right after a CR is skipped, an LF elsewhere is a
// character, 0x1A ends the text, each line is cut to width, a last line
// without an end counts, and a final CR or CR LF is followed by no line.
std::vector<std::string> DosTextLines(std::string_view bytes, std::size_t width);

// The lines of the mailer's log read plainly: as DosTextLines, and an LF that
// does not follow a CR ends a line too.
std::vector<std::string> MailerLogLines(std::string_view bytes, std::size_t width);

// A mailer-log line "+ 20 Dec 10:00:00 FD  <text>" ended with CR LF.
std::string MailerLogLine(const std::string& text);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDirectories(const std::string& path);

// Makes, with localedef, a locale xx_XX in directory of nothing but its
// date and time formats (strftime's words); false where localedef cannot.
bool MakeTimeLocale(const std::string& directory, const std::string& dateFormat, const std::string& timeFormat);

// Makes, with localedef, a locale named name in directory whose character
// set is charmap (such as ISO-8859-1) and nothing else; false where
// localedef cannot.
bool MakeCharsetLocale(const std::string& directory, const std::string& name, const std::string& charmap);

}  // namespace fixtures
