// Two binkd nodes on the loopback, for the tests that judge binkd's own log:
// ours, 2:1/1, and theirs, 2:1/2, each with its configuration, log, inbound
// and outbound in a temporary directory and a port found free.
#pragma once

#include <string>
#include <vector>

#include "tests/support/harness.h"

namespace binkd {

// Whether binkd is installed; the tests skip without it.
bool Installed();

struct Side {
  std::string dir;     // host directory of the side
  std::string config;  // binkd.cfg
  std::string log;     // binkd.log
  std::string inbound;
  std::string outbound;  // of zone 2
  std::string address;   // "2:1/1"
  std::string flowName;  // of the flow files that send to this side: "00010001"
  int port = 0;
  bool slow = false;   // limit-rate all 20k *
  std::string extra;  // more lines of its configuration
};

class Nodes {
 public:
  Nodes();
  ~Nodes();  // every binkd it started is ended by its number
  Nodes(const Nodes&) = delete;
  Nodes& operator=(const Nodes&) = delete;

  // Writes both configurations as the sides stand (after a change of slow).
  void Configure();
  // A file of size bytes named name in the test's directory, to be sent by side
  // through its flow file for the other; returns its path.
  std::string Offer(Side& from, const std::string& name, std::size_t size);

  // One session: called's binkd answers, caller's calls it once. With
  // killSide, the session process of that side is killed once its log shows
  // "sending <name>" or "receiving <name>" and some of the file went over.
  // Returns when the call has ended and the answering binkd is stopped.
  void Call(Side& caller, Side& called, Side* killSide = nullptr, const std::string& name = {});

  harness::TempDir dir;
  Side ours;
  Side theirs;

 private:
  int Start(const std::vector<std::string>& args);
  void Stop(int pid);
  std::vector<int> running_;
};

// The lines of a binkd log that are not told by a session's own time:
// "ended DD Mon HH:MM:SS" of the console as "ended <time>".
std::string WithoutTimes(std::string console);

}  // namespace binkd
