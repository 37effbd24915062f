// A real FidoNet tosser reads what we write: CrashMail II scans the netmail
// that the program leaves for each repair, and its own log and its own copy
// of the message tell what it understood, and a copy in a JAM base the date
// it parsed from the date field. Skipped where crashmail is absent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// Attribute bits of a stored message as crashmail keeps them in its copy; it
// drops local and kill-sent, which only concern the exporting system.
constexpr std::uint16_t kPrivate = 0x0001;
constexpr std::uint16_t kCrash = 0x0002;
constexpr std::uint16_t kFileAttached = 0x0010;
constexpr std::uint16_t kFileRequest = 0x0800;
constexpr std::uint16_t kLocal = 0x0100;
constexpr std::uint16_t kSent = 0x0008;

const char kDate[] = "20 Dec 26  10:00:00";  // the harness's frozen clock, in FTS-0001's form
// The same as crashmail parses it into a JAM base: seconds since 1970 in local time, TZ=UTC.
constexpr std::uint32_t kDateWritten = 1797760800;

std::string FindCrashmail() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/crashmail";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// zone:net/node.point, as crashmail's configuration takes it.
std::string FullText(const fixtures::Address& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

// As crashmail's log shows an address: the point only when it is not 0.
std::string ShownText(const fixtures::Address& a) {
  std::string full = FullText(a);
  return a.point == 0 ? full.substr(0, full.rfind('.')) : full;
}

std::uint16_t Attributes(const std::string& message) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(message.at(186)) |
                                    static_cast<unsigned char>(message.at(187)) << 8);
}

// The *.msg files of a directory, in any case of their names.
std::vector<fs::path> Messages(const std::string& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    if (ext == ".MSG" || ext == ".msg") found.push_back(entry.path());
  }
  return found;
}

// A scratch crashmail system: its netmail area holds our message under a
// number in small letters, the only names it exports, and filters report
// what it parsed into its log and copy the message into a local area.
struct Tosser {
  std::string dir;
  std::string own;

  std::string Config() const {
    std::string c;
    c += "SYSOP \"Joe Sysop\"\n";
    c += "LOGFILE \"" + dir + "/crashmail.log\"\nLOGLEVEL 5\n";
    c += "DUPEFILE \"" + dir + "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n";
    for (const char* d : {"INBOUND in", "OUTBOUND out", "TEMPDIR tmp", "CREATEPKTDIR pkt",
                          "PACKETDIR out"}) {
      std::string line(d);
      std::size_t blank = line.find(' ');
      c += line.substr(0, blank) + " \"" + dir + "/" + line.substr(blank + 1) + "\"\n";
    }
    c += "STATSFILE \"" + dir + "/stats\"\n";
    // Kill-sent messages are deleted after export, so that the bit shows.
    c += "ALLOWKILLSENT\nFILEATTACH \"*:*/*.*\"\n";
    c += "AKA " + own + "\nDOMAIN \"FidoNet\"\n";
    c += "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + own + "\n";
    c += "FILTER TYPE=NETMAIL and SOURCE=EXPORTED\n";
    c += "WRITELOG \"SEEN orig=<%o> dest=<%d> from=<%f> to=<%t> subj=<%s> date=<%x>\"\n";
    c += "COPY SEEN\nCOPY DATED\n";
    c += "FILTER TYPE=NETMAIL and SOURCE=EXPORTED and FILEATTACH\nWRITELOG \"SEEN fileattach\"\n";
    c += "FILTER TYPE=NETMAIL and SOURCE=EXPORTED and KLUDGES|\"FLAGS IMM\"\n";
    c += "WRITELOG \"SEEN flags IMM\"\n";
    c += "FILTER TYPE=NETMAIL and SOURCE=EXPORTED and KLUDGES|\"PID: XFERWATCH 2.8 \"\n";
    c += "WRITELOG \"SEEN pid\"\n";
    c += "NETMAIL \"NETMAIL\" " + own + " MSG \"" + dir + "/net\"\n";
    c += "LOCALAREA \"SEEN\" " + own + " MSG \"" + dir + "/seen\"\n";
    // A JAM base keeps the date as a number, which crashmail parses from the field.
    c += "LOCALAREA \"DATED\" " + own + " JAM \"" + dir + "/dated/dated\"\n";
    c += "AREA \"BAD\" " + own + " MSG \"" + dir + "/bad\"\n";
    return c;
  }

