// The verdict of a run as the batch file, the operator and the mailer see it:
// exit code, console, activity log, and the repair request in auto mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/expected.h"
#include "tests/support/harness.h"

namespace {

using expected::Entry;

// The control lines a stored message carries. They are spelled out here because the IMM rows of
// CrashKillAndImmReachTheMessage add a third line after them and so must give the whole text, in
// the order kIntl, kPid, flags.
const std::string kPid = "\x01PID: XFERWATCH 2.8 \xE1\r\n";
// The IMM rows repeat these two addresses as bare numbers: 1 and 246 are node and net of 2:246/1,
// 1000 and 2490 those of 2:2490/1000. Change both places together.
const std::string kIntl = "\x01INTL 2:246/1 2:2490/1000\r\n";

// Counterpart of expected::OutboundStart() for a call that came in. DecisionTable joins a row's
// console text straight to it, so it has to end with the line feed after "Searching for last
// transfer". The address is the caller's, 2:240/5.0, which is why the inbound packet row names
// another semaphore than the outbound ones.
std::string InboundStart() {
  return harness::Banner() +
         "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n"
         "Lastcall was an inbound call\n"
         "\n\rCaller Node\n"
         "2:240/5.0\n"
         "Checking: C:\\FD\\FD.LOG\n"
         "Searching for last transfer\n";
}

// Gives the inbound call the later stamp, 3000 against 2000, and the run is expected to report
// that call as the last one. It changes fields only, so it has to come before node.Write().
void MakeInbound(harness::Node& node) {
  node.lastCall.inbound.stamp = 3000;
  node.lastCall.outbound.stamp = 2000;
}

// One situation and its verdict, checked in two runs. The console, log and exitCode fields hold
// for both runs; the auto fields are appended for the /A run alone, so leaving them empty states
// that /A changes nothing.
struct Row {
  const char* what;
  bool inbound;
  std::string transfer;  // the line before "Mail transfer completed"; empty: the node's own
  std::string console;   // what the run shows after the start, without /A
  std::string log;       // the entries it logs, without /A
  int exitCode;
  std::string autoConsole;  // what /A adds to the console
  std::string autoEntry;    // the entry /A adds to the log
  // Compared only in the /A run and only when writesMessage is true; rows that store nothing leave
  // it as {}.
  expected::MessageFields message;
  bool writesMessage;
};

// Each of a row's two runs gets a node of its own, so no log entry or message carries over from
// one to the other. Console and log are compared as whole texts, which makes an extra line fail as
// surely as a missing one.
TEST(Outcome, DecisionTable) {
  // The eight digits are the semaphore key in hexadecimal: 0x2EA is 746, for the remote node
  // 2:246/1.0, and 0x2E8 is 744, for the caller 2:240/5.0.
  const std::string packetSet = "Semaphore-file C:\\FD\\XW0002EA.NOT set!";
  const std::string callerSet = "Semaphore-file C:\\FD\\XW0002E8.NOT set!";
  const std::string noProblem = "No problem, received/sent Files OK!";
  // An incomplete transfer of an outbound call ends with 15 for a mail packet, 13 for a file
  // received and 14 for a file sent; the inbound rows expect 0 and no message, as the other side
  // has to act. The attribute word differs with the request: 0x0101 for a poll, 0x0901 for a file
  // request, 0x0111 for a transmission.
  const Row rows[] = {
      {"outbound, complete", false, "", noProblem + "\n\r\n", Entry('>', noProblem), 0, "", "", {}, false},
      {"inbound, complete", true, "", noProblem + "\n\r\n", Entry('>', noProblem), 0, "", "", {}, false},
      {"outbound, mail packet received", false, "Rcvd 0000FFFF.MO0 incomplete",
       "Incomplete file 0000FFFF.MO0 received!\n" + packetSet + "\n"
       "Oh, its a mailpacket, You should poll again!\n"
       "exiting with errorlevel 15\n\r\n",
       Entry('!', packetSet) + Entry('!', "Mailpacket from 2:246/1.0 incomplete received"), 15,
       "Poll-Message to 2:246/1.0 initiated!\n", Entry('P', "New poll to 2:246/1.0 initiated"),
       {"POLL", 0x0101}, true},
      {"outbound, mail packet sent", false, "Sent 00F60001.TU1 incomplete",
       "Incomplete file 00F60001.TU1 sent!\n" + packetSet + "\n"
       "Oh, its a mailpacket, You should poll again!\n"
       "exiting with errorlevel 15\n\r\n",
       Entry('!', packetSet) + Entry('!', "Mailpacket from 2:246/1.0 incomplete received"), 15,
       "Poll-Message to 2:246/1.0 initiated!\n", Entry('P', "New poll to 2:246/1.0 initiated"),
       {"POLL", 0x0101}, true},
      {"inbound, mail packet", true, "Rcvd 0000FFFF.MO0 incomplete",
       "Incomplete file 0000FFFF.MO0 received!\n" + callerSet + "\n"
       "It was a mailpacket, receiver should poll again!\n",
       Entry('!', callerSet), 0, "", "", {}, false},
      {"outbound, file received", false, "Rcvd NODELIST.Z51 incomplete",
       "Incomplete file NODELIST.Z51 received!\n"
       "Its a file, You should request again!\n\r\n"
       "exiting with errorlevel 13\n\r\n",
       Entry('!', "File NODELIST.Z51 from 2:246/1.0 incomplete received"), 13,
       "PWD-file not found\nRequest-Message for NODELIST.Z51 from 2:246/1.0 initiated!\n",
       Entry('R', "New Request from 2:246/1.0 initiated"), {"NODELIST.Z51", 0x0901}, true},
      // A line with both words is a request; the file is the one the scan named.
      {"outbound, a line with Rcvd and Sent", false, "Rcvd NODELIST.Z51 Sent incomplete",
       "Incomplete file NODELIST.Z51 received!\n"
       "Incomplete file NODELIST.Z51 sent!\n"
       "Its a file, You should request again!\n\r\n"
       "exiting with errorlevel 13\n\r\n",
       Entry('!', "File NODELIST.Z51 from 2:246/1.0 incomplete received"), 13,
       "PWD-file not found\nRequest-Message for NODELIST.Z51 from 2:246/1.0 initiated!\n",
       Entry('R', "New Request from 2:246/1.0 initiated"), {"NODELIST.Z51", 0x0901}, true},
      {"outbound, file sent", false, "Sent FILE.ZIP incomplete",
       "Incomplete file FILE.ZIP sent!\n"
       "Its a file, You should send again!\n\r\n"
       "exiting with errorlevel 14\n\r\n",
       Entry('!', "File to 2:246/1.0 incomplete sent"), 14,
       "Transmit-Message for FILE.ZIP to 2:246/1.0 initiated!\n",
       Entry('T', "New Transmission to 2:246/1.0 initiated"), {"FILE.ZIP", 0x0111}, true},
      {"outbound, file neither received nor sent", false, "Got NODELIST.Z51 incomplete", "", "", 0, "",
       "", {}, false},
      {"inbound, file received", true, "Rcvd NODELIST.Z51 incomplete",
       "Incomplete file NODELIST.Z51 received!\n"
       "It was a file, receiver should request again!\n",
       "", 0, "", "", {}, false},
      {"inbound, file sent", true, "Sent FILE.ZIP incomplete",
       "Incomplete file FILE.ZIP sent!\n"
       "It was a file, receiver should request again!\n",
       "", 0, "", "", {}, false},
  };
  for (const Row& row : rows) {
    for (bool autoMode : {false, true}) {
      harness::Node node;
      if (row.inbound) MakeInbound(node);
      // An empty transfer keeps the node's default mailer log, whose last transfer both "complete"
      // rows expect to be judged as fine. Like the call stamps, the log is set before Write().
      if (!row.transfer.empty()) node.mailerLog = harness::CallEndingWith(row.transfer);
      node.Write();
      // Both branches name the vector type because a bare braced list cannot be an operand of the
      // conditional operator.
      harness::RunResult r = node.Run(autoMode ? std::vector<std::string>{"/A"} : std::vector<std::string>{});
      std::string what = std::string(row.what) + (autoMode ? ", /A" : "");
      std::string start = row.inbound ? InboundStart() : expected::OutboundStart();
      std::string log = expected::LogStart() + row.log;
      std::string console = start + row.console;
      // Stays empty unless the row stores a request in auto mode, and is then compared as the full
      // content of NETMAIL. A run without /A must therefore leave the directory empty even when
      // its verdict is 13, 14 or 15.
      std::set<std::string> messages;
      if (autoMode) {
        console += row.autoConsole;
        log += row.autoEntry;
        // The first message stored in the empty NETMAIL of a new node is expected under the number
        // 2.
        if (row.writesMessage) messages = {"2.MSG"};
      }
      EXPECT_EQ(r.exitCode, row.exitCode) << what;
      EXPECT_EQ(r.console, console) << what;
      EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), log) << what;
      // Comparing the set of names, not just the presence of 2.MSG, also catches a temporary file
      // left beside the message.
      EXPECT_EQ(expected::Entries(node.Host("FD/NETMAIL")), messages) << what;
      if (!messages.empty()) {
        EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile(row.message))
            << what;
      }
    }
  }
}

