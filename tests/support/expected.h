// What the default node's runs show and write, for the end-to-end tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace expected {

// The header fields of a message that the default node writes to 2:246/1.
struct MessageFields {
  std::string subject = "POLL";
  std::uint16_t attributes = 0x0101;
  std::uint16_t destNode = 1;
  std::uint16_t destNet = 246;
  std::uint16_t origNode = 1000;
  std::uint16_t origNet = 2490;
  std::string lines = "\x01INTL 2:246/1 2:2490/1000\r\n\x01PID: XFERWATCH 2.8 \xE1\r\n";
};

// The bytes of a message file with these fields, dated 2026-12-20 10:00.
std::string MessageFile(const MessageFields& m);

// The console of an outbound run of the default node up to the scan's lines.
std::string OutboundStart();

// The empty line and the run header of the activity log.
std::string LogStart();

// An entry line of the activity log at 10:00:00.
std::string Entry(char prefix, const std::string& text);

// The CR LF lines of a text, each with its line end; a last piece without
// one (a torn line) stays a piece of its own.
std::vector<std::string> CrLfLines(const std::string& text);

// The names in a directory, of every kind.
std::set<std::string> Entries(const std::string& directory);

}  // namespace expected