  // Hands crashmail a copy of the message and lets it scan; returns its exit code.
  int Scan(const std::string& message) const {
    for (const char* d : {"net", "seen", "dated", "bad", "in", "out", "tmp", "pkt"}) {
      fixtures::MakeDirectories(dir + "/" + d);
    }
    fixtures::WriteFile(dir + "/crashmail.prefs", Config());
    fixtures::WriteFile(NetCopy(), message);
    std::string command = "cd '" + dir + "' && TZ=UTC '" + FindCrashmail() + "' SETTINGS '" + dir +
                          "/crashmail.prefs' SCAN >'" + dir + "/console' 2>&1 </dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Never 1.msg: crashmail keeps its high-water mark there.
  std::string NetCopy() const { return dir + "/net/2.msg"; }

  // Its log without the stamps: "<level> <date> <time> <text>".
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::stringstream log(fixtures::ReadFile(dir + "/crashmail.log"));
    std::string line;
    while (std::getline(log, line)) {
      std::size_t at = 0;
      for (int field = 0; field < 3 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
      lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
    }
    return lines;
  }

  std::vector<std::string> Seen() const {
    std::vector<std::string> seen;
    for (const auto& line : Log()) {
      if (line.rfind("SEEN ", 0) == 0) seen.push_back(line);
    }
    return seen;
  }

  // The date written of the first message of the JAM copy: its header follows
  // the base's header of 1024 bytes, the date 36 bytes into it; 0 for none.
  std::uint32_t DateWritten() const {
    std::string headers = fixtures::ReadFile(dir + "/dated/dated.jhr");
    if (headers.size() < 1024 + 40 || headers.compare(1024, 4, std::string("JAM\0", 4)) != 0) return 0;
    std::uint32_t date = 0;
    for (int i = 3; i >= 0; --i) date = date << 8 | static_cast<unsigned char>(headers[1024 + 36 + i]);
    return date;
  }

  bool Logged(const std::string& text) const {
    for (const auto& line : Log()) {
      if (line == text) return true;
    }
    return false;
  }
};

struct InteropCase {
  const char* name;
  fixtures::Address own;
  fixtures::Address dest;
  const char* transferLine;
  std::vector<std::string> words;  // after /A
  int exitCode;
  // What crashmail must report.
  const char* subject;
  std::uint16_t attributes;  // of its copy
  const char* flavour;       // of the packet it makes for the node
  bool imm;
  bool kill;
};

void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.name; }

const char kPoll[] = "Rcvd 0000FFFF.MO0 incomplete";
const char kRequest[] = "Rcvd NODELIST.Z51 incomplete";
const char kSend[] = "Sent FILE.ZIP incomplete";

const InteropCase kCases[] = {
    {"Poll", {2, 2490, 1000, 0}, {2, 246, 1, 0}, kPoll, {}, 15,
     "POLL", kPrivate, "Normal", false, false},
    {"PollOfASentPacketCrashKillImm", {2, 2490, 1000, 0}, {2, 246, 1, 0},
     "Sent 0000FFFF.SU1 incomplete", {"CRASH", "KILL", "IMM"}, 15,
     "POLL", kPrivate | kCrash, "Crash", true, true},
    {"PollFromAPointToAPointInAnotherZone", {2, 2490, 1000, 7}, {1, 105, 42, 9},
     "Rcvd 00690029.TH3 incomplete", {"imm"}, 15,
     "POLL", kPrivate, "Normal", true, false},
    {"RequestWithPassword", {2, 2490, 1000, 0}, {2, 246, 1, 0}, kRequest, {}, 13,
     "NODELIST.Z51 !SECRET", kPrivate | kFileRequest, "Normal", false, false},
    {"RequestFromAPointCrashKill", {2, 2490, 1000, 3}, {2, 246, 1, 0}, kRequest,
     {"crash", "kill"}, 13,
     "NODELIST.Z51 !SECRET", kPrivate | kCrash | kFileRequest, "Crash", false, true},
    {"RequestWithoutPasswordToAPointInAnotherZoneImm", {2, 2490, 1000, 0}, {3, 633, 260, 12},
     "Rcvd FILES.LST incomplete", {"IMM"}, 13,
     "FILES.LST", kPrivate | kFileRequest, "Normal", true, false},
    {"Send", {2, 2490, 1000, 0}, {2, 246, 1, 0}, kSend, {}, 14,
     "FILE.ZIP", kPrivate | kFileAttached, "Direct", false, false},
    {"SendFromAPointToAPointInAnotherZoneCrashImmKill", {2, 2490, 1000, 7}, {1, 246, 1, 5}, kSend,
     {"CRASH", "IMM", "KILL"}, 14,
     "FILE.ZIP", kPrivate | kCrash | kFileAttached, "Crash", true, true},
    {"SendToAnotherZoneKill", {4, 920, 1, 0}, {2, 246, 1, 0}, kSend, {"KILL"}, 14,
     "FILE.ZIP", kPrivate | kFileAttached, "Direct", false, true},
};