struct FlagCase {
  const char* what;
  std::string transfer;
  std::vector<std::string> args;
  int exitCode;
  expected::MessageFields message;
};

// CRASH and KILL show up as bits of the attribute word, IMM as a control line in the text. CRASH
// adds 0x0002 and KILL 0x0080, so a poll goes from 0x0101 to 0x0183 and a request from 0x0901 to
// 0x0983. With all three words a transmission has 0x0193, the same as without IMM.
TEST(Outcome, CrashKillAndImmReachTheMessage) {
  // The literal is split after \x01 because F is a hexadecimal digit: written in one piece, the
  // escape would take it in and the word FLAGS would lose its first letter.
  const std::string imm = "\x01" "FLAGS IMM\r\n";
  // The rows also vary spelling and order: "crash", "kill" and "Imm" must work like the capitals,
  // and CRASH may stand before /A.
  const FlagCase cases[] = {
      {"poll, CRASH KILL", "Rcvd 0000FFFF.MO0 incomplete", {"/A", "CRASH", "KILL"}, 15,
       {"POLL", 0x0183}},
      {"request, CRASH KILL", "Rcvd NODELIST.Z51 incomplete", {"/A", "CRASH", "KILL"}, 13,
       {"NODELIST.Z51", 0x0983}},
      {"send, CRASH KILL", "Sent FILE.ZIP incomplete", {"/A", "crash", "kill"}, 14, {"FILE.ZIP", 0x0193}},
      {"send, CRASH", "Sent FILE.ZIP incomplete", {"CRASH", "/A"}, 14, {"FILE.ZIP", 0x0113}},
      {"request, KILL", "Rcvd NODELIST.Z51 incomplete", {"/A", "KILL"}, 13, {"NODELIST.Z51", 0x0981}},
      {"poll, IMM", "Rcvd 0000FFFF.MO0 incomplete", {"/A", "IMM"}, 15,
       {"POLL", 0x0101, 1, 246, 1000, 2490, kIntl + kPid + imm}},
      {"request, IMM", "Rcvd NODELIST.Z51 incomplete", {"/A", "Imm"}, 13,
       {"NODELIST.Z51", 0x0901, 1, 246, 1000, 2490, kIntl + kPid + imm}},
      {"send, all three", "Sent FILE.ZIP incomplete", {"/A", "CRASH", "IMM", "KILL"}, 14,
       {"FILE.ZIP", 0x0193, 1, 246, 1000, 2490, kIntl + kPid + imm}},
  };
  for (const FlagCase& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(c.transfer);
    node.Write();
    harness::RunResult r = node.Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile(c.message)) << c.what;
  }
}

