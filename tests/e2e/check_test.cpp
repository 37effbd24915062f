// The check mode: the run itself with every change held back. Each row is a
// node state, checked first and then run for real on the same tree; the
// check must change nothing and foretell what the run then does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rows.h"

namespace {

// Rows marked unprivileged put this program in front of the node's command line. The test probes
// it with access first and skips those rows where it cannot be executed.
const char* const kRunUser = "/usr/sbin/runuser";

// Only the presence of the variable counts, so an empty value also means Wine. Tests that lean on
// Unix users or file attributes skip themselves then.
bool UnderWine() { return std::getenv("XFERWAT_WINE_EXE") != nullptr; }

// Every entry below the directory with its kind, bytes, mode and times.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info;
    // lstat describes a symbolic link itself and not what it points to, so a link that was swapped
    // for its target would show.
    lstat(entry.path().c_str(), &info);
    // st_mode holds both the file type and the permission bits. The change time is in the state
    // because a program can set the modification time back after a write, but not the change time.
    // The access time is left out, as the check is free to read files.
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + " " + std::to_string(info.st_ctim.tv_sec) + "." +
                        std::to_string(info.st_ctim.tv_nsec);
    if (entry.is_regular_file()) state += " " + fixtures::ReadFile(entry.path().string());
    tree[entry.path().string()] = state;
  }
  return tree;
}

// The values of the check's lines with this label, in order.
std::vector<std::string> Lines(const std::string& console, const std::string& label) {
  std::vector<std::string> values;
  // The check prints its labels in a column 21 wide, and padding to the full width keeps labels
  // with a common beginning apart: "activity log" padded with nine blanks does not match a line
  // that starts with "activity log entry". A label longer than 21 would be cut here and match too
  // much.
  std::string padded = label;
  padded.resize(21, ' ');
  std::size_t start = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    // A last line without a newline is still looked at; start then passes the end and the loop
    // stops.
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(start, end - start);
    // A label with nothing behind it gives an empty string, not a missing value. The blank line
    // that opens an activity log entry is compared that way.
    if (line.starts_with(padded)) values.push_back(line.substr(padded.size()));
    start = end + 1;
  }
  return values;
}

// The DOS paths (below drive C:) of the entries of a host directory that end in suffix.
std::set<std::string> Named(const harness::Node& node, const std::string& directory, const std::string& suffix) {
  // A set hands the names back sorted, so a comparison with the check's lines also asks that the
  // check prints them in that order.
  std::set<std::string> names;
  std::string host = directory.empty() ? node.root : node.Host(directory);
  // A missing directory, or a file in its place, gives no names instead of an exception. The rows
  // without a usable netmail directory need this.
  if (!std::filesystem::is_directory(host)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(host)) {
    std::string name = entry.path().filename().string();
    std::string dosDirectory = directory;
    std::replace(dosDirectory.begin(), dosDirectory.end(), '/', '\\');
    // An empty directory stands for the root of the drive and must not add a second backslash: ""
    // gives C:\2.MSG, while "FD/NETMAIL" gives C:\FD\NETMAIL\2.MSG. The suffix is compared with
    // its case.
    if (name.ends_with(suffix)) names.insert(directory.empty() ? "C:\\" + name : "C:\\" + dosDirectory + "\\" + name);
  }
  return names;
}

// A missing file and an empty one give the same answer, so a log that the run creates counts as
// entirely new.
std::string ReadIfThere(const std::string& path) {
  return std::filesystem::exists(path) ? fixtures::ReadFile(path) : std::string();
}