// The node of a case: its own address, the last outbound call to dest, the
// mailer log ending with the case's transfer, and a password for 2:246/1.0.
struct CaseNode {
  harness::Node node;
  explicit CaseNode(const InteropCase& c) {
    node.setup.ownAddress = c.own;
    node.lastCall.outbound.address = c.dest;
    node.mailerLog = harness::CallEndingWith(c.transferLine);
    node.Write();
    fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "2:246/1.0 SECRET\r\n");
  }
  std::string Netmail() const { return node.Host("FD/NETMAIL"); }
  Tosser MakeTosser() const {
    return Tosser{node.dir.path + "/crashmail", FullText(node.setup.ownAddress)};
  }
};

std::string MessageOfRun(const CaseNode& n, const InteropCase& c) {
  std::vector<std::string> args = {"/A"};
  args.insert(args.end(), c.words.begin(), c.words.end());
  harness::RunResult r = n.node.Run(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.console;
  std::vector<fs::path> messages = Messages(n.Netmail());
  EXPECT_EQ(messages.size(), 1u);
  if (messages.size() != 1) return "";
  EXPECT_EQ(messages[0].filename().string(), "2.MSG");
  return fixtures::ReadFile(messages[0].string());
}

class CrashmailReads : public testing::TestWithParam<InteropCase> {
 protected:
  void SetUp() override {
    if (FindCrashmail().empty()) GTEST_SKIP() << "crashmail is not installed";
  }
};

TEST_P(CrashmailReads, TheRepairRequestAsMeant) {
  const InteropCase& c = GetParam();
  CaseNode n(c);
  std::string message = MessageOfRun(n, c);
  ASSERT_FALSE(message.empty());
  Tosser tosser = n.MakeTosser();
  ASSERT_EQ(tosser.Scan(message), 0) << fixtures::ReadFile(tosser.dir + "/console");

  fixtures::Address boss = c.dest;
  boss.point = 0;
  std::vector<std::string> seen = {"SEEN orig=<" + ShownText(c.own) + "> dest=<" + ShownText(c.dest) +
                                   "> from=<Joe Sysop> to=<Sysop> subj=<" + c.subject +
                                   "> date=<" + kDate + ">"};
  if (c.attributes & kFileAttached) seen.push_back("SEEN fileattach");
  if (c.imm) seen.push_back("SEEN flags IMM");
  seen.push_back("SEEN pid");
  EXPECT_EQ(tosser.Seen(), seen);
  // It read the date field as the date and time the message was written.
  EXPECT_EQ(tosser.DateWritten(), kDateWritten);
  // Crashmail sends crash and direct messages straight to the boss of a
  // point and routes normal ones to the point itself; the flavour counts.
  std::string flavour = std::string(" (") + c.flavour + ")";
  EXPECT_TRUE(tosser.Logged("Sending unpacked netmail to " + FullText(boss) + flavour) ||
              tosser.Logged("Sending unpacked netmail to " + FullText(c.dest) + flavour))
      << fixtures::ReadFile(tosser.dir + "/crashmail.log");

  std::vector<fs::path> copies = Messages(tosser.dir + "/seen");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(Attributes(fixtures::ReadFile(copies[0].string())), c.attributes);

  // Kill-sent: gone once exported; otherwise kept and marked sent.
  EXPECT_EQ(fixtures::FileExists(tosser.NetCopy()), !c.kill);
  if (!c.kill) {
    EXPECT_EQ(Attributes(fixtures::ReadFile(tosser.NetCopy())), Attributes(message) | kSent);
  }
}

INSTANTIATE_TEST_SUITE_P(RepairCases, CrashmailReads, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InteropCase>& row) {
                           return std::string(row.param.name);
                         });

