/*
 * Builds the exact bytes and text a run should produce, from NUL-padded fields, little-endian
 * words and ready CR LF lines, and splits or lists real results for comparison with them.
 */
#include "tests/support/expected.h"

#include <filesystem>

#include "tests/support/harness.h"

namespace expected {

namespace {

std::string Padded(const std::string& text, std::size_t width) {
  // text must fit in width: the subtraction is unsigned and would wrap for a longer one.
  return text + std::string(width - text.size(), '\0');
}

std::string Word(std::uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

}  // namespace

std::string MessageFile(const MessageFields& m) {
  // The parts before m.lines add up to 190 bytes. Nodes go destination first but nets origin
  // first, and m.lines follows as given, with no NUL added.
  return Padded("Joe Sysop", 36) + Padded("Sysop", 36) + Padded(m.subject, 72) +
         Padded("20 Dec 26  10:00:00", 20) + Word(0) + Word(m.destNode) + Word(m.origNode) + Word(0) +
         Word(m.origNet) + Word(m.destNet) + std::string(8, '\0') + Word(0) + Word(m.attributes) +
         Word(0) + m.lines;
}

std::string OutboundStart() {
  return harness::Banner() +
         "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
         "Lastcall was an outbound call\n"
         "\n\rRemote Node\n"
         "2:246/1.0\n"
         "Checking: C:\\FD\\FD.LOG\n"
         "Searching for last transfer\n";
}

std::string LogStart() { return "\r\n----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\r\n"; }

std::string Entry(char prefix, const std::string& text) {
  return std::string(1, prefix) + " 10:00:00  " + text + "\r\n";
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text ending in CR LF brings start to its size, so no empty last piece is added; empty text
  // gives no lines.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 2));
    start = end + 2;
  }
  return lines;
}

std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace expected