// Splits at CR LF. A CR LF at the very end adds no empty line, but one at the start does:
// "\r\nabc\r\n" gives "" and "abc". Text after the last CR LF is kept as a line.
std::vector<std::string> LogLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Call this before a row sets its own modes, since the recursive chmod would widen them again: a
// log at 0222 would become 0666. The capital X adds the execute bit to directories without making
// plain data files executable.
void OpenForNobody(const harness::Node& node) {
  chmod(node.dir.path.c_str(), 0755);
  std::string command = "chmod -R a+rwX '" + node.root + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// One row of the table. The defaults describe a healthy node whose last transfer went well, so a
// row names only what differs from that.
struct NodeState {
  const char* what;
  std::string transferLine = "Sent /FD/OUT/00F60001.PKT";
  // Given to both runs alike; the check gets them after its own --check.
  std::vector<std::string> args = {};
  // Runs after the node is on disk and so edits the files there. A change to the node's fields has
  // no effect until Write is called again.
  void (*prepare)(harness::Node& node) = nullptr;
  bool unprivileged = false;  // root ignores modes: both runs are made as nobody
  int exitCode = 0;           // what the real run ends with
  // Left empty, it means the check must show no subject line at all.
  std::string subject = {};   // the stored message's, as the check shows it
};
// GoogleTest finds this by argument-dependent lookup and prints the row's description in place of
// its raw bytes.
void PrintTo(const NodeState& c, std::ostream* os) { *os << c.what; }

const char* const kFileLine = "Rcvd NODELIST.Z51 incomplete";
// Besides being a transfer line, this marks the rows in which CheckRow counts semaphores as
// replaced. The comparison there is between a std::string and this pointer, so it goes by the
// text.
const char* const kPacketLine = "Rcvd 0000FFFF.MO0 incomplete";

// The node's own semaphore (2:246/1.0) and one an hour and more old.
void SemaphoresPresent(harness::Node& n) {
  fixtures::WriteFile(n.Host("FD/XW0002EA.NOT"), "");
  fixtures::WriteFile(n.Host("FD/XW123456.NOT"), "");
  // The time is set after the write, which would otherwise stamp the file anew. 08:00 lies two
  // hours before the 10:00:00 that the expected log entry in TellsWhatItHoldsBack carries.
  harness::SetFileTime(n.Host("FD/XW123456.NOT"), "2026-12-20 08:00:00");
}

// Designated initializers must follow the order of the members in NodeState, and omitted members
// take their defaults. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer in prepare.
const NodeState kStates[] = {
    {.what = "healthy, no problem"},
    {.what = "healthy, no problem, /A", .args = {"/A"}},
    {.what = "healthy, poll again", .transferLine = kPacketLine, .exitCode = 15},
    {.what = "healthy, poll again, /A", .transferLine = kPacketLine, .args = {"/A", "CRASH"}, .exitCode = 15,
     .subject = "POLL"},
    {.what = "healthy, request again", .transferLine = kFileLine, .exitCode = 13},
    {.what = "healthy, request again, /A, with a password",
     .transferLine = kFileLine,
     .args = {"/A", "KILL"},
     .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.PWD"), "2:246/1 SECRET\r\n"); },
     .exitCode = 13,
     .subject = "NODELIST.Z51 !<password>"},
    {.what = "healthy, send again", .transferLine = "Sent FILE.ZIP incomplete", .exitCode = 14},
    {.what = "healthy, send again, /A", .transferLine = "Sent FILE.ZIP incomplete", .args = {"/A", "IMM"},
     .exitCode = 14, .subject = "FILE.ZIP"},
    {.what = "an activity log that may be written, not read",
     .prepare =
         [](harness::Node& n) {
           OpenForNobody(n);
           fixtures::WriteFile(n.Host("FD/XFERWAT.LOG"), "old\r\n");
           // With 0222 the log can be opened for writing but not for reading, also by its owner
           // unless that is root, hence the run as nobody.
           chmod(n.Host("FD/XFERWAT.LOG").c_str(), 0222);
         },
     .unprivileged = true,
     .exitCode = 105},
    {.what = "SETUP.FD unreadable",
     .prepare =
         [](harness::Node& n) {
           OpenForNobody(n);
           // 0200 leaves nobody without any access; only the owner keeps the write bit.
           chmod(n.Host("FD/SETUP.FD").c_str(), 0200);
         },
     .unprivileged = true,
     .exitCode = 24},
    {.what = "LASTCALL.FD missing", .prepare = [](harness::Node& n) { unlink(n.Host("FD/LASTCALL.FD").c_str()); },
     .exitCode = 22},
    {.what = "the activity log's directory missing", .args = {"/L:C:\\LOGS\\XW.LOG"}, .exitCode = 3},
    {.what = "the /N: directory missing", .transferLine = kPacketLine, .args = {"/N:C:\\NOSEM"}, .exitCode = 15},
    {.what = "an empty netmail field, /A",
     .transferLine = kFileLine,
     .args = {"/A"},
     .prepare =
         [](harness::Node& n) {
           n.setup.netmailDir = "";
           // The node was already written with its usual netmail field, so the emptied one reaches
           // SETUP.FD only through this second Write.
           n.Write();
         },
     .exitCode = 13,
     .subject = "NODELIST.Z51"},
    {.what = "a netmail directory that refuses files, /A",
     .transferLine = kFileLine,
     .args = {"/A"},
     .prepare =
         [](harness::Node& n) {
           OpenForNobody(n);
           // 0555 lets nobody list and enter the directory but create nothing in it, so the run
           // fails when it comes to store the message.
           chmod(n.Host("FD/NETMAIL").c_str(), 0555);
         },
     .unprivileged = true,
     .exitCode = 5},
    // The run meets the names it cannot list as taken (80) and goes on to
    // the next, storing 4.MSG; the check answered 5 for them and foretold
    // the end 4.
    {.what = "a netmail directory that may be written, not listed, /A",
     .transferLine = kFileLine,
     .args = {"/A"},
     .prepare =
         [](harness::Node& n) {
           for (const char* name : {"1.MSG", "2.MSG", "3.MSG"}) fixtures::WriteFile(n.Host("FD/NETMAIL/") + name, "");
           OpenForNobody(n);
           // 0333 lets nobody enter the directory and create files there but not list it. The test
           // process itself is root in these rows, so Named can still list the directory before
           // and after the run.
           chmod(n.Host("FD/NETMAIL").c_str(), 0333);
         },
     .unprivileged = true,
     .exitCode = 13,
     .subject = "NODELIST.Z51"},
    {.what = "a netmail path that is a file, /A",
     .transferLine = kFileLine,
     .args = {"/A"},
     .prepare =
         [](harness::Node& n) {
           // The directory has to go before a file can take its name.
           std::filesystem::remove_all(n.Host("FD/NETMAIL"));
           fixtures::WriteFile(n.Host("FD/NETMAIL"), "");
         },
     .exitCode = 5},
    {.what = "stale and own semaphores, packet broke off", .transferLine = kPacketLine,
     .prepare = SemaphoresPresent, .exitCode = 15},
    {.what = "stale and own semaphores, no problem", .prepare = SemaphoresPresent},
    {.what = "a mailer log ending in 0x1A",
     .transferLine = kFileLine,
     .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/FD.LOG"), n.mailerLog + "\x1A"); },
     .exitCode = 13},
    {.what = "an activity log ending in 0x1A",
     .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.LOG"), "old\r\n\x1A\x1A"); }},
    // Read as one line before, which answered "No problem" over a broken file.
    {.what = "an LF-only mailer log",
     .transferLine = kFileLine,
     .prepare =
         [](harness::Node& n) {
           std::string log = n.mailerLog;
           // Erasing one character at the match drops the CR and keeps the LF. Each pass removes
           // one CR LF pair, so the search from the start comes to an end.
           for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n")) log.erase(at, 1);
           fixtures::WriteFile(n.Host("FD/FD.LOG"), log);
         },
     .exitCode = 13},
    // The TAB went into the subject before.
    {.what = "a password file with a TAB, /A",
     .transferLine = kFileLine,
     .args = {"/A"},
     .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.PWD"), "2:246/1\tSECRET\r\n"); },
     .exitCode = 13,
     .subject = "NODELIST.Z51 !<password>"},
    // The mark tells nothing of the password's length.
    {.what = "a password of one character, /A",
     .transferLine = kFileLine,
     .args = {"/A"},
     .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.PWD"), "2:246/1 X\r\n"); },
     .exitCode = 13,
     .subject = "NODELIST.Z51 !<password>"},
    {.what = "a /P: file missing, /A", .transferLine = kFileLine, .args = {"/A", "/P:C:\\NONE.PWD"}, .exitCode = 13,
     .subject = "NODELIST.Z51"},
};

// A temporary message name is random: eight hex digits before ".$$$".
std::string MaskTemporaryName(std::string text) {
  // The mask is as long as what it replaces, so positions stay valid and the search can go on from
  // at + 1. For example "1A2B3C4D.$$$" becomes "########.$$$". The test for 8 keeps at - 8 from
  // wrapping below zero.
  for (std::size_t at = text.find(".$$$"); at != std::string::npos && at >= 8; at = text.find(".$$$", at + 1)) {
    text.replace(at - 8, 8, "########");
  }
  return text;
}

// These are the codes of a run that reached its verdict: 0 for no problem, 13 for a file to
// request again, 14 for a file to send again, 15 for a poll. The other codes in the table are
// failures, for which the check itself ends with 1.
bool IsVerdict(int exitCode) { return exitCode == 0 || exitCode == 13 || exitCode == 14 || exitCode == 15; }

class CheckRow : public testing::TestWithParam<NodeState> {};

TEST_P(CheckRow, ForetellsTheRunAndChangesNothing) {
  const NodeState& c = GetParam();
  // Switching to nobody takes root, and under Wine the Unix modes and the wrapper do not apply.
  // Where the row cannot be staged it is skipped, not passed.
  if (c.unprivileged && (geteuid() != 0 || access(kRunUser, X_OK) != 0 || UnderWine())) {
    GTEST_SKIP() << "needs root and " << kRunUser << " to run as nobody, natively";
  }
  SCOPED_TRACE(c.what);
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(c.transferLine);
  // The order matters: the transfer line goes into the node before Write puts the log on disk, and
  // prepare then spoils what was written.
  node.Write();
  if (c.prepare != nullptr) c.prepare(node);
  harness::RunOptions options;
  if (c.unprivileged) options.wrapper = {kRunUser, "-u", "nobody", "--"};
  // These names are taken before the check but serve as the baseline for the real run. That holds
  // because the tree comparison below demands that the check leaves the directory as it was.
  std::set<std::string> semaphoresBefore = Named(node, "FD", ".NOT");
  std::set<std::string> messagesBefore = Named(node, "FD/NETMAIL", ".MSG");
  // An empty netmail field stores the message in the root of the drive of
  // FD; a run that took it for the current directory would write there.
  options.cwd = node.root;
  std::string logBefore = ReadIfThere(node.Host("FD/XFERWAT.LOG"));
  // Taken after the last preparation and directly before the check, so that a difference can only
  // come from the check.
  auto before = Tree(node.dir.path);

  options.args = {"--check"};
  options.args.insert(options.args.end(), c.args.begin(), c.args.end());
  harness::RunResult check = node.Run(options);
  // This must stand before the real run, which changes the same tree.
  EXPECT_EQ(Tree(node.dir.path), before) << check.console;

  options.args = c.args;
  harness::RunResult run = node.Run(options);
  // A fatal assertion, because the comparisons below use the run as their yardstick and mean
  // little if it ended otherwise than the row intends.
  ASSERT_EQ(run.exitCode, c.exitCode) << run.console << run.errors;
  // The check's own exit code tells only whether the run would reach a verdict: a run ending with
  // 13 makes the check end with 0, one ending with 22 makes it end with 1. The run's code itself
  // stands in the "exit code" line.
  EXPECT_EQ(check.exitCode, IsVerdict(run.exitCode) ? 0 : 1) << check.console;
  EXPECT_EQ(Lines(check.console, "exit code"), std::vector<std::string>{std::to_string(run.exitCode)});
  // Both sides are masked since check and run each draw their own random name.
  EXPECT_EQ(MaskTemporaryName(check.errors), MaskTemporaryName(run.errors));
  // A run that shows its verdict and then fails has the check show that verdict too.
  bool verdictShown = IsVerdict(run.exitCode) || run.console.find("exiting with errorlevel") != std::string::npos;
  // The check prints exactly one "none" line when the run stops early, so anything else counts as
  // a verdict shown. A run that prints its errorlevel and then fails to store the message is such
  // a case, although its exit code is no verdict.
  EXPECT_EQ(Lines(check.console, "verdict") != std::vector<std::string>{"none: the run ends before its verdict"},
            verdictShown)
      << check.console << run.console;

  std::set<std::string> semaphoresAfter = Named(node, "FD", ".NOT");
  std::vector<std::string> removed;
  for (const std::string& name : semaphoresBefore) {
    // A semaphore that is deleted and created again has the same name before and after, so a plain
    // difference of the two sets would miss it. After a broken packet the names found before
    // therefore all count as removed, and those found after all count as set.
    if (semaphoresAfter.count(name) == 0 || c.transferLine == kPacketLine) removed.push_back(name);
  }
  std::vector<std::string> set;
  for (const std::string& name : semaphoresAfter) {
    if (semaphoresBefore.count(name) == 0 || c.transferLine == kPacketLine) set.push_back(name);
  }
  EXPECT_EQ(Lines(check.console, "semaphore removed"), removed);
  EXPECT_EQ(Lines(check.console, "semaphore set"), set);

  std::vector<std::string> message;
  for (const std::string& name : Named(node, "FD/NETMAIL", ".MSG")) {
    // Messages that a row put there itself are no work of the run and are left out.
    if (messagesBefore.count(name) == 0) message.push_back(name);
  }
  // The root of the drive is not compared with an earlier state: the rows put no message there, so
  // one found there was stored by the run. This serves the row with the empty netmail field.
  for (const std::string& name : Named(node, "", ".MSG")) message.push_back(name);
  // A run that stores nothing leaves the list empty, and the check must then print no message
  // line.
  EXPECT_EQ(Lines(check.console, "message"), message);
  std::vector<std::string> subject;
  if (!c.subject.empty()) subject.push_back(c.subject);
  EXPECT_EQ(Lines(check.console, "  subject"), subject);

  std::string logAfter = ReadIfThere(node.Host("FD/XFERWAT.LOG"));
  // The old log counts only up to its first 0x1A, the DOS end-of-file mark, as the run cuts it
  // there before it appends. From "old\r\n\x1A\x1A" the part kept is the 5 bytes "old\r\n", and
  // what follows them afterwards is the new entry. Without a mark, find gives npos and substr
  // takes the whole log.
  if (logAfter.starts_with(logBefore.substr(0, logBefore.find('\x1A')))) {
    EXPECT_EQ(Lines(check.console, "activity log entry"),
              LogLines(logAfter.substr(logBefore.substr(0, logBefore.find('\x1A')).size())));
  }
}

// The test names are made from the what field of the rows.
INSTANTIATE_TEST_SUITE_P(States, CheckRow, testing::ValuesIn(kStates), rows::NamedBy<&NodeState::what>());

TEST(Check, TellsWhatItHoldsBack) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "2:246/1 SECRET\r\n");
  // The closing 0x1A makes the run cut the log first, which brings the "cut" line into the
  // expected text: "old\r\n" is the 5 bytes that remain.
  fixtures::WriteFile(node.Host("FD/XFERWAT.LOG"), "old\r\n\x1A");
  // The switches are in lower case here and in upper case in the table; both must be understood.
  harness::RunResult r = node.Run({"--check", "/a", "kill"});
  EXPECT_EQ(r.exitCode, 0);
  // The part before "log line" names host paths, which differ from one temporary node to the next,
  // so the exact comparison starts after it.
  std::string tail = MaskTemporaryName(r.console.substr(r.console.find("log line")));
  // The 163 bytes are the four entry lines with CR LF after each: 2 + 45 + 66 + 50. The attributes
  // add up from their bits, 0x0001 private, 0x0080 kill sent, 0x0100 local and 0x0800 file
  // request, to 0x0981. The 126 in the date is the year counted from 1900.
  EXPECT_EQ(tail,
            "log line             + 20 Dec 10:00:00 FD  Rcvd NODELIST.Z51 incomplete\n"
            "verdict              an outbound call received part of a file: request it again\n"
            "exit code            13\n"
            "activity log entry   \n"
            "activity log entry   ----------  Sun Dec 20 126, XFERWATCH 2.8 \xE1\n"
            "activity log entry   ! 10:00:00  File NODELIST.Z51 from 2:246/1.0 incomplete received\n"
            "activity log entry   R 10:00:00  New Request from 2:246/1.0 initiated\n"
            "message              C:\\FD\\NETMAIL\\2.MSG\n"
            "  to                 Sysop\n"
            "  subject            NODELIST.Z51 !<password>\n"
            "  attributes         0x0981 (private, kill sent, local, file request)\n"
            "  kludge             INTL 2:246/1 2:2490/1000\n"
            "  kludge             PID: XFERWATCH 2.8 \xE1\n"
            "held back            cut C:\\FD\\XFERWAT.LOG to 5 bytes\n"
            "held back            write 163 bytes to C:\\FD\\XFERWAT.LOG\n"
            "held back            create C:\\FD\\NETMAIL\\########.$$$\n"
            "held back            write 240 bytes to C:\\FD\\NETMAIL\\########.$$$\n"
            "held back            rename C:\\FD\\NETMAIL\\########.$$$ to C:\\FD\\NETMAIL\\2.MSG\n"
            "not foreseen         a full disk, a console that fails\n");
  EXPECT_EQ(r.errors, "");
}

