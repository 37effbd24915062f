// binkd's configuration, as far as the program needs it: where binkd logs,
// whom it speaks for, where its mail lies.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct BinkdNode {
  std::string address;  // full form, "2:1/2.0"
  std::string host;     // as the line gives it, "-" for none
};

struct BinkdConfig {
  std::string logPath;                 // the "log" line's path, as binkd writes it
  std::vector<std::string> addresses;  // this node's, full form
  std::vector<std::string> outbounds;  // of the "domain" lines with a path
  std::vector<std::string> inbounds;   // "inbound" and "inbound-nonsecure"
  std::vector<BinkdNode> nodes;        // "node" lines
  std::vector<std::string> files;      // the configuration and every file it includes, in order read
};

enum class BinkdConfigFault {
  kNone,
  kUnreadable,  // a file that cannot be opened or read (missing, a directory, no rights)
  kLoop,        // an "include" of a file already being read
  kNoLog,       // no "log" line
};

struct BinkdConfigLoad {
  BinkdConfig config;
  BinkdConfigFault fault = BinkdConfigFault::kNone;
  std::string faultPath;    // the file the fault is in
  platform::Status status;  // kUnreadable: why
  bool ok() const { return fault == BinkdConfigFault::kNone; }
};

// Reads the configuration at path and the files its "include" lines name,
// depth first, as binkd does. Keywords are binkd's, without regard to case;
// words may be quoted; a "#" begins a comment. Lines the program does not
// need are passed over. Reads nothing else.
BinkdConfigLoad ReadBinkdConfig(const std::string& path);
