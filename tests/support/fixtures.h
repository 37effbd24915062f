// Writers of the mailer's files and small file helpers, for the tests and
// for the bundled example node. Every fixture is made here, by our own code.
#pragma once

#include <cstdint>
#include <string>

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

// A mailer-log line "+ 20 Dec 10:00:00 FD  <text>" ended with CR LF.
std::string MailerLogLine(const std::string& text);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void MakeDirectories(const std::string& path);

}  // namespace fixtures