// A log named without a drive lands in the current directory: the check
// shows where, in full.
TEST(Check, ShowsTheFullPathOfARelativeLog) {
  harness::Node node;
  node.Write();
  harness::RunOptions options = node.Options({"--check", "/L:xw.log"});
  // The working directory is what the relative name resolves against, so the expected host path
  // lies below FD. The name is given as xw.log and shown in upper case.
  options.cwd = node.Host("FD");
  harness::RunResult r = node.Run(options);
  EXPECT_EQ(Lines(r.console, "activity log"),
            std::vector<std::string>{"XW.LOG -> " + harness::ShownHostPath(node.Host("FD/XW.LOG")) +
                                     ": missing, will be created"});
}

// A reader that leaves after three lines ends the check quietly.
// Files are made in an append-only directory, but none renamed or removed
// there: the check tells it as the run meets it. Linux tells the attribute.
TEST(Check, AnAppendOnlyDirectoryKeepsItsEntries) {
  // Setting the append-only attribute takes root and the chattr tool.
  if (UnderWine() || geteuid() != 0 || std::system("command -v chattr >/dev/null") != 0) {
    GTEST_SKIP() << "needs root and chattr, natively";
  }
  harness::Node node;
  // Gone before the node, whose directory then can be removed.
  struct Unlocked {
    std::string path;
    // The destructor also runs when an assertion leaves the test early. Its result is dropped
    // because the attribute may never have been set.
    ~Unlocked() { (void)std::system(("chattr -a '" + path + "' 2>/dev/null").c_str()); }
  } unlocked{node.Host("FD/NETMAIL")};
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  ASSERT_EQ(std::system(("chattr +a '" + node.Host("FD/NETMAIL") + "'").c_str()), 0);
  harness::RunResult check = node.Run({"--check", "/A"});
  harness::RunResult run = node.Run({"/A"});
  // The temporary message can be created here but not renamed to its number, which ends the run
  // with 4.
  EXPECT_EQ(run.exitCode, 4) << run.console << run.errors;
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(Lines(check.console, "exit code"), std::vector<std::string>{std::to_string(run.exitCode)});
  EXPECT_EQ(MaskTemporaryName(check.errors), MaskTemporaryName(run.errors));
}

