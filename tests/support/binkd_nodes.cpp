/*
 * Runs two binkd nodes against each other on loopback, each with its own directory, config, log,
 * inbound and outbound. Construction lays out both sides and writes their configs; Offer queues a
 * file from one side to the other, and Call runs one session as a server and a client process. A
 * changed setting of a Side reaches binkd only once Configure has written the files again, so that
 * comes before Call. Progress is read from the logs, and running_ holds the children still to be
 * reaped.
 */
#include "tests/support/binkd_nodes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/support/fixtures.h"

namespace binkd {

namespace {

constexpr const char* kBinkd = "/usr/sbin/binkd";

// A log not written yet is empty.
std::string LogText(const std::string& path) {
  return std::filesystem::exists(path) ? fixtures::ReadFile(path) : std::string();
}

// A port that nobody listens on now: the kernel's choice for a socket bound to 0.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Port 0 in the bind leaves the choice to the kernel, so getsockname has to read back which port
  // it was.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no free port");
  int port = ntohs(address.sin_port);
  close(s);
  return port;
}

void MakeSide(Side& side, const std::string& root, const std::string& name, const std::string& address,
              const std::string& flowName) {
  side.dir = root + "/" + name;
  side.config = side.dir + "/binkd.cfg";
  side.log = side.dir + "/binkd.log";
  side.inbound = side.dir + "/inbound";
  side.outbound = side.dir + "/outbound";
  side.address = address;
  side.flowName = flowName;
  side.port = FreePort();
  for (const std::string& d : {side.dir, side.inbound, side.outbound, side.dir + "/temp"})
    std::filesystem::create_directories(d);
}

// Each side listens on its own port and names the other's in its node line, so both ports must be
// set before either text is built. Both inbound lines give one directory: a file lands there
// whichever way binkd rates the session.
std::string ConfigText(const Side& side, const Side& other) {
  std::string text = "# written by the test\n"
                     "log " + side.log + "\n"
                     "loglevel 4\n"
                     "domain fidonet " + side.outbound + " 2\n"
                     "address " + side.address + "@fidonet\n"
                     "sysname \"test\"\nlocation \"loopback\"\nsysop \"test\"\nnodeinfo 115200,TCP,BINKP\n"
                     "iport " + std::to_string(side.port) + "\n"
                     "inbound " + side.inbound + "\n"
                     "inbound-nonsecure " + side.inbound + "\n"
                     "temp-inbound " + side.dir + "/temp\n"
                     "pid-file " + side.dir + "/binkd.pid\n"
                     "try 10\n"
                     "node " + other.address + "@fidonet 127.0.0.1:" + std::to_string(other.port) + " -\n";
  if (side.slow) text += "limit-rate all 20k *\n";
  // Goes in as it is, so extra must bring its own line ends.
  text += side.extra;
  return text;
}

}  // namespace

bool Installed() { return access(kBinkd, X_OK) == 0; }

// The flow name is net and node as four hex digits each: 2:1/2 gives 00010002.
Nodes::Nodes() {
  MakeSide(ours, dir.path, "ours", "2:1/1", "00010001");
  MakeSide(theirs, dir.path, "theirs", "2:1/2", "00010002");
  Configure();
}