// The three words only shape a message that /A asks for. Without it the verdict is still 13, and
// NETMAIL stays empty.
TEST(Outcome, FlagsWithoutAutoModeWriteNothing) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  harness::RunResult r = node.Run({"CRASH", "IMM", "KILL"});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_TRUE(expected::Entries(node.Host("FD/NETMAIL")).empty());
}

// ---------------------------------------------------------------- passwords

std::string RequestConsole(const std::string& file, const std::string& between) {
  // The text in between stands after the exit line and before the announcement. It is either empty
  // or the "PWD-file not found" line, so it brings its own line feed.
  return expected::OutboundStart() + "Incomplete file " + file + " received!\n" +
         "Its a file, You should request again!\n\r\n"
         "exiting with errorlevel 13\n\r\n" +
         between + "Request-Message for " + file + " from 2:246/1.0 initiated!\n";
}

// Takes no password argument on purpose of the comparison: the log has to read the same whether a
// password was found or not.
std::string RequestLog(const std::string& file) {
  return expected::LogStart() + Entry('!', "File " + file + " from 2:246/1.0 incomplete received") +
         Entry('R', "New Request from 2:246/1.0 initiated");
}

// One password file and the subject it leads to. Only subject and console vary; the exit code, the
// log and the attribute 0x0901 are the same for each row and stand in the test body.
struct PasswordCase {
  const char* what;
  std::string fileName;           // below C:\FD, empty for none
  std::string contents;
  std::vector<std::string> args;  // after /A
  std::string subject;
  std::string console;            // between the exit line and the announcement
};