// The run takes its temporary message away again when no number is left:
// that removal is a change like the others.
TEST(Check, ListsTheRemovalOfTheTemporaryMessage) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kFileLine);
  node.Write();
  // One file with the highest number is enough to leave none free, as the run counts on from the
  // highest it finds; the lower numbers need not be filled.
  fixtures::WriteFile(node.Host("FD/NETMAIL/65535.MSG"), "");
  harness::RunResult r = node.Run({"--check", "/A"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.console, "exit code"), std::vector<std::string>{"4"});
  std::vector<std::string> held = Lines(MaskTemporaryName(r.console), "held back");
  ASSERT_FALSE(held.empty());
  // The removal must come last, after the lines for making and writing the same temporary file.
  EXPECT_EQ(held.back(), "remove C:\\FD\\NETMAIL\\########.$$$");
  EXPECT_EQ(Lines(r.console, "message"), std::vector<std::string>{});
}

TEST(Check, AReaderThatLeavesEndsItQuietly) {
  harness::Node node;
  node.Write();
  harness::RunOptions options = node.Options({});
  // The shell takes the first word after the script as $0 and the rest as $@, so the node's
  // program and arguments land in the pipe as given. head closes its end after three lines, and
  // later output then meets a broken pipe. The pipeline's status is that of head, which is why
  // only standard error is tested.
  options.wrapper = {"/bin/sh", "-c", "\"$0\" \"$@\" | head -3 >/dev/null"};
  options.args = {"--check"};
  harness::RunResult r = node.Run(options);
  EXPECT_EQ(r.errors, "");
}