// The control: crashmail exports only messages marked local, so the passing
// cases above rest on the bit that we set.
TEST(CrashmailInterop, IgnoresOurMessageWithoutItsLocalBit) {
  if (FindCrashmail().empty()) GTEST_SKIP() << "crashmail is not installed";
  const InteropCase& c = kCases[0];
  CaseNode n(c);
  std::string message = MessageOfRun(n, c);
  ASSERT_FALSE(message.empty());
  ASSERT_TRUE(Attributes(message) & kLocal);
  message[187] = static_cast<char>(message[187] & ~(kLocal >> 8));
  Tosser tosser = n.MakeTosser();
  ASSERT_EQ(tosser.Scan(message), 0);
  EXPECT_TRUE(tosser.Seen().empty());
  EXPECT_TRUE(tosser.Logged("No messages exported"));
}

// A node whose tree is in small letters, its netmail directory shared with
// crashmail: the message is "2.msg" beside the "1.msg" there (and its
// temporary name holds no capital), and crashmail, which opens each
// "N.msg" by that very name, exports it from the directory itself.
TEST(CrashmailInterop, TossesOurMessageFromATreeInSmallLetters) {
  if (FindCrashmail().empty()) GTEST_SKIP() << "crashmail is not installed";
  const InteropCase& c = kCases[3];
  CaseNode n(c);
  std::string netmail = n.node.Host("FD/netmail");
  fs::rename(n.Netmail(), netmail);
  // Crashmail's own high-water mark, as it leaves it: nothing exported yet.
  fixtures::WriteFile(netmail + "/1.msg", std::string(190, '\0'));

  harness::RunResult check = n.node.Run({"--check", "/A"});
  std::string held = check.console.substr(check.console.find("held back            create C:\\FD\\NETMAIL\\"));
  std::string digits = held.substr(std::string("held back            create C:\\FD\\NETMAIL\\").size(), 12);
  EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), 8u) << held;
  EXPECT_EQ(digits.substr(8), ".$$$");
  EXPECT_NE(check.console.find("message              C:\\FD\\NETMAIL\\2.msg\n"), std::string::npos) << check.console;

  harness::RunResult r = n.node.Run({"/A"});
  ASSERT_EQ(r.exitCode, 13) << r.console << r.errors;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(netmail)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "2.msg"}));

  Tosser tosser = n.MakeTosser();
  std::string config = tosser.Config();
  std::string area = "MSG \"" + tosser.dir + "/net\"";
  config.replace(config.find(area), area.size(), "MSG \"" + netmail + "\"");
  for (const char* d : {"seen", "dated", "bad", "in", "out", "tmp", "pkt"}) fixtures::MakeDirectories(tosser.dir + "/" + d);
  fixtures::WriteFile(tosser.dir + "/crashmail.prefs", config);
  std::string command = "cd '" + tosser.dir + "' && TZ=UTC '" + FindCrashmail() + "' SETTINGS '" + tosser.dir +
                        "/crashmail.prefs' SCAN >'" + tosser.dir + "/console' 2>&1 </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << fixtures::ReadFile(tosser.dir + "/console");
  EXPECT_EQ(tosser.Seen().size(), 2u) << fixtures::ReadFile(tosser.dir + "/crashmail.log");
  EXPECT_TRUE(tosser.Logged("SEEN pid")) << fixtures::ReadFile(tosser.dir + "/crashmail.log");
  EXPECT_EQ(Attributes(fixtures::ReadFile(netmail + "/2.msg")) & kSent, kSent);
}

}  // namespace