TEST(Outcome, ThePasswordRidesInTheSubjectOnly) {
  // Three of the four lines are near misses for 2:246/1.0: the first ends with that address, and
  // the last two begin with "2:246/1". A plain search for the text or a prefix would pick a wrong
  // one. "Se cret" holds a blank that the subject must not show.
  const std::string lines =
      "12:246/1.0 twelve\r\n"
      "2:246/1.0   Se cret\r\n"
      "2:246/1.05 pointfive\r\n"
      "2:246/10.0 nodeten\r\n";
  // The last matching line decides even when it has no password, so "2:246/1.0 Secret" followed by
  // a bare "2:246/1.0" gives none. An address without a point stands for point 0. When /P: names a
  // file that does not exist, the default file is not used instead, although that row provides
  // one.
  const PasswordCase cases[] = {
      {"default file", "xferwat.pwd", lines, {}, "NODELIST.Z51 !Secret", ""},
      {"default file in capitals", "XFERWAT.PWD", lines, {}, "NODELIST.Z51 !Secret", ""},
      {"file named by /P:", "PASS.TXT", lines, {"/P:c:\\fd\\pass.txt"}, "NODELIST.Z51 !Secret", ""},
      {"only other nodes' lines", "xferwat.pwd", "12:246/1.0 twelve\r\n2:246/1.05 pointfive\r\n", {},
       "NODELIST.Z51", ""},
      {"the last line wins, empty too", "xferwat.pwd", "2:246/1.0 Secret\r\n2:246/1.0\r\n", {},
       "NODELIST.Z51", ""},
      {"a file edited on Linux", "xferwat.pwd", "2:246/10.0 nodeten\n2:246/1.0 Secret\n", {},
       "NODELIST.Z51 !Secret", ""},
      {"the node without its point", "xferwat.pwd", "2:246/1.05 pointfive\n2:246/1 Secret\n", {},
       "NODELIST.Z51 !Secret", ""},
      // The node's line after a UTF-8 byte order mark went without its password.
      {"a byte order mark first", "xferwat.pwd", "\xEF\xBB\xBF" "2:246/1 Secret\r\n", {},
       "NODELIST.Z51 !Secret", ""},
      {"no file", "", "", {}, "NODELIST.Z51", "PWD-file not found\n"},
      {"/P: names no file", "xferwat.pwd", lines, {"/P:C:\\FD\\NONE.PWD"}, "NODELIST.Z51",
       "PWD-file not found\n"},
  };
  for (const PasswordCase& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
    node.Write();
    // Written after Write(), into the directory it has laid out; the "no file" row skips it and
    // expects the "PWD-file not found" line.
    if (!c.fileName.empty()) fixtures::WriteFile(node.Host("FD/" + c.fileName), c.contents);
    std::vector<std::string> args = {"/A"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    harness::RunResult r = node.Run(args);
    std::string log = fixtures::ReadFile(node.Host("FD/XFERWAT.LOG"));
    EXPECT_EQ(r.exitCode, 13) << c.what;
    EXPECT_EQ(r.console, RequestConsole("NODELIST.Z51", c.console)) << c.what;
    EXPECT_EQ(log, RequestLog("NODELIST.Z51")) << c.what;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")),
              expected::MessageFile({c.subject, 0x0901}))
        << c.what;
    // The equalities above already fix both texts; this loop tells which word leaked when they
    // fail. "cret" would catch the second half of a password printed before its blank was taken
    // out, and the other words are those of nodes that were not asked for.
    for (const char* secret : {"Secret", "cret", "twelve", "pointfive", "nodeten"}) {
      EXPECT_EQ(r.console.find(secret), std::string::npos) << c.what << ": " << secret;
      EXPECT_EQ(log.find(secret), std::string::npos) << c.what << ": " << secret;
    }
  }
}