// After an inbound call the receiver acts; the verdict names which side
// that is for each direction of the transfer, as the run's console does.
TEST(Check, TheInboundVerdictIsTrueForEachDirection) {
  struct Case {
    std::string transferLine;
    std::string verdict;
    std::string console;  // the run's own verdict line
  };
  const std::string packetLine = "It was a mailpacket, receiver should poll again!\n";
  const std::string fileLine = "It was a file, receiver should request again!\n";
  // "Rcvd Sent" shows that the first word decides the direction. The run's own line does not tell
  // the directions apart, so all file rows share one text and all packet rows the other.
  const Case cases[] = {
      {"Rcvd NODELIST.Z51 incomplete",
       "an inbound call brought part of a file: this node, the receiver, should request it again", fileLine},
      {"Sent NODELIST.Z51 incomplete",
       "an inbound call took part of a file from this node: the other side, the receiver, requests it again",
       fileLine},
      {"Rcvd Sent NODELIST.Z51 incomplete",
       "an inbound call brought part of a file: this node, the receiver, should request it again", fileLine},
      {"NODELIST.Z51 incomplete",
       "an inbound file broke off that names no direction: the receiver should request it again", fileLine},
      {kPacketLine, "an inbound call brought part of a mail packet: this node, the receiver, should poll again",
       packetLine},
      {"Sent 0000FFFF.MO0 incomplete",
       "an inbound call took part of a mail packet from this node: the other side, the receiver, polls again",
       packetLine},
      {"0000FFFF.MO0 incomplete",
       "an inbound mail packet broke off that names no direction: the receiver should poll again", packetLine},
  };
  for (const Case& c : cases) {
    harness::Node node;
    // The larger stamp marks the later call: 3000 against 2000 makes the inbound one the last.
    node.lastCall.inbound.stamp = 3000;
    node.lastCall.outbound.stamp = 2000;
    node.mailerLog = harness::CallEndingWith(c.transferLine);
    node.Write();
    harness::RunResult check = node.Run({"--check", "/A"});
    EXPECT_EQ(check.exitCode, 0) << c.transferLine;
    EXPECT_EQ(Lines(check.console, "verdict"), std::vector<std::string>{c.verdict}) << c.transferLine;
    harness::RunResult run = node.Run({"/A"});
    // Even with /A a broken inbound transfer ends with 0, where the same line after an outbound
    // call ends with 13 or 15.
    EXPECT_EQ(run.exitCode, 0) << c.transferLine;
    EXPECT_TRUE(run.console.ends_with(c.console)) << c.transferLine << "\n" << run.console;
  }
}