// Stop and Call take out the pids they have reaped, so no signal goes to a number the system may
// have given to another process.
Nodes::~Nodes() {
  for (int pid : running_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void Nodes::Configure() {
  fixtures::WriteFile(ours.config, ConfigText(ours, theirs));
  fixtures::WriteFile(theirs.config, ConfigText(theirs, ours));
}

std::string Nodes::Offer(Side& from, const std::string& name, std::size_t size) {
  std::string path = from.dir + "/" + name;
  std::string bytes(size, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1, so a piece written at a wrong offset shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
  fixtures::WriteFile(path, bytes);
  // The side is told by its address, so from must be this object's ours or theirs and not a copy.
  const Side& to = &from == &ours ? theirs : ours;
  // The flow file bears the receiver's name but lies in the sender's outbound.
  fixtures::WriteFile(from.outbound + "/" + to.flowName + ".flo", path + "\n");
  return path;
}

int Nodes::Start(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kBinkd};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> p;
  // The pointers lead into argv's strings, so argv must be complete by now and outlive the execv.
  for (auto& a : argv) p.push_back(a.data());
  p.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    harness::ResetSignals();
    execv(kBinkd, p.data());
    // Leaves without running the parent's exit handlers or flushing its copied buffers. A failed
    // execv shows only as this exit status; Start still returns a pid.
    _exit(127);
  }
  running_.push_back(pid);
  return pid;
}

void Nodes::Stop(int pid) {
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls because waitpid has no timeout: ten seconds to end on SIGTERM, then SIGKILL.
  while (waitpid(pid, nullptr, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::erase(running_, pid);
}

namespace {

// The number in "[1234]" of the newest line of the log that holds text.
int SessionOf(const std::string& log, const std::string& text, std::size_t from) {
  std::string bytes = LogText(log);
  // Only text at or after from counts, so lines of earlier sessions in the same log don't match. 0
  // means not there yet, and callers poll again.
  if (bytes.size() < from) return 0;
  std::size_t at = bytes.rfind(text);
  if (at == std::string::npos || at < from) return 0;
  std::size_t open = bytes.rfind('[', at);
  // From "[1234] sending a" the search runs back to the bracket, and atoi stops at the closing
  // one: 1234.
  return open == std::string::npos ? 0 : std::atoi(bytes.c_str() + open + 1);
}

}  // namespace

void Nodes::Call(Side& caller, Side& called, Side* killSide, const std::string& name) {
  // Both sizes are taken before a process starts, or its first lines could be skipped as old.
  std::size_t killFrom = killSide ? LogText(killSide->log).size() : 0;
  std::size_t calledFrom = LogText(called.log).size();
  int server = Start({"-s", "-q", called.config});
  // This one deadline covers both the wait for the listener and the wait for the file to start.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Its log tells when it listens; a probe of the port would be a session of its own there.
  while (SessionOf(called.log, "listen on *:" + std::to_string(called.port), calledFrom) == 0) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("binkd does not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int client = Start({"-p", "-q", "-P", called.address, caller.config});
  if (killSide != nullptr) {
    int session = 0;
    // Must not end with 0, since kill with pid 0 would signal the test's own process group.
    while (session == 0) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the file never went");
      session = SessionOf(killSide->log, "sending " + name, killFrom);
      if (session == 0) session = SessionOf(killSide->log, "receiving " + name, killFrom);
      if (session == 0) session = SessionOf(killSide->log, " as " + name, killFrom);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // At 20k a second, some of the file but never all of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // Ends the process the log line names. After 1.2 seconds at 20k a second some 24k have gone,
    // so the file must be clearly larger and the side slow.
    kill(session, SIGKILL);
  }
  int status = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // A client still running after 120 seconds is killed without an exception, so a test learns the
  // outcome from the files and logs.
  while (waitpid(client, &status, WNOHANG) != client) {
    if (std::chrono::steady_clock::now() > end) {
      kill(client, SIGKILL);
      waitpid(client, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::erase(running_, client);
  // The answering side logs the session's end a moment after the caller.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Stop(server);
  // A killed session leaves its busy flag, which binkd's kill-old-bsy would
  // remove once old; the next session of the test comes sooner.
  if (killSide != nullptr) {
    for (const auto& entry : std::filesystem::directory_iterator(killSide->outbound)) {
      if (entry.path().extension() == ".bsy") std::filesystem::remove(entry.path());
    }
  }
}

std::string WithoutTimes(std::string console) {
  // Matches for example "ended 05 Mar 12:34:56"; the rest of the console text stays, so two runs
  // can be compared.
  static const std::regex kEnded("ended [0-9]{2} [A-Z][a-z]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(console, kEnded, "ended <time>");
}

}  // namespace binkd