// Opening a FIFO for reading normally waits until some process opens it for writing, and none does
// here. A run that opened it plainly would hang, which timedOut would show. Instead the FIFO
// counts as a missing file, and the request goes out without a password.
TEST(Outcome, APasswordFileThatIsAFifoIsRefused) {
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  ASSERT_EQ(mkfifo(node.Host("FD/xferwat.pwd").c_str(), 0644), 0);
  harness::RunResult r = node.Run({"/A"});
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_EQ(r.console, RequestConsole("NODELIST.Z51", "PWD-file not found\n"));
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile({"NODELIST.Z51", 0x0901}));
}

TEST(Outcome, TheSubjectIsCutAt71) {
  // The longest name a 78-character transfer line can hold, and the longest
  // password a 40-character line can hold.
  const std::string file = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ZIP";
  // The lengths are chosen to pass the limit by two. The file name has 40 characters, the password
  // 31, and " !" joins them to 73, so the subject loses the final "ij". The password line is full
  // as well: 9 characters of address and 31 of password make 40.
  const std::string password = "PQRSTUVWXYZ0123456789abcdefghij";
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("incomplete Rcvd " + file);
  node.Write();
  // No blank stands between address and password, as one would push the line past 40 characters;
  // the password has to be found directly after the point.
  fixtures::WriteFile(node.Host("FD/xferwat.pwd"), "2:246/1.0" + password + "\r\n");
  harness::RunResult r = node.Run({"/A"});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_EQ(r.console, RequestConsole(file, ""));
  std::string subject = (file + " !" + password).substr(0, 71);
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile({subject, 0x0901}));
}

// ---------------------------------------------------------------- ends after the verdict