// Whether a file request would carry a password, and when no line is the
// node's, what in the file may be why; the password itself never shows.
TEST(Check, SaysWhetherALineOfThePasswordFileIsTheNodes) {
  const std::string none = "no line is the node's (2:246/1.0): requests go without a password";
  struct Case {
    const char* what;
    std::string file;
    std::string line;
  };
  // The UTF-16 text needs its length of 24, 2 for the mark and 2 for each of 11 characters, since
  // a plain literal would end at the first zero byte. The literals are split where a digit follows
  // an escape: "\0" before "4" would otherwise be read as one octal escape, and "\xBF" before "2"
  // as one longer hex escape.
  const Case cases[] = {
      {"the node's line", "2:246/1 SECRET\r\n", "a line is the node's (2:246/1.0)"},
      {"after a byte order mark", "\xEF\xBB\xBF" "2:246/1 SECRET\r\n", "a line is the node's (2:246/1.0)"},
      {"other nodes only", "2:246/9 NINE\r\n", none},
      {"a blank first", "2:246/9 NINE\r\n 2:246/1 SECRET\r\n", none + "; line 2 starts with a blank"},
      {"UTF-16", std::string("\xFF\xFE" "2\0:\0" "2\0" "4\0" "6\0/\0" "1\0 \0S\0\r\0\n\0", 24),
       none + "; the file is in UTF-16, where the address is not as text: save it as plain text"},
  };
  for (const Case& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(kFileLine);
    node.Write();
    fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), c.file);
    harness::RunResult r = node.Run({"--check", "/A"});
    EXPECT_EQ(r.exitCode, 0) << c.what;
    EXPECT_EQ(Lines(r.console, "password"), std::vector<std::string>{c.line}) << c.what;
    // Searching the whole console, not only the password line, also covers the message's subject,
    // where the password would stand.
    EXPECT_EQ(r.console.find("SECRET"), std::string::npos) << c.what;
  }
  // After an inbound call no request is written, and no line is looked for.
  harness::Node node;
  node.lastCall.inbound.stamp = 3000;
  node.lastCall.outbound.stamp = 2000;
  node.Write();
  fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "2:246/9 NINE\r\n");
  // The file holds only another node's line, which after an outbound call would be reported; here
  // the line must be absent altogether.
  EXPECT_TRUE(Lines(node.Run({"--check"}).console, "password").empty());
}

