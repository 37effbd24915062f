// Hostile input, run through the binary: mailer files of the wrong shape or
// kind, logs and password files of binary junk and endless lines, switch and
// FD values of no sense, crowded and odd directories. Each run ends with its
// documented exit code or completes, in bounded time, and changes nothing
// but what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rows.h"

namespace {

namespace fs = std::filesystem;

using Env = std::vector<std::pair<std::string, std::string>>;

// This is input, the last line of the mailer log RunHostile lays down, while the constants from
// kRequested to kNoLog are output. They are compared whole with the last line a run prints, so one
// changed letter in the program's wording fails each row that names it.
const std::string kRequestLine = "Rcvd NODELIST.Z51 incomplete";
const std::string kRequested = "Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!";
const std::string kNoProblem = "No problem, received/sent Files OK!";
const std::string kNoSetup = "Configuration-file SETUP.FD not found - aborting!";
const std::string kNoLastCall = "Information-file C:\\FD\\LASTCALL.FD not found - aborting!";
const std::string kNoLog = "No valid Logfile found, aborting!";
// Well past the 71 characters to which the rows below expect a switch value or the FD variable to
// be cut, so a row that uses it tests the cut as well as the length.
const std::string k300 = std::string(300, 'X');
// The literal is split before "ber" because a hex escape takes in every hex digit that follows it,
// and b and e are hex digits. Where the program upper-cases a name, the rows expect the three
// letters to become BER and the bytes around them to stay as they are.
const std::string kNonAscii = "\xC3\x9C" "ber\xE1\x81\xFF";  // UTF-8, code page 437 and stray bytes

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// ---------------------------------------------------------------- hostile entries

void MakeFifo(const std::string& path) {
  // node.Write() may have left a plain file under this name, and mkfifo fails with EEXIST on a
  // name that is taken. Removing a name that is not there is no error.
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// bind creates the socket's entry in the directory, which is all the test wants: nothing ever
// listens on it.
void MakeSocket(const std::string& path) {
  int handle = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(handle, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that the closing NUL which strcpy adds below still fits in sun_path. A long
  // temporary directory therefore stops the helper here instead of overrunning the array.
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::strcpy(address.sun_path, path.c_str());
  EXPECT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  // Closing the handle leaves the entry in place, since a bound name stays until it is unlinked.
  close(handle);
}

// fs::remove takes a file or an empty directory. It throws on a directory that holds something, so
// this helper is for names that are files on the default node.
void MakeDirectoryAt(const std::string& path) {
  fs::remove(path);
  fs::create_directory(path);
}

// The entry and a second name point at each other.
void MakeLinkLoop(const std::string& path) {
  // For SETUP.FD the two links are SETUP.FD -> SETUP.FD.LOOP and SETUP.FD.LOOP -> SETUP.FD. The
  // targets are bare file names, which resolve against the directory of the link itself, so
  // opening either name runs in circles until the system gives up with ELOOP.
  fs::remove(path);
  fs::create_symlink(fs::path(path).filename().string() + ".LOOP", path);
  fs::create_symlink(fs::path(path).filename(), path + ".LOOP");
}

// A gigabyte that costs no disk: a sparse run of NULs, then the bytes.
void WriteAfterGigabyte(const std::string& path, const std::string& bytes) {
  constexpr off_t kGigabyte = off_t{1} << 30;
  int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(handle, 0);
  // Growing the file this way leaves a hole that reads as NULs. The bytes then go in at offset
  // 1,073,741,824, right behind it, so they continue the line of NULs unless they begin with a
  // line end of their own.
  ASSERT_EQ(ftruncate(handle, kGigabyte), 0);
  ASSERT_EQ(pwrite(handle, bytes.data(), bytes.size(), kGigabyte), static_cast<ssize_t>(bytes.size()));
  close(handle);
}

// Empty files, made quickly.
void MakeEmptyFiles(const std::string& directory, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    // O_EXCL makes a name that is already there fail the test, so the names must differ from each
    // other and from what the directory holds. The directory itself must exist.
    int handle = open((directory + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(handle, 0) << name;
    close(handle);
  }
}

// ---------------------------------------------------------------- what a run may change

// Every entry below a directory; big files by size and time, not bytes.
using Snapshot = std::map<std::string, std::string>;

// Maps each path relative to the root, such as c/FD/FD.LOG, to a text that starts with its kind,
// so that a file replaced by a directory or a link counts as a change. lstat looks at a link
// itself rather than its target, and FIFOs and sockets are never opened, because a read of a FIFO
// could block the test.
Snapshot Take(const std::string& root) {
  Snapshot snapshot;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    // The limit is 16 MiB. The log of a gigabyte is above it and is told by its size and its time
    // to the nanosecond, while the files of a megabyte are still compared byte for byte.
    if (S_ISREG(info.st_mode) && info.st_size > (1 << 24)) {
      snapshot[name] = "big file " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
                       "." + std::to_string(info.st_mtim.tv_nsec);
    } else if (S_ISREG(info.st_mode)) {
      snapshot[name] = "file " + (info.st_size == 0 ? "" : fixtures::ReadFile(entry.path().string()));
    } else if (S_ISLNK(info.st_mode)) {
      snapshot[name] = "link " + fs::read_symlink(entry.path()).string();
    } else {
      // The type bits alone are kept, so changed permissions or times of a directory, FIFO or
      // socket go unnoticed.
      snapshot[name] = "kind " + std::to_string(info.st_mode & S_IFMT);
    }
  }
  return snapshot;
}

// The last line with something in it, without its CR.
std::string LastLine(const std::string& console) {
  // Each line loses its CRs before it is tested for being empty. For "A\r\n\r\n" the second line
  // is a lone CR, becomes empty and leaves "A" as the result. Output with no text at all gives an
  // empty string.
  std::string last;
  std::size_t start = 0;
  while (start < console.size()) {
    std::size_t end = console.find('\n', start);
    // A last line without a line end runs to the end of the text; start then lands one past it and
    // the loop stops.
    if (end == std::string::npos) end = console.size();
    std::string line = console.substr(start, end - start);
    std::erase(line, '\r');
    if (!line.empty()) last = line;
    start = end + 1;
  }
  return last;
}

// The rows fill this struct by position, so the order of the fields matters, and the ones with
// defaults stand last so that most rows can leave them out. make is a plain function pointer,
// which means that a lambda given for it cannot capture anything.
struct HostileCase {
  const char* what;
  void (*make)(harness::Node& node);  // lays the hostile input on the default node
  std::vector<std::string> args;
  Env env;
  int exitCode;
  std::string lastLine;
  std::string message = "";            // the new message's name below C:, empty for none
  std::string subject = "NODELIST.Z51";
  std::vector<std::string> mayChange = {};  // more entries the run writes, by prefix
  std::uint16_t attributes = 0x0901;
};
// googletest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

// The default node: an outbound call to 2:246/1 whose file broke off.
// Returns what the node holds afterwards.
Snapshot RunHostile(const HostileCase& c) {
  SCOPED_TRACE(c.what);
  harness::Node node;
  node.mailerLog = harness::CallEndingWith(kRequestLine);
  node.Write();
  // It lies beside the node's C: tree but under the same root, so Take sees what lands there; the
  // row with an activity log without a drive names its file as cwd/ and 71 letters.
  std::string cwd = node.dir.path + "/cwd";  // where a path without a drive lands
  fs::create_directory(cwd);
  // The node is complete on disk before make changes it, and the snapshot comes after make. Taken
  // earlier, it would report the hostile entries themselves as changes made by the run.
  c.make(node);
  Snapshot before = Take(node.dir.path);

  harness::RunOptions options;
  options.args = c.args;
  options.env = c.env;
  options.cwd = cwd;
  // This is the bounded time of the tests. A run that blocks, for example on opening a FIFO that
  // nobody writes to, is reported through timedOut.
  options.timeoutSeconds = 60;
  harness::RunResult r = node.Run(options);

  EXPECT_FALSE(r.timedOut) << r.console;
  EXPECT_EQ(r.exitCode, c.exitCode) << r.console;
  EXPECT_EQ(LastLine(r.console), c.lastLine) << r.console;
  Snapshot after = Take(node.dir.path);
  if (!c.message.empty()) {
    // If the message was not written, operator[] adds an empty entry for it. The comparison fails
    // on that, and the loop over after stays quiet, because the message's name is put on the
    // allowed list below.
    EXPECT_EQ(after["c/" + c.message], "file " + expected::MessageFile({c.subject, c.attributes})) << r.console;
  }
  std::vector<std::string> mayChange = c.mayChange;
  mayChange.push_back("c/FD/XFERWAT.LOG");
  if (!c.message.empty()) mayChange.push_back("c/" + c.message);
  // A prefix also covers longer names and whatever lies below a directory. The row with a log name
  // that is not ASCII uses this and gives just the beginning of the name. Being allowed does not
  // mean being required: an entry on the list may be missing or unchanged without a failure.
  auto allowed = [&](const std::string& path) {
    for (const std::string& prefix : mayChange) {
      if (path.starts_with(prefix)) return true;
    }
    return false;
  };
  for (const auto& [path, state] : after) {
    auto old = before.find(path);
    bool same = old != before.end() && old->second == state;
    EXPECT_TRUE(same || allowed(path)) << "changed or new: " << path;
  }
  // The loop above cannot see an entry that has vanished, since it walks the second snapshot; this
  // one walks the first.
  for (const auto& [path, state] : before) EXPECT_TRUE(after.contains(path) || allowed(path)) << "lost: " << path;
  return after;
}

// The name a stored message gets on the default node. Rows that put numbered messages into the
// directory name the number they lead to instead.
const std::string kRequestMessage = "FD/NETMAIL/2.MSG";

// ---------------------------------------------------------------- the tables

class BadInputRow : public testing::TestWithParam<HostileCase> {};

TEST_P(BadInputRow, EndsAsDocumented) { RunHostile(GetParam()); }

// The length decides first: a file shorter than its record, 14,698 bytes instead of 14,699 for
// SETUP.FD, ends with runtime error 100, and bytes beyond the record are ignored. Random bytes of
// the right length are read, and then the contents decide, with 23 for the setup. A directory, a
// FIFO and a link loop count as no file at all, with 24 for the setup and 22 for the last call.
std::vector<HostileCase> MailerFilesOfTheWrongShapeOrKind() {
  return {
      {"SETUP.FD one byte short of its record",
       [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/SETUP.FD"), fixtures::SetupBytes(n.setup).substr(0, 14698)); },
       {"/A"}, {}, 100, "Runtime error 100", ""},
      {"SETUP.FD of zero bytes", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/SETUP.FD"), ""); },
       {"/A"}, {}, 100, "Runtime error 100", ""},
      {"SETUP.FD longer than its record",
       [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/SETUP.FD"), fixtures::SetupBytes(n.setup) + RandomBytes(5000, 1)); },
       {"/A"}, {}, 13, kRequested, kRequestMessage},
      {"SETUP.FD of random bytes", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/SETUP.FD"), RandomBytes(14699, 2)); },
       {"/A"}, {}, 23, "Configuration-file SETUP.FD corrupted, aborting!", ""},
      {"SETUP.FD a directory", [](harness::Node& n) { MakeDirectoryAt(n.Host("FD/SETUP.FD")); },
       {"/A"}, {}, 24, kNoSetup, ""},
      {"SETUP.FD a FIFO", [](harness::Node& n) { MakeFifo(n.Host("FD/SETUP.FD")); }, {"/A"}, {}, 24, kNoSetup, ""},
      {"SETUP.FD a symbolic link loop", [](harness::Node& n) { MakeLinkLoop(n.Host("FD/SETUP.FD")); },
       {"/A"}, {}, 24, kNoSetup, ""},
      {"LASTCALL.FD shorter than its record",
       [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/LASTCALL.FD"), fixtures::LastCallBytes(n.lastCall).substr(0, 100)); },
       {"/A"}, {}, 100, "Runtime error 100", ""},
      {"LASTCALL.FD of zero bytes", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/LASTCALL.FD"), ""); },
       {"/A"}, {}, 100, "Runtime error 100", ""},
      {"LASTCALL.FD longer than its record",
       [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/LASTCALL.FD"), fixtures::LastCallBytes(n.lastCall) + RandomBytes(3000, 3)); },
       {"/A"}, {}, 13, kRequested, kRequestMessage},
      // Random stamps that make the call inbound: the verdict is the receiver's.
      {"LASTCALL.FD of random bytes", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/LASTCALL.FD"), RandomBytes(224, 4)); },
       {"/A"}, {}, 0, "It was a file, receiver should request again!", ""},
      {"LASTCALL.FD a directory", [](harness::Node& n) { MakeDirectoryAt(n.Host("FD/LASTCALL.FD")); },
       {"/A"}, {}, 22, kNoLastCall, ""},
      {"LASTCALL.FD a FIFO", [](harness::Node& n) { MakeFifo(n.Host("FD/LASTCALL.FD")); }, {"/A"}, {}, 22, kNoLastCall, ""},
      {"LASTCALL.FD a symbolic link loop", [](harness::Node& n) { MakeLinkLoop(n.Host("FD/LASTCALL.FD")); },
       {"/A"}, {}, 22, kNoLastCall, ""},
  };
}

// Junk that can be read holds no call, so the run finds no problem and ends with 0. With 0x1A in
// front the good call behind it is not seen either, as that byte ends a DOS text file. In the
// gigabyte row the leading line end closes the line of NULs, so that the call starts on a line of
// its own. A log that is no regular file gives 2.
std::vector<HostileCase> MailerLogsOfJunk() {
  return {
      {"random bytes", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/FD.LOG"), RandomBytes(1 << 20, 5)); },
       {"/A"}, {}, 0, kNoProblem, ""},
      {"NUL bytes", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/FD.LOG"), std::string(1 << 20, '\0')); },
       {"/A"}, {}, 0, kNoProblem, ""},
      {"a line of a gigabyte, then the call",
       [](harness::Node& n) { WriteAfterGigabyte(n.Host("FD/FD.LOG"), "\r\n" + harness::CallEndingWith(kRequestLine)); },
       {"/A"}, {}, 13, kRequested, kRequestMessage},
      {"0x1A first", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/FD.LOG"), "\x1A" + n.mailerLog); },
       {"/A"}, {}, 0, kNoProblem, ""},
      {"a directory", [](harness::Node& n) { MakeDirectoryAt(n.Host("FD/FD.LOG")); }, {"/A"}, {}, 2, kNoLog, ""},
      {"a FIFO", [](harness::Node& n) { MakeFifo(n.Host("FD/FD.LOG")); }, {"/A"}, {}, 2, kNoLog, ""},
      {"a symbolic link loop", [](harness::Node& n) { MakeLinkLoop(n.Host("FD/FD.LOG")); }, {"/A"}, {}, 2, kNoLog, ""},
  };
}

// No state of the password file stops the request; at worst it goes out without a password in its
// subject. In the row of a megabyte, "2:246/1.0 " takes 10 of the 40 characters read, which leaves
// 30 for the password.
std::vector<HostileCase> PasswordFilesOfJunk() {
  return {
      {"binary data", [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.PWD"), RandomBytes(1 << 16, 6)); },
       {"/A"}, {}, 13, kRequested, kRequestMessage},
      {"a line of a megabyte before the node's",
       [](harness::Node& n) {
         fixtures::WriteFile(n.Host("FD/XFERWAT.PWD"), std::string(1 << 20, 'J') + "\r\n2:246/1.0 SECRET\r\n");
       },
       {"/A"}, {}, 13, kRequested, kRequestMessage, "NODELIST.Z51 !SECRET"},
      // Only the first 40 characters of a line are read.
      {"the node's line of a megabyte",
       [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.PWD"), "2:246/1.0 " + std::string(1 << 20, 'P')); },
       {"/A"}, {}, 13, kRequested, kRequestMessage, "NODELIST.Z51 !" + std::string(30, 'P')},
      {"a directory", [](harness::Node& n) { MakeDirectoryAt(n.Host("FD/XFERWAT.PWD")); },
       {"/A"}, {}, 13, kRequested, kRequestMessage},
      {"a FIFO", [](harness::Node& n) { MakeFifo(n.Host("FD/XFERWAT.PWD")); }, {"/A"}, {}, 13, kRequested, kRequestMessage},
  };
}

// For rows whose oddity is in the arguments or the environment. RunHostile calls make without
// testing it, so a null pointer would not do here.
void NoChange(harness::Node&) {}

std::vector<HostileCase> SwitchValuesOfNoSense() {
  // A value is cut to 71 characters: C:\FD\ and 65 of the 294 letters.
  const std::string longName = "FD/" + std::string(65, 'X');
  const std::string longPath = "C:\\FD\\" + std::string(294, 'X');
  return {
      {"/L: empty", NoChange, {"/A", "/L:"}, {}, 13, kRequested, kRequestMessage},
      {"/L: of 300 characters", NoChange, {"/A", "/L:" + longPath}, {}, 13, kRequested, kRequestMessage, "NODELIST.Z51", {"c/" + longName}},
      {"/L: of 300 characters without a drive", NoChange, {"/A", "/L:" + k300}, {}, 13, kRequested, kRequestMessage, "NODELIST.Z51", {"cwd/" + std::string(71, 'X')}},
      {"/L: not ASCII", NoChange, {"/A", "/L:C:\\FD\\" + kNonAscii}, {}, 13, kRequested, kRequestMessage, "NODELIST.Z51", {"c/FD/\xC3\x9C" "BER"}},
      // An activity log that cannot be opened fails at its first line.
      {"/L: a directory", NoChange, {"/A", "/L:C:\\FD\\NETMAIL"}, {}, 105, "Runtime error 105", ""},
      {"/L: a FIFO", [](harness::Node& n) { MakeFifo(n.Host("FD/FIFO.LOG")); }, {"/A", "/L:C:\\FD\\FIFO.LOG"}, {},
       105, "Runtime error 105", ""},
      {"/S: empty", NoChange, {"/A", "/S:"}, {}, 13, kRequested, kRequestMessage},
      {"/S: of 300 characters", NoChange, {"/A", "/S:" + longPath}, {}, 22,
       "Information-file C:\\FD\\" + std::string(65, 'X') + " not found - aborting!", ""},
      {"/S: not ASCII", NoChange, {"/A", "/S:C:\\FD\\" + kNonAscii}, {}, 22,
       "Information-file C:\\FD\\\xC3\x9C" "BER\xE1\x81\xFF not found - aborting!", ""},
      {"/P: empty", NoChange, {"/A", "/P:"}, {}, 13, kRequested, kRequestMessage},
      {"/P: of 300 characters", NoChange, {"/A", "/P:" + longPath}, {}, 13, kRequested, kRequestMessage},
      {"/P: not ASCII", NoChange, {"/A", "/P:" + kNonAscii}, {}, 13, kRequested, kRequestMessage},
      {"/N: empty", NoChange, {"/A", "/N:"}, {}, 13, kRequested, kRequestMessage},
      {"/N: of 300 characters", NoChange, {"/A", "/N:" + longPath}, {}, 13, kRequested, kRequestMessage},
      {"/N: not ASCII", NoChange, {"/A", "/N:" + kNonAscii}, {}, 13, kRequested, kRequestMessage},
      // A word with more letters sets nothing: no auto mode, no flags.
      {"/A of 300 characters", NoChange, {"/A" + k300}, {}, 13, "exiting with errorlevel 13", ""},
      {"/A not ASCII", NoChange, {"/A" + kNonAscii}, {}, 13, "exiting with errorlevel 13", ""},
      {"CRASH, IMM and KILL of 300 characters", NoChange, {"/A", "CRASH" + k300, "IMM" + k300, "KILL" + k300}, {}, 13, kRequested, kRequestMessage},
      {"CRASH, IMM and KILL not ASCII", NoChange, {"/A", "CRASH" + kNonAscii, "IMM" + kNonAscii, "KILL" + kNonAscii}, {}, 13, kRequested, kRequestMessage},
      {"help of 300 characters", NoChange, {"/A", "help" + k300}, {}, 13, kRequested, kRequestMessage},
      {"an empty word", NoChange, {"", "/A", ""}, {}, 13, kRequested, kRequestMessage},
      {"a word of 300 characters", NoChange, {k300, "/A"}, {}, 13, kRequested, kRequestMessage},
      {"a word not ASCII", NoChange, {kNonAscii, "/A"}, {}, 13, kRequested, kRequestMessage},
  };
}

// Blanks in the value are not trimmed, so any of them leads to a directory without a setup and to
// 24, while an empty value counts as no variable and gives 25. In the row of separators, C:\FD and
// 295 of them make 300 characters, and the 66 left after the cut act as one.
std::vector<HostileCase> FdValuesOfNoSense() {
  return {
      {"a trailing separator", NoChange, {"/A"}, {{"FD", "C:\\FD\\"}}, 13, kRequested, kRequestMessage},
      {"a trailing blank", NoChange, {"/A"}, {{"FD", "C:\\FD "}}, 24, kNoSetup, ""},
      {"a leading blank", NoChange, {"/A"}, {{"FD", " C:\\FD"}}, 24, kNoSetup, ""},
      {"a blank inside", NoChange, {"/A"}, {{"FD", "C:\\F D"}}, 24, kNoSetup, ""},
      // Cut to 71: the separators that remain are one.
      {"300 characters that still name the directory", NoChange, {"/A"}, {{"FD", "C:\\FD" + std::string(295, '\\')}},
       13, kRequested, kRequestMessage},
      {"300 characters", NoChange, {"/A"}, {{"FD", "C:\\" + std::string(297, 'X')}}, 24, kNoSetup, ""},
      {"not ASCII", NoChange, {"/A"}, {{"FD", "C:\\FD\\" + kNonAscii}}, 24, kNoSetup, ""},
      {"empty", NoChange, {"/A"}, {{"FD", ""}}, 25, "Environment-variable FD not found - aborting!", ""},
  };
}

std::vector<HostileCase> CrowdedAndOddNetmailDirectories() {
  return {
      // 999 messages among 5,000 entries: the next is 1000 (the benchmark
      // crowds the directory with 100,000).
      {"5,000 entries",
       [](harness::Node& n) {
         std::vector<std::string> names;
         // Numbers 1 to 999 are messages and the 4,001 from 1000 to 5000 are packets. The next
         // message must be 1000, so a count that took in the packets would give 5001 and fail the
         // row.
         for (int i = 1; i <= 5000; ++i) names.push_back(std::to_string(i) + (i < 1000 ? ".MSG" : ".PKT"));
         MakeEmptyFiles(n.Host("FD/NETMAIL"), names);
       },
       {"/A"}, {}, 13, kRequested, "FD/NETMAIL/1000.MSG"},
      // Names that are no numbers count as 0.
      {"99999999999.MSG, .MSG, -.MSG and 17.MSG",
       [](harness::Node& n) { MakeEmptyFiles(n.Host("FD/NETMAIL"), {"99999999999.MSG", ".MSG", "-.MSG", "17.MSG"}); },
       {"/A"}, {}, 13, kRequested, "FD/NETMAIL/18.MSG"},
      {"a file in the directory's place",
       [](harness::Node& n) {
         // This works because the directory is still empty: fs::remove throws on one that holds
         // entries.
         fs::remove(n.Host("FD/NETMAIL"));
         fixtures::WriteFile(n.Host("FD/NETMAIL"), "not a directory");
       },
       {"/A"}, {}, 5, "Error writing Tempfile - aborting!", ""},
  };
}

// The test names are made from what, and googletest wants them unique within one instantiation.
// Two tables may both have "a directory", but one table may not have it twice.
INSTANTIATE_TEST_SUITE_P(MailerFilesOfTheWrongShapeOrKind, BadInputRow, testing::ValuesIn(MailerFilesOfTheWrongShapeOrKind()), rows::NamedBy<&HostileCase::what>());
INSTANTIATE_TEST_SUITE_P(MailerLogsOfJunk, BadInputRow, testing::ValuesIn(MailerLogsOfJunk()), rows::NamedBy<&HostileCase::what>());
INSTANTIATE_TEST_SUITE_P(PasswordFilesOfJunk, BadInputRow, testing::ValuesIn(PasswordFilesOfJunk()), rows::NamedBy<&HostileCase::what>());
INSTANTIATE_TEST_SUITE_P(SwitchValuesOfNoSense, BadInputRow, testing::ValuesIn(SwitchValuesOfNoSense()), rows::NamedBy<&HostileCase::what>());
INSTANTIATE_TEST_SUITE_P(FdValuesOfNoSense, BadInputRow, testing::ValuesIn(FdValuesOfNoSense()), rows::NamedBy<&HostileCase::what>());
INSTANTIATE_TEST_SUITE_P(CrowdedAndOddNetmailDirectories, BadInputRow, testing::ValuesIn(CrowdedAndOddNetmailDirectories()), rows::NamedBy<&HostileCase::what>());

TEST(BadInput, SemaphoreDirectoryOfOddEntries) {
  // All old enough to go; only the plain file and the node's own can.
  auto make = [](harness::Node& n) {
    n.mailerLog = harness::CallEndingWith("Rcvd 0000FFFF.MO0 incomplete");
    // RunHostile has already written the node with the request line as its log. Without a second
    // Write the changed mailerLog would stay in memory and the run would see the old call.
    n.Write();
    std::string sem = n.Host("SEM");
    fs::create_directory(sem);
    MakeFifo(sem + "/F.NOT");
    MakeSocket(sem + "/S.NOT");
    fs::create_directory(sem + "/X.NOT");
    fixtures::WriteFile(sem + "/XW000001.NOT", "");
    // The times are set last, once the entries exist, and to the same moment for all four, so age
    // cannot be what tells the entries that go from those that stay.
    for (const char* name : {"F.NOT", "S.NOT", "X.NOT", "XW000001.NOT"}) {
      harness::SetFileTime(sem + "/" + name, "2026-12-19 09:00:00");
    }
  };
  // Just the two plain files are on the list of allowed changes. The FIFO, the socket and the
  // directory are not, so the check for lost entries in RunHostile is what proves that they
  // survive.
  HostileCase c{"a FIFO, a socket and a directory named X.NOT", make, {"/A", "/N:C:\\SEM"}, {}, 15,
                "Poll-Message to 2:246/1.0 initiated!", "FD/NETMAIL/2.MSG", "POLL",
                {"c/SEM/XW000001.NOT", "c/SEM/XW0002EA.NOT"}, 0x0101};
  Snapshot after = RunHostile(c);
  // RunHostile merely permits these two changes, so they are demanded here: the old semaphore is
  // gone and the new one is there as an empty regular file, whose snapshot is the bare word "file"
  // and a blank.
  EXPECT_FALSE(after.contains("c/SEM/XW000001.NOT"));
  EXPECT_EQ(after["c/SEM/XW0002EA.NOT"], "file ");
}

}  // namespace