// The lines of standard error, each without its line end.
std::vector<std::string> ErrorLines(const std::string& errors) {
  // Also splits the console text in the tests below. "a\nb" and "a\nb\n" both give two lines: a
  // last line without line feed is kept, and a final line feed adds no empty line. Empty lines in
  // the middle are kept, which matters where errors are counted.
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < errors.size();) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string::npos) end = errors.size();
    lines.push_back(errors.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct LateEnd {
  const char* what;
  std::string transfer;
  std::vector<std::string> args = {};
  // A plain function pointer, so the lambdas in the table cannot capture anything; they get the
  // node after Write() and change what lies on its disk.
  void (*prepare)(harness::Node& node) = nullptr;
  std::string failLogWriteAt = {};  // a full disk at the write that holds this
  std::string failCloseOf = {};     // the close of this file reports EIO
  int exitCode;
  std::string lastConsoleLine;
  std::string lastErrorLine;
};

// "exiting with errorlevel 13" stands on the console; when the run then ends
// otherwise, standard error says so, after the failure's own line.
TEST(Outcome, AnEndAfterTheExitLineSaysItsOwnCode) {
  // Each row lets the verdict reach the console and then breaks a later step, so the exit code
  // differs from the one shown. With /A the last error line also says that the request was not
  // stored; without it there was none to store. The number row works by taking 65535, after which
  // the next message would be 65536. The close row starts with an existing log.
  const LateEnd cases[] = {
      {.what = "no netmail directory", .transfer = "Rcvd 0000FFFF.MO0 incomplete", .args = {"/A"},
       .prepare = [](harness::Node& n) { std::filesystem::remove(n.Host("FD/NETMAIL")); },
       .exitCode = 5, .lastConsoleLine = "Error writing Tempfile - aborting!",
       .lastErrorLine = "xferwat: the request was not stored: the run ends with 5, not with 15 as shown"},
      {.what = "no number left", .transfer = "Rcvd NODELIST.Z51 incomplete", .args = {"/A"},
       .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/NETMAIL/65535.MSG"), "x"); },
       .exitCode = 4, .lastConsoleLine = "Error writing Netmail 65536 aborting!",
       .lastErrorLine = "xferwat: the request was not stored: the run ends with 4, not with 13 as shown"},
#ifdef XFERWAT_FAILING_CALLS
      // The disk is full when the "!" entry is written.
      {.what = "a full log, /A", .transfer = "Sent FILE.ZIP incomplete", .args = {"/A"},
       .failLogWriteAt = "incomplete sent", .exitCode = 101, .lastConsoleLine = "Runtime error 101",
       .lastErrorLine = "xferwat: the request was not stored: the run ends with 101, not with 14 as shown"},
      {.what = "a full log", .transfer = "Sent FILE.ZIP incomplete", .failLogWriteAt = "incomplete sent",
       .exitCode = 101, .lastConsoleLine = "Runtime error 101",
       .lastErrorLine = "xferwat: the run ends with 101, not with 14 as shown"},
      // Or it fails to close at the end of a run that stores nothing.
      {.what = "a log that fails to close", .transfer = "Rcvd NODELIST.Z51 incomplete",
       .prepare = [](harness::Node& n) { fixtures::WriteFile(n.Host("FD/XFERWAT.LOG"), "old\r\n"); },
       .failCloseOf = "/FD/XFERWAT.LOG", .exitCode = 30, .lastConsoleLine = "Runtime error 30",
       .lastErrorLine = "xferwat: the run ends with 30, not with 13 as shown"},
#endif
  };
  for (const LateEnd& c : cases) {
    // The preload is a Linux library; the rows without it hold under Wine too.
    bool preloaded = !c.failLogWriteAt.empty() || !c.failCloseOf.empty();
    if (preloaded && std::getenv("XFERWAT_WINE_EXE") != nullptr) continue;
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(c.transfer);
    node.Write();
    if (c.prepare != nullptr) c.prepare(node);
    harness::RunOptions options = node.Options(c.args);
#ifdef XFERWAT_FAILING_CALLS
    // Each preload row fills one of the two variables, with a piece of the text being written or
    // the end of a path, to choose the call that fails.
    if (!c.failLogWriteAt.empty() || !c.failCloseOf.empty()) {
      options.preload = XFERWAT_FAILING_CALLS;
      options.env.push_back({"XFERWAT_TEST_FAIL_FILE_WRITE_HOLDING", c.failLogWriteAt});
      options.env.push_back({"XFERWAT_TEST_FAIL_CLOSE_OF", c.failCloseOf});
    }
#endif
    harness::RunResult r = node.Run(options);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.console;
    std::vector<std::string> console = ErrorLines(r.console);
    // Without the exit line on the console there would be nothing to correct, and the row would
    // not test what it claims to.
    EXPECT_NE(r.console.find("exiting with errorlevel "), std::string::npos) << c.what;
    EXPECT_EQ(console.empty() ? "" : console.back(), c.lastConsoleLine) << c.what;
    std::vector<std::string> errors = ErrorLines(r.errors);
    // The failure's own line first, then the line that corrects the console.
    ASSERT_EQ(errors.size(), 2u) << c.what << "\n" << r.errors;
    EXPECT_TRUE(errors[0].starts_with("xferwat: ")) << c.what;
    EXPECT_EQ(errors[1], c.lastErrorLine) << c.what;
    // A run that reports the request as not stored must not leave one under its final name, where
    // the mailer would act on it.
    EXPECT_FALSE(fixtures::FileExists(node.Host("FD/NETMAIL/2.MSG"))) << c.what;
  }
}

// Before the exit line stands, nothing is promised and nothing corrected.
TEST(Outcome, AnEndBeforeTheExitLineSaysNothingMore) {
  // Removing FD.LOG stops the run before it has a verdict. It ends with 2, and standard error
  // holds one line instead of the two that a late failure produces.
  harness::Node node;
  node.mailerLog = harness::CallEndingWith("Rcvd NODELIST.Z51 incomplete");
  node.Write();
  std::filesystem::remove(node.Host("FD/FD.LOG"));
  harness::RunResult r = node.Run({"/A"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.console.find("exiting with errorlevel"), std::string::npos);
  EXPECT_EQ(ErrorLines(r.errors).size(), 1u) << r.errors;
}

#ifdef XFERWAT_FAILING_CALLS
struct StoredCase {
  const char* what;
  std::string transfer;
  std::string failStdoutAt;  // the console fails from the write that holds this
  std::string failCloseOf;   // the close of this file reports EIO
  int exitCode;
  // Compared whole, after the marker has been replaced by the node's root directory, which differs
  // from run to run.
  std::string errors;        // "@" for the host directory of drive C:
  bool announced;            // the announcement reached the console
};

// Once the message stands under its .MSG name, the mailer acts on it: a
// console or activity log that fails now is told on standard error, and the
// run still ends with the verdict, so that no script stores a second request.
TEST(Outcome, OnceTheRequestStandsTheVerdictHolds) {
  const StoredCase cases[] = {
      {"the console fails at the announcement", "Rcvd NODELIST.Z51 incomplete", "initiated!", "", 13,
       "xferwat: the request is stored and the run ends with 13 all the same, but runtime error 29 while "
       "writing to standard output: Input/output error\n",
       false},
      {"the activity log fails to close", "Rcvd 0000FFFF.MO0 incomplete", "", "/FD/XFERWAT.LOG", 15,
       "xferwat: the request is stored and the run ends with 15 all the same, but runtime error 30 while "
       "closing: C:\\FD\\XFERWAT.LOG (@/FD/XFERWAT.LOG): Input/output error\n",
       true},
      // The first failure is told; the second has nothing to add.
      {"both", "Sent FILE.ZIP incomplete", "initiated!", "/FD/XFERWAT.LOG", 14,
       "xferwat: the request is stored and the run ends with 14 all the same, but runtime error 29 while "
       "writing to standard output: Input/output error\n",
       false},
  };
  // Two nodes with the same mailer log run side by side: one undisturbed, one with the failing
  // calls. The first supplies the expected console, message and log, so the table lists only what
  // differs.
  for (const StoredCase& c : cases) {
    harness::Node node;
    node.mailerLog = harness::CallEndingWith(c.transfer);
    node.Write();
    harness::Node clean;
    clean.mailerLog = node.mailerLog;
    clean.Write();
    // An existing log is closed once, at the end; a new one also once it is made.
    for (const harness::Node* n : {&node, &clean}) fixtures::WriteFile(n->Host("FD/XFERWAT.LOG"), "old\r\n");
    harness::RunResult reference = clean.Run({"/A"});
    ASSERT_EQ(reference.exitCode, c.exitCode) << c.what;

    harness::RunOptions options = node.Options({"/A"});
    options.preload = XFERWAT_FAILING_CALLS;
    options.env.push_back({"XFERWAT_TEST_FAIL_STDOUT_HOLDING", c.failStdoutAt});
    options.env.push_back({"XFERWAT_TEST_FAIL_CLOSE_OF", c.failCloseOf});
    harness::RunResult r = node.Run(options);
    std::string errors = c.errors;
    // The search starts from the front again after each replacement, so it ends only because the
    // root path itself holds no "@".
    for (std::size_t at = errors.find('@'); at != std::string::npos; at = errors.find('@')) {
      errors.replace(at, 1, node.root);
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.errors, errors) << c.what;
    const std::string& whole = reference.console;
    // Drops the last line of the undisturbed console, which is the announcement. Starting at
    // size() - 2 steps over the final line feed: for "a\nb\n" the search finds position 1, and the
    // first two characters, "a\n", remain.
    std::string unannounced = whole.substr(0, whole.rfind('\n', whole.size() - 2) + 1);
    EXPECT_EQ(r.console, c.announced ? reference.console : unannounced) << c.what;
    // The message and the log are the clean run's, every line of it.
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), fixtures::ReadFile(clean.Host("FD/NETMAIL/2.MSG")))
        << c.what;
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), fixtures::ReadFile(clean.Host("FD/XFERWAT.LOG")))
        << c.what;
  }
}
#endif

}  // namespace