// The listing before the run's answer names host paths: Linux only.
TEST(CheckListing, AHealthyNodeShowsEveryPath) {
  harness::Node node;
  node.Write();
  fixtures::WriteFile(node.Host("FD/XFERWAT.PWD"), "2:246/1 SECRET\r\n");
  // The missing LOGS directory ends the run early, so the listing lacks the "last call" and
  // "password" lines that the second check below shows.
  harness::RunResult r = node.Run({"--check", "/a", "kill", "/L:C:\\LOGS\\XW.LOG"});
  const std::string& c = node.root;
  // The run ends at the activity log, before it reads LASTCALL.FD.
  EXPECT_EQ(r.console.substr(0, r.console.find("verdict")),
            "FD                   C:\\FD\n"
            "SETUP.FD             C:\\FD\\setup.fd -> " + c + "/FD/SETUP.FD: found\n"
            "LASTCALL.FD          C:\\FD\\LASTCALL.FD -> " + c + "/FD/LASTCALL.FD: found\n"
            "mailer log           C:\\FD\\FD.LOG -> " + c + "/FD/FD.LOG: found\n"
            "activity log         C:\\LOGS\\XW.LOG -> " + c + "/LOGS/XW.LOG: missing, and so is its directory\n"
            "netmail directory    C:\\FD\\NETMAIL\\ -> " + c + "/FD/NETMAIL: found\n"
            "semaphore directory  C:\\FD\\ -> " + c + "/FD: found\n"
            "password file        C:\\FD\\xferwat.pwd -> " + c + "/FD/XFERWAT.PWD: found\n"
            "switches             auto mode yes, CRASH no, IMM no, KILL yes\n");
  EXPECT_EQ(r.exitCode, 1);

  r = node.Run({"--check"});
  EXPECT_EQ(r.exitCode, 0) << r.console;
  EXPECT_EQ(r.console.substr(0, r.console.find("log line")),
            "FD                   C:\\FD\n"
            "SETUP.FD             C:\\FD\\setup.fd -> " + c + "/FD/SETUP.FD: found\n"
            "LASTCALL.FD          C:\\FD\\LASTCALL.FD -> " + c + "/FD/LASTCALL.FD: found\n"
            "last call            outbound, Remote Node, 2:246/1.0\n"
            "mailer log           C:\\FD\\FD.LOG -> " + c + "/FD/FD.LOG: found\n"
            "activity log         C:\\FD\\XFERWAT.LOG -> " + c +
                                  "/FD/XFERWAT.LOG: missing, will be created\n"
                                  "netmail directory    C:\\FD\\NETMAIL\\ -> " + c + "/FD/NETMAIL: found\n"
                                  "semaphore directory  C:\\FD\\ -> " + c + "/FD: found\n"
                                  "password file        C:\\FD\\xferwat.pwd -> " + c + "/FD/XFERWAT.PWD: found\n"
                                  "password             a line is the node's (2:246/1.0)\n"
                                  "switches             auto mode no, CRASH no, IMM no, KILL no\n");
  EXPECT_EQ(r.errors, "");
}

struct BrokenNode {
  const char* what;
  // Gets the options as well as the node, since some faults lie in the environment or the command
  // line and not in the files.
  void (*prepare)(harness::Node& node, harness::RunOptions& options) = nullptr;
  std::string line;  // "@" stands for the host directory of drive C:
  int exitCode = 1;
};

TEST(CheckListing, ABrokenNodeNamesItsFaultAndEndsWithOne) {
  const BrokenNode cases[] = {
      {"no FD", [](harness::Node&, harness::RunOptions& o) { o.unset = {"FD"}; },
       "FD                   not set\n"},
      {"drive unmapped", [](harness::Node&, harness::RunOptions& o) { o.unset = {"XFERWAT_DRIVE_C"}; },
       "SETUP.FD             C:\\FD\\setup.fd -> (no host path): no such drive (XFERWAT_DRIVE_C is not set)\n"},
      {"SETUP.FD read-only", [](harness::Node& n, harness::RunOptions&) { chmod(n.Host("FD/SETUP.FD").c_str(), 0444); },
       "SETUP.FD             C:\\FD\\setup.fd -> @/FD/SETUP.FD: read-only\n"},
      {"SETUP.FD corrupted",
       [](harness::Node& n, harness::RunOptions&) {
         n.setup.signature = "Nope!";
         // The node was written in good order before, so the spoiled signature needs another Write
         // to reach the file.
         n.Write();
       },
       // The listing tells what stands there; the run's own line on standard error says why it is refused.
       "SETUP.FD             C:\\FD\\setup.fd -> @/FD/SETUP.FD: found\n"},
      {"SETUP.FD a directory",
       [](harness::Node& n, harness::RunOptions&) {
         unlink(n.Host("FD/SETUP.FD").c_str());
         fixtures::MakeDirectories(n.Host("FD/SETUP.FD"));
       },
       "SETUP.FD             C:\\FD\\setup.fd -> @/FD/SETUP.FD: a directory where a file belongs\n"},
      {"LASTCALL.FD missing", [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/LASTCALL.FD").c_str()); },
       "LASTCALL.FD          C:\\FD\\LASTCALL.FD -> @/FD/LASTCALL.FD: missing\n"},
      {"mailer log missing", [](harness::Node& n, harness::RunOptions&) { unlink(n.Host("FD/FD.LOG").c_str()); },
       "mailer log           C:\\FD\\FD.LOG -> @/FD/FD.LOG: missing\n"},
      {"activity log on an unmapped drive", [](harness::Node&, harness::RunOptions& o) { o.args = {"/L:E:\\XW.LOG"}; },
       "activity log         E:\\XW.LOG -> (no host path): no such drive (XFERWAT_DRIVE_E is not set)\n"},
      {"netmail directory missing in auto mode",
       [](harness::Node& n, harness::RunOptions& o) {
         // rmdir removes only an empty directory, so this row relies on a freshly written node
         // having no messages.
         rmdir(n.Host("FD/NETMAIL").c_str());
         o.args = {"/A"};
       },
       // Without a repair to store the run never opens it: it answers 0, and so does the check now.
       "netmail directory    C:\\FD\\NETMAIL\\ -> @/FD/NETMAIL: missing\n", 0},
      {"semaphore directory a file",
       [](harness::Node& n, harness::RunOptions& o) {
         fixtures::WriteFile(n.Host("SEM"), "");
         o.args = {"/N:C:\\SEM"};
       },
       // The run finds no semaphores there and answers 0, and so does the check now.
       "semaphore directory  C:\\SEM -> @/SEM: a file where a directory belongs\n", 0},
  };
  for (const BrokenNode& c : cases) {
    harness::Node node;
    node.Write();
    harness::RunOptions options;
    c.prepare(node, options);
    // Put in front after prepare has run, because some rows assign the whole argument list and
    // would wipe out an earlier --check.
    options.args.insert(options.args.begin(), "--check");
    harness::RunResult r = node.Run(options);
    std::string line = c.line;
    // The host directory differs for each node, so it is filled in only now that the node exists.
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@')) line.replace(at, 1, node.root);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.console;
    EXPECT_NE(r.console.find(line), std::string::npos) << c.what << "\n" << r.console;
    // In these rows a verdict is shown exactly when the check ends with 0. That is narrower than
    // in CheckRow, where a run can show its verdict and still fail afterwards.
    bool verdict = r.console.find("verdict              none: the run ends before its verdict\n") == std::string::npos;
    EXPECT_EQ(verdict, c.exitCode == 0) << c.what;
  }
}

}  // namespace
