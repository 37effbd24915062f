// The semaphore pass as a node sees it: which "*.NOT" entries a run removes,
// when it sets the node's own, and what it shows and logs for each.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

// 2:246/1.0 gives the key 746, 2:240/5.0 (the inbound caller) 744.
const std::string kOwn = "XW0002EA.NOT";
// The key in hexadecimal makes the name: 0x2E8 is 744, and 0x2EA in kOwn is 746. An inbound run is
// expected to touch this one by name and to treat kOwn like any other entry.
const std::string kCaller = "XW0002E8.NOT";
// The name in the transfer line decides the verdict. This one counts as a mail packet and makes
// the run set a semaphore; README.ZIP is an ordinary file and sets none.
const std::string kPacketLine = "Rcvd 0000FFFF.MO0 incomplete";
const std::string kFileLine = "Rcvd README.ZIP incomplete";

struct LogEntry {
  char prefix;
  std::string text;
};

// What the rest of the run shows and logs around the semaphore lines.
struct Outcome {
  // Shown before the semaphore lines, while verdictConsole comes after them. ExpectedConsole puts
  // the three parts together, which is why a single string would not do.
  std::string transferConsole;
  std::string verdictConsole;
  // Holds no semaphore entries; ExpectedLog writes those first, from the list the test passes.
  std::vector<LogEntry> verdictLog;
  int exitCode = 0;
};

Outcome Complete() {
  return {"", "No problem, received/sent Files OK!\n\r\n", {{'>', "No problem, received/sent Files OK!"}}, 0};
}

// The "set!" line is left to the caller, because a test may expect "could not be set!" in its
// place. The exit code is 15 with and without /A; auto mode adds one console line and one log
// entry at the end.
Outcome OutboundPacket(bool autoMode) {
  Outcome o{"Incomplete file 0000FFFF.MO0 received!\n",
            "Oh, its a mailpacket, You should poll again!\nexiting with errorlevel 15\n\r\n",
            {{'!', "Mailpacket from 2:246/1.0 incomplete received"}},
            15};
  if (autoMode) {
    o.verdictConsole += "Poll-Message to 2:246/1.0 initiated!\n";
    o.verdictLog.push_back({'P', "New poll to 2:246/1.0 initiated"});
  }
  return o;
}

// The caller has to poll again, so this side ends with 0, logs no verdict of its own and adds
// nothing for /A.
Outcome InboundPacket() {
  return {"Incomplete file 0000FFFF.MO0 received!\n", "It was a mailpacket, receiver should poll again!\n", {}, 0};
}

// Describes a run without /A. Tests that use auto mode append the password and request lines
// themselves or compare only the beginning.
Outcome OutboundFile() {
  return {"Incomplete file README.ZIP received!\n",
          "Its a file, You should request again!\n\r\nexiting with errorlevel 13\n\r\n",
          {{'!', "File README.ZIP from 2:246/1.0 incomplete received"}},
          13};
}

// These three texts serve console and log alike: ExpectedConsole adds a line feed, ExpectedLog the
// "!" prefix, the time and CR LF.
std::string Removed(const std::string& path) { return "Semaphore-file " + path + " removed!"; }
std::string Set(const std::string& path) { return "Semaphore-file " + path + " set!"; }
std::string CouldNotBeSet(const std::string& path) { return "Semaphore-file " + path + " could not be set!"; }

// The order is fixed: start of the run, result of the scan, semaphore lines, verdict. The
// semaphore pass thus has to finish before the run says what to do next.
std::string ExpectedConsole(const Outcome& o, const std::vector<std::string>& semaphoreLines,
                            bool inbound = false) {
  std::string s = harness::Banner() + "Writing to Logfile: C:\\FD\\XFERWAT.LOG\n";
  s += inbound ? "Lastcall was an inbound call\n\n\rCaller Node\n2:240/5.0\n"
               : "Lastcall was an outbound call\n\n\rRemote Node\n2:246/1.0\n";
  s += "Checking: C:\\FD\\FD.LOG\nSearching for last transfer\n" + o.transferConsole;
  for (const std::string& line : semaphoreLines) s += line + "\n";
  return s + o.verdictConsole;
}

// The year in the header counts from 1900, so 2026 is written 126. Every entry bears the same time
// because the clock is frozen for the whole run.
std::string ExpectedLog(const Outcome& o, const std::vector<std::string>& semaphoreLines,
                        const std::string& time, const std::string& date = "Sun Dec 20 126") {
  std::string s = "\r\n----------  " + date + ", XFERWATCH 2.8 \xE1\r\n";
  for (const std::string& line : semaphoreLines) s += "! " + time + "  " + line + "\r\n";
  for (const LogEntry& e : o.verdictLog) s += std::string(1, e.prefix) + " " + time + "  " + e.text + "\r\n";
  return s;
}

// A node whose last call ended with transferLine.
void Prepare(harness::Node& node, const std::string& transferLine, bool inbound = false) {
  // Raising the inbound stamp is what makes the run report an inbound call. Entries for the
  // semaphore directory are made after this, since Write() lays out the node's directories.
  if (inbound) node.lastCall.inbound.stamp = 3000;
  node.mailerLog = harness::CallEndingWith(transferLine);
  node.Write();
}

// "2026-12-20 hh:mm:ss", the date of every frozen clock here.
std::string Today(const std::string& time) { return "2026-12-20 " + time; }

// Freezes the clock at a time of day on 2026-12-20. The age rule depends on the clock, so each
// expectation in these tests holds only for the time given here.
harness::RunResult RunAt(const harness::Node& node, const std::string& time,
                         std::vector<std::string> args = {}) {
  harness::RunOptions options;
  options.args = std::move(args);
  options.fakeTime = Today(time);
  return node.Run(options);
}

// Compares the complete console and log, so passing an empty list asserts that the run said
// nothing about semaphores. The ASSERT leaves only this function: after a timeout the calling test
// still goes on to its own checks.
void Check(const harness::Node& node, const harness::RunResult& r, const Outcome& o,
           const std::vector<std::string>& semaphoreLines, const std::string& time = "10:00:00",
           bool inbound = false) {
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.console, ExpectedConsole(o, semaphoreLines, inbound));
  EXPECT_EQ(r.exitCode, o.exitCode);
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), ExpectedLog(o, semaphoreLines, time));
}

// The stamp is set last because writing the file would renew its modification time.
void MakeEntry(const std::string& path, const std::string& stamp, const std::string& bytes = "") {
  fixtures::WriteFile(path, bytes);
  harness::SetFileTime(path, stamp);
}

// lstat, so that a link is seen as itself.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}


// Looks at the entry without following a link, so a symbolic link to a regular file does not
// count. Tests use it to show that a semaphore was created as a file of its own.
bool IsRegular(const std::string& path) { return fs::is_regular_file(fs::symlink_status(path)); }

void MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path has to fit with its terminating zero, which the copy below includes. A long temporary
  // directory stops here instead of being cut to another name.
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Closing the descriptor leaves the entry in the directory: bind() made it, and only a removal
  // takes it away. The test needs just the entry, not a listening socket.
  close(fd);
}

// ---------------------------------------------------------------- the age rule

struct AgeCase {
  std::string now;        // the frozen time of day
  std::string threshold;  // what the packed subtraction gives
  std::string below;      // one two-second unit under it
  std::string above;      // one unit over it
};

// The limit is the packed time minus 0x0E10, with hours times 2048, minutes times 32 and seconds
// halved. For 10:00:00 that is 20480 - 3600 = 16880, which unpacks to 8 hours, 15 minutes and 16
// units: 08:15:32. Only stamps below the limit go; an equal one stays.
TEST(SemaphoreAge, BelowTheThresholdIsStaleEqualAndAboveStay) {
  // Packed minutes run to 63 rather than 59, so the real age at the limit depends on the time of
  // day. It is 1:44:28 at 10:00:00, where the subtraction borrows from the hours, and 1:48:32 at
  // 10:59:58, where it does not.
  const AgeCase cases[] = {
      {"10:00:00", "08:15:32", "08:15:30", "08:15:34"},
      {"10:59:58", "09:11:26", "09:11:24", "09:11:28"},
      {"12:30:00", "10:45:32", "10:45:30", "10:45:34"},
  };
  for (const AgeCase& c : cases) {
    SCOPED_TRACE(c.now);
    harness::Node node;
    // A complete transfer keeps the run from setting a semaphore of its own, so the lines come
    // from the age rule alone.
    Prepare(node, "Sent /FD/OUT/00F60001.PKT");
    MakeEntry(node.Host("FD/XW000001.NOT"), Today(c.below));
    MakeEntry(node.Host("FD/XW000002.NOT"), Today(c.threshold));
    MakeEntry(node.Host("FD/XW000003.NOT"), Today(c.above));
    harness::RunResult r = RunAt(node, c.now);
    Check(node, r, Complete(), {Removed("C:\\FD\\XW000001.NOT")}, c.now);
    EXPECT_FALSE(Exists(node.Host("FD/XW000001.NOT")));
    EXPECT_TRUE(Exists(node.Host("FD/XW000002.NOT")));
    EXPECT_TRUE(Exists(node.Host("FD/XW000003.NOT")));
  }
}

// Seconds are halved and rounded down before the comparison. 31 becomes 15 units, that is
// 08:15:30, one unit under the limit, and goes; 33 becomes 16 units, the limit itself, and stays.
TEST(SemaphoreAge, AnOddSecondPacksDownAndCountsAsTheUnitBelow) {
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  MakeEntry(node.Host("FD/XW000001.NOT"), Today("08:15:31"));
  MakeEntry(node.Host("FD/XW000002.NOT"), Today("08:15:33"));
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, Complete(), {Removed("C:\\FD\\XW000001.NOT")});
  EXPECT_TRUE(Exists(node.Host("FD/XW000002.NOT")));
}

// The age rule goes by the extension alone, in either case: README.NOT and old.not are removed
// although neither is named like a semaphore, and a .TXT file as old as they are stays. The
// expected order, README.NOT before old.not, is that of the bytes, where capitals come first.
TEST(SemaphoreAge, EveryNotEntryIsTestedWhateverItsName) {
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  MakeEntry(node.Host("FD/README.NOT"), Today("07:00:00"));
  MakeEntry(node.Host("FD/old.not"), Today("07:00:00"));
  MakeEntry(node.Host("FD/KEEP.NOT"), Today("09:00:00"));
  MakeEntry(node.Host("FD/XW000001.TXT"), Today("07:00:00"));
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, Complete(), {Removed("C:\\FD\\README.NOT"), Removed("C:\\FD\\old.not")});
  EXPECT_TRUE(Exists(node.Host("FD/KEEP.NOT")));
  EXPECT_TRUE(Exists(node.Host("FD/XW000001.TXT")));
}

// The date sits above the time in the packed value, so it outweighs any time of day. The hardest
// case is midnight: the subtraction borrows a day and leaves the 19th with a time part of 65536 -
// 3600 = 61936. The stamp 23:59:58 of that day packs to 49021, which is still below.
TEST(SemaphoreAge, AnEarlierDateIsStaleAtAnyTimeOfDay) {
  for (const std::string now : {"00:00:00", "01:00:00", "01:48:30", "01:48:32", "10:00:00", "23:59:58"}) {
    SCOPED_TRACE(now);
    harness::Node node;
    Prepare(node, "Sent /FD/OUT/00F60001.PKT");
    MakeEntry(node.Host("FD/XW000001.NOT"), "2026-12-19 23:59:58");
    MakeEntry(node.Host("FD/XW000002.NOT"), "2025-06-01 12:00:00");
    harness::RunResult r = RunAt(node, now);
    Check(node, r, Complete(), {Removed("C:\\FD\\XW000001.NOT"), Removed("C:\\FD\\XW000002.NOT")}, now);
  }
}

TEST(SemaphoreAge, BeforeTheLimitTimeNothingOfTodayIsStale) {
  // 1:48:32 is 0x0E10 packed; below it the subtraction borrows from the date.
  for (const std::string now : {"00:00:02", "01:00:00", "01:48:30", "01:48:32"}) {
    SCOPED_TRACE(now);
    harness::Node node;
    Prepare(node, "Sent /FD/OUT/00F60001.PKT");
    // Midnight is the oldest stamp today can have. At 01:48:32 the limit is exactly 00:00:00, and
    // as an equal stamp stays, nothing of today can go yet.
    MakeEntry(node.Host("FD/XW000001.NOT"), Today("00:00:00"));
    harness::RunResult r = RunAt(node, now);
    Check(node, r, Complete(), {}, now);
    EXPECT_TRUE(Exists(node.Host("FD/XW000001.NOT")));
  }
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  MakeEntry(node.Host("FD/XW000001.NOT"), Today("00:00:00"));
  // One unit later the limit is 00:00:02, and the midnight entry is the first of the day to go.
  harness::RunResult r = RunAt(node, "01:48:34");
  Check(node, r, Complete(), {Removed("C:\\FD\\XW000001.NOT")}, "01:48:34");
}

// ---------------------------------------------------------------- the node's own semaphore

TEST(OwnSemaphore, IsRemovedByNameWhateverItsAge) {
  // The stamps are two seconds old, exactly now, and years ahead; the age rule would keep each of
  // them. The node's own entry goes by its name, while XW000001.NOT, just as fresh, stays.
  for (const std::string& stamp : {Today("09:59:58"), Today("10:00:00"), std::string("2030-01-01 00:00:00")}) {
    SCOPED_TRACE(stamp);
    harness::Node node;
    Prepare(node, "Sent /FD/OUT/00F60001.PKT");
    MakeEntry(node.Host("FD/" + kOwn), stamp);
    MakeEntry(node.Host("FD/XW000001.NOT"), Today("09:59:58"));
    harness::RunResult r = RunAt(node, "10:00:00");
    Check(node, r, Complete(), {Removed("C:\\FD\\" + kOwn)});
    EXPECT_FALSE(Exists(node.Host("FD/" + kOwn)));
    EXPECT_TRUE(Exists(node.Host("FD/XW000001.NOT")));
  }
}

// Names compare as DOS compares them, without case: a DOS program under a
// drive redirection may have set the node's semaphore in small letters, and
// it goes however fresh, its line naming it as found.
TEST(OwnSemaphore, AnotherCaseOfTheNameIsTheNodesToo) {
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  MakeEntry(node.Host("FD/xw0002ea.not"), Today("09:59:58"));
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, Complete(), {Removed("C:\\FD\\xw0002ea.not")});
  EXPECT_FALSE(Exists(node.Host("FD/xw0002ea.not")));
}

// The pass clears before it sets: the stale entry goes, then the node's own, and then a new one is
// made at the same path. Both lines for that path are expected, although a semaphore stands there
// before and after.
TEST(OwnSemaphore, AnIncompleteMailPacketRemovesThenSetsTheSamePath) {
  for (bool autoMode : {false, true}) {
    SCOPED_TRACE(autoMode ? "/A" : "no /A");
    harness::Node node;
    Prepare(node, kPacketLine);
    // The bytes tell the old file from the new one. After the run the file must be empty, which
    // shows that it was created anew and not just kept.
    MakeEntry(node.Host("FD/" + kOwn), Today("09:59:58"), "left by another program");
    MakeEntry(node.Host("FD/XW000001.NOT"), Today("08:00:00"));
    std::vector<std::string> args;
    if (autoMode) args.push_back("/A");
    harness::RunResult r = RunAt(node, "10:00:00", args);
    Check(node, r, OutboundPacket(autoMode),
          {Removed("C:\\FD\\XW000001.NOT"), Removed("C:\\FD\\" + kOwn), Set("C:\\FD\\" + kOwn)});
    ASSERT_TRUE(IsRegular(node.Host("FD/" + kOwn)));
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/" + kOwn)), "");
  }
}

// Without an entry to clear there is no "removed" line, only the "set!" one. The new semaphore is
// an empty regular file, as after a removal.
TEST(OwnSemaphore, AnIncompleteMailPacketSetsItWhenAbsent) {
  for (bool autoMode : {false, true}) {
    SCOPED_TRACE(autoMode ? "/A" : "no /A");
    harness::Node node;
    Prepare(node, kPacketLine);
    std::vector<std::string> args;
    if (autoMode) args.push_back("/A");
    harness::RunResult r = RunAt(node, "10:00:00", args);
    Check(node, r, OutboundPacket(autoMode), {Set("C:\\FD\\" + kOwn)});
    ASSERT_TRUE(IsRegular(node.Host("FD/" + kOwn)));
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/" + kOwn)), "");
  }
}

// Two rules are kept apart here: the sweep of stale entries runs whatever the verdict, while the
// node's semaphore is set for a mail packet only.
TEST(OwnSemaphore, AnIncompleteOrdinaryFileSetsNothingButStaleOnesStillGo) {
  for (bool autoMode : {false, true}) {
    SCOPED_TRACE(autoMode ? "/A" : "no /A");
    harness::Node node;
    Prepare(node, kFileLine);
    MakeEntry(node.Host("FD/XW000001.NOT"), Today("08:00:00"));
    std::vector<std::string> args;
    if (autoMode) args.push_back("/A");
    harness::RunResult r = RunAt(node, "10:00:00", args);
    ASSERT_FALSE(r.timedOut);
    // Only the semaphore lines are compared here: a file request in auto
    // mode adds lines of its own after them.
    std::string expected = ExpectedConsole(OutboundFile(), {Removed("C:\\FD\\XW000001.NOT")});
    // In auto mode the beginning of console and log is compared, up to the length of the text
    // expected without /A; without it, Check compares them whole.
    if (autoMode) {
      EXPECT_EQ(r.console.substr(0, expected.size()), expected);
      std::string log = ExpectedLog(OutboundFile(), {Removed("C:\\FD\\XW000001.NOT")}, "10:00:00");
      EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")).substr(0, log.size()), log);
    } else {
      Check(node, r, OutboundFile(), {Removed("C:\\FD\\XW000001.NOT")});
    }
    EXPECT_EQ(r.exitCode, 13);
    EXPECT_FALSE(Exists(node.Host("FD/" + kOwn)));
    EXPECT_FALSE(Exists(node.Host("FD/XW000001.NOT")));
  }
}

// The semaphore belongs to the node the last call was with. For an inbound call that is the
// caller, so its fresh entry is removed and set again, while the outbound node's equally fresh one
// is left to the age rule and stays.
TEST(OwnSemaphore, AnInboundRunUsesTheCallersKey) {
  harness::Node node;
  Prepare(node, kPacketLine, /*inbound=*/true);
  MakeEntry(node.Host("FD/" + kCaller), Today("09:59:58"));
  MakeEntry(node.Host("FD/" + kOwn), Today("09:59:58"));
  harness::RunResult r = RunAt(node, "10:00:00", {"/A"});
  Check(node, r, InboundPacket(), {Removed("C:\\FD\\" + kCaller), Set("C:\\FD\\" + kCaller)}, "10:00:00",
        /*inbound=*/true);
  EXPECT_TRUE(IsRegular(node.Host("FD/" + kCaller)));
  EXPECT_TRUE(Exists(node.Host("FD/" + kOwn)));  // the outbound node's is not this call's
}

// Removal by name works for the caller's semaphore too, and after a complete transfer no new one
// follows.
TEST(OwnSemaphore, AnInboundRunWithACompleteTransferOnlyRemoves) {
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT", /*inbound=*/true);
  MakeEntry(node.Host("FD/" + kCaller), Today("09:59:58"));
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, Complete(), {Removed("C:\\FD\\" + kCaller)}, "10:00:00", /*inbound=*/true);
  EXPECT_FALSE(Exists(node.Host("FD/" + kCaller)));
}

// ---------------------------------------------------------------- entries that are not ours to remove

struct KindCase {
  const char* kind;
  // Makes one entry of its kind at the path; the same makers serve the node's own name and a
  // foreign one.
  void (*make)(const std::string& path);
};

// Mode 0444, with bytes inside so that a later test can tell whether the file was replaced by an
// empty semaphore.
void MakeReadOnly(const std::string& path) {
  fixtures::WriteFile(path, "read-only");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}
void MakeDirectory(const std::string& path) { fs::create_directory(path); }
void MakeFifo(const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }
void MakeSocketEntry(const std::string& path) { MakeSocket(path); }

const KindCase kKinds[] = {
    {"read-only file", MakeReadOnly},
    {"directory", MakeDirectory},
    {"FIFO", MakeFifo},
    {"socket", MakeSocketEntry},
};

// Both entries would go if they were ordinary files: one by its name, the other by its age, as
// 07:00:00 lies below the limit 08:15:32. Their kind alone keeps them, and neither console nor log
// mentions them.
TEST(SemaphoreEntries, ThoseThatCannotBeOpenedStayWithoutAMessage) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.kind);
    harness::Node node;
    Prepare(node, "Sent /FD/OUT/00F60001.PKT");
    k.make(node.Host("FD/" + kOwn));
    k.make(node.Host("FD/XW000001.NOT"));
    harness::SetFileTime(node.Host("FD/" + kOwn), Today("07:00:00"));
    harness::SetFileTime(node.Host("FD/XW000001.NOT"), Today("07:00:00"));
    harness::RunResult r = RunAt(node, "10:00:00");
    Check(node, r, Complete(), {});
    EXPECT_TRUE(Exists(node.Host("FD/" + kOwn)));
    EXPECT_TRUE(Exists(node.Host("FD/XW000001.NOT")));
  }
}

// The same kinds stand in the way when a semaphore is to be set. The run says that it could not
// set it and keeps its verdict of 15; the entry has the same type afterwards.
TEST(SemaphoreEntries, OneAtTheNodesNameIsNeitherRemovedNorReplacedWhenSetting) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.kind);
    harness::Node node;
    Prepare(node, kPacketLine);
    k.make(node.Host("FD/" + kOwn));
    fs::file_type before = fs::symlink_status(node.Host("FD/" + kOwn)).type();
    harness::RunResult r = RunAt(node, "10:00:00");
    Check(node, r, OutboundPacket(false), {CouldNotBeSet("C:\\FD\\" + kOwn)});
    EXPECT_EQ(fs::symlink_status(node.Host("FD/" + kOwn)).type(), before);
    // Only the read-only file has contents to compare. Reading the FIFO, for one, would wait for a
    // writer.
    if (before == fs::file_type::regular) {
      EXPECT_EQ(fixtures::ReadFile(node.Host("FD/" + kOwn)), "read-only");
    }
  }
}

// ---------------------------------------------------------------- symbolic links

TEST(SemaphoreLinks, OneNamedLikeTheNodesSemaphoreGoesAsALink) {
  // The link is the semaphore, whatever it leads to: it is removed with the usual line, and a
  // target keeps its contents. A dangling link shows that the run does not need a target to find
  // or open.
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to a file");
    harness::Node node;
    Prepare(node, "Sent /FD/OUT/00F60001.PKT");
    std::string target = node.Host("precious.dat");
    if (!dangling) MakeEntry(target, Today("09:59:58"), "keep me");
    fs::create_symlink(target, node.Host("FD/" + kOwn));
    harness::SetFileTime(node.Host("FD/" + kOwn), Today("09:59:58"));
    harness::RunResult r = RunAt(node, "10:00:00");
    Check(node, r, Complete(), {Removed("C:\\FD\\" + kOwn)});
    EXPECT_FALSE(Exists(node.Host("FD/" + kOwn)));
    if (!dangling) {
      EXPECT_EQ(fixtures::ReadFile(target), "keep me");
    }
  }
}

// A real directory under this name stays, as the test of the kinds shows. A link to one is removed
// like any other link, and neither the directory nor the file in it is touched.
TEST(SemaphoreLinks, OneToADirectoryGoesAsALinkAndLeavesTheDirectory) {
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  fixtures::MakeDirectories(node.Host("ELSEWHERE"));
  MakeEntry(node.Host("ELSEWHERE/KEEP.DAT"), Today("09:59:58"), "keep me");
  fs::create_symlink(node.Host("ELSEWHERE"), node.Host("FD/" + kOwn));
  harness::SetFileTime(node.Host("FD/" + kOwn), Today("09:59:58"));
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, Complete(), {Removed("C:\\FD\\" + kOwn)});
  EXPECT_FALSE(Exists(node.Host("FD/" + kOwn)));
  EXPECT_EQ(fixtures::ReadFile(node.Host("ELSEWHERE/KEEP.DAT")), "keep me");
}

// Creating a file through the link would write to its target. The link therefore goes first, and
// the set makes a regular file in its place; the target still reads "keep me".
TEST(SemaphoreLinks, SettingRemovesTheLinkAndCreatesAPlainFile) {
  harness::Node node;
  Prepare(node, kPacketLine);
  std::string target = node.Host("precious.dat");
  MakeEntry(target, Today("09:59:58"), "keep me");
  fs::create_symlink(target, node.Host("FD/" + kOwn));
  harness::SetFileTime(node.Host("FD/" + kOwn), Today("09:59:58"));
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, OutboundPacket(false), {Removed("C:\\FD\\" + kOwn), Set("C:\\FD\\" + kOwn)});
  EXPECT_TRUE(IsRegular(node.Host("FD/" + kOwn)));
  EXPECT_EQ(fixtures::ReadFile(target), "keep me");
}

TEST(SemaphoreLinks, ALinkInAnotherCaseGoesAsItselfBeforeTheSet) {
  // A fresh link in another case is the node's semaphore by its DOS name
  // (names compare without case): it goes as a link, its target untouched,
  // and the set creates a plain file under the name as the run spells it.
  harness::Node node;
  Prepare(node, kPacketLine);
  std::string target = node.Host("precious.dat");
  MakeEntry(target, Today("09:59:58"), "keep me");
  fs::create_symlink(target, node.Host("FD/xw0002ea.not"));
  harness::SetFileTime(node.Host("FD/xw0002ea.not"), Today("09:59:58"));
  harness::RunResult r = RunAt(node, "10:00:00");
  // The removal names the entry as it was found, in small letters, while the set uses the run's
  // own spelling in capitals.
  Check(node, r, OutboundPacket(false), {Removed("C:\\FD\\xw0002ea.not"), Set("C:\\FD\\" + kOwn)});
  EXPECT_FALSE(Exists(node.Host("FD/xw0002ea.not")));
  EXPECT_TRUE(IsRegular(node.Host("FD/" + kOwn)));
  EXPECT_EQ(fixtures::ReadFile(target), "keep me");
}

// ---------------------------------------------------------------- the semaphore directory

TEST(SemaphoreDir, AMissingOneIsQuiet) {
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  harness::RunResult r = RunAt(node, "10:00:00", {"/N:C:\\NOSUCH\\"});
  Check(node, r, Complete(), {});
}

TEST(SemaphoreDir, AMissingOneCreatesNothingAndSaysSo) {
  harness::Node node;
  Prepare(node, kPacketLine);
  harness::RunResult r = RunAt(node, "10:00:00", {"/N:C:\\NOSUCH"});
  // The argument has no final backslash, but the line shows the path with one between directory
  // and name. The directory itself is not created either.
  Check(node, r, OutboundPacket(false), {CouldNotBeSet("C:\\NOSUCH\\" + kOwn)});
  EXPECT_FALSE(Exists(node.Host("NOSUCH")));
}

TEST(SemaphoreDir, NGivesTheDirectoryWithOrWithoutItsBackslash) {
  // The three spellings mean one directory, and the expected lines are the same for each: the path
  // is shown in capitals even when /N: gave it in small letters.
  for (const std::string value : {"/N:C:\\SEMA", "/N:C:\\SEMA\\", "/n:c:\\sema"}) {
    SCOPED_TRACE(value);
    harness::Node node;
    Prepare(node, kPacketLine);
    fixtures::MakeDirectories(node.Host("SEMA"));
    MakeEntry(node.Host("SEMA/XW000001.NOT"), Today("08:00:00"));
    MakeEntry(node.Host("FD/XW000002.NOT"), Today("08:00:00"));
    harness::RunResult r = RunAt(node, "10:00:00", {value});
    Check(node, r, OutboundPacket(false), {Removed("C:\\SEMA\\XW000001.NOT"), Set("C:\\SEMA\\" + kOwn)});
    EXPECT_TRUE(IsRegular(node.Host("SEMA/" + kOwn)));
    EXPECT_FALSE(Exists(node.Host("FD/" + kOwn)));
    EXPECT_TRUE(Exists(node.Host("FD/XW000002.NOT")));  // the system directory is not searched
  }
}

TEST(SemaphoreDir, APathTooLongToNameTheEntryTouchesNoOtherFile) {
  // "C:\" + 60 letters + "\" leaves 7 characters of "XW0002EA.NOT" in a
  // 71-character path: the cut path would name the file XW0002E. The line
  // names the whole path that could not be set.
  std::string name(60, 'S');
  std::string dosDir = "C:\\" + name + "\\";
  // Three characters for "C:\", 60 letters and the backslash. The other numbers of this test rest
  // on this length: 71 - 64 leaves the 7 characters of "XW0002E".
  ASSERT_EQ(dosDir.size(), 64u);
  // The complete transfer tries the removal alone, the packet line the set as well. Only the set
  // reports the path; the sweep passes over the entry in silence.
  for (const std::string& line : {std::string("Sent /FD/OUT/00F60001.PKT"), kPacketLine}) {
    SCOPED_TRACE(line);
    harness::Node node;
    Prepare(node, line);
    fixtures::MakeDirectories(node.Host(name));
    MakeEntry(node.Host(name + "/" + kOwn), Today("08:00:00"));
    // Stands exactly where the cut path would lead, and is stale as well, so that a run using that
    // path would remove or empty it.
    MakeEntry(node.Host(name + "/XW0002E"), Today("08:00:00"), "not a semaphore");
    harness::RunResult r = RunAt(node, "10:00:00", {"/N:" + dosDir});
    if (line == kPacketLine) {
      Check(node, r, OutboundPacket(false), {CouldNotBeSet(dosDir + kOwn)});
    } else {
      Check(node, r, Complete(), {});
    }
    EXPECT_EQ(fixtures::ReadFile(node.Host(name + "/XW0002E")), "not a semaphore");
    EXPECT_TRUE(Exists(node.Host(name + "/" + kOwn)));
  }
}

TEST(SemaphoreDir, AnEntryWhoseNameHoldsABackslashReachesNoOtherFile) {
  // As a DOS path "SUB\XW000001.NOT" would name a file in the subdirectory.
  harness::Node node;
  Prepare(node, "Sent /FD/OUT/00F60001.PKT");
  fixtures::MakeDirectories(node.Host("FD/SUB"));
  // On Linux a backslash is an ordinary character in a file name, so this is one entry directly in
  // FD. It is stale and ends in .NOT, yet it stays, because its name could not be turned into a
  // DOS path without meaning another file.
  MakeEntry(node.Host("FD/SUB\\XW000001.NOT"), Today("08:00:00"));
  MakeEntry(node.Host("FD/SUB/XW000001.NOT"), Today("09:59:58"), "fresh");
  harness::RunResult r = RunAt(node, "10:00:00");
  Check(node, r, Complete(), {});
  EXPECT_EQ(fixtures::ReadFile(node.Host("FD/SUB/XW000001.NOT")), "fresh");
  EXPECT_TRUE(Exists(node.Host("FD/SUB\\XW000001.NOT")));
}

// ---------------------------------------------------------------- single runs, state afterwards

struct Made {
  std::string name;   // in C:\SEMA
  std::string stamp;  // its modification time
};

// One run and the state it must leave. The defaults describe a complete transfer at 10:00:00 with
// C:\SEMA as directory, and a row names only what it changes.
struct SingleRunCase {
  const char* what;
  std::string clock = "2026-12-20 10:00:00";
  // Has to be given along with another clock: the year counts from 1900, so 2044 appears as 144
  // and 1975 as 75.
  std::string date = "Sun Dec 20 126";  // the log header's date at that clock
  std::string transferLine = "Sent /FD/OUT/00F60001.PKT";
  std::string semaphoreArg = "/N:C:\\SEMA";
  std::vector<Made> made = {};
  std::vector<std::string> lines;        // the semaphore lines shown and logged
  std::set<std::string> semaAfter = {};  // C:\SEMA afterwards
};

// As long as the directory in APathTooLongToNameTheEntryTouchesNoOtherFile, so the semaphore's
// name does not fit behind it. The test creates it for each case and expects it to stay empty.
const std::string kLongDir(60, 'L');

// The years around 2044 matter because a packed stamp keeps the year since 1980 in its top seven
// bits: 2044 gives 64, which sets the highest bit. Compared as signed numbers, 2050 would come
// before 2026. The literal "A\x1A" "B.NOT" is split because B would otherwise belong to the
// escape.
const SingleRunCase kSingleRuns[] = {
    {.what = "control bytes in a name: passed over, never logged",
     .made = {{"A\x1A" "B.NOT", "2026-12-20 07:00:00"},
              {"\x01" "X.NOT", "2026-12-20 07:00:00"},
              {"C\x1F.NOT", "2026-12-20 07:00:00"},
              {"OLD.NOT", "2026-12-20 07:00:00"}},
     .lines = {Removed("C:\\SEMA\\OLD.NOT")},
     .semaAfter = {"A\x1A" "B.NOT", "\x01" "X.NOT", "C\x1F.NOT"}},
    {.what = "set in an existing directory",
     .transferLine = kPacketLine,
     .lines = {Set("C:\\SEMA\\" + kOwn)},
     .semaAfter = {kOwn}},
    {.what = "set in a missing directory",
     .transferLine = kPacketLine,
     .semaphoreArg = "/N:C:\\NOSUCH\\",
     .lines = {CouldNotBeSet("C:\\NOSUCH\\" + kOwn)}},
    // Root writes into any directory whatever its modes; a directory path
    // through a regular file fails for root as well.
    {.what = "set in a directory that is a regular file",
     .transferLine = kPacketLine,
     .semaphoreArg = "/N:C:\\FD\\SETUP.FD",
     .lines = {CouldNotBeSet("C:\\FD\\SETUP.FD\\" + kOwn)}},
    {.what = "set on a path that does not fit",
     .transferLine = kPacketLine,
     .semaphoreArg = "/N:C:\\" + kLongDir,
     .lines = {CouldNotBeSet("C:\\" + kLongDir + "\\" + kOwn)}},
    {.what = "2043 is stale in 2044",
     .clock = "2044-01-01 10:00:00",
     .date = "Fri Jan 1 144",
     .made = {{"XW000001.NOT", "2043-12-31 12:00:00"}, {"XW000002.NOT", "2044-01-01 09:59:58"}},
     .lines = {Removed("C:\\SEMA\\XW000001.NOT")},
     .semaAfter = {"XW000002.NOT"}},
    {.what = "2043 and an old 2050 stamp are stale in 2050",
     .clock = "2050-06-15 10:00:00",
     .date = "Wed Jun 15 150",
     .made = {{"XW000001.NOT", "2043-12-31 12:00:00"},
              {"XW000002.NOT", "2050-06-15 08:00:00"},
              {"XW000003.NOT", "2050-06-15 09:59:58"}},
     .lines = {Removed("C:\\SEMA\\XW000001.NOT"), Removed("C:\\SEMA\\XW000002.NOT")},
     .semaAfter = {"XW000003.NOT"}},
    // Packed stamps hold the years 1980 to 2107; a clock outside them judges
    // the age as it would within them, never keeping a stale one for good.
    {.what = "a clock in 2110: yesterday is stale, the last hour and the future stay",
     .clock = "2110-06-15 10:00:00",
     .date = "Sun Jun 15 210",
     .made = {{"XW000001.NOT", "2110-06-14 12:00:00"},
              {"XW000002.NOT", "2110-06-15 08:00:00"},
              {"XW000003.NOT", "2110-06-15 09:59:58"},
              {"XW000004.NOT", "2111-01-01 00:00:00"},
              {"XW000005.NOT", "2026-12-20 10:00:00"}},
     .lines = {Removed("C:\\SEMA\\XW000001.NOT"), Removed("C:\\SEMA\\XW000002.NOT"),
               Removed("C:\\SEMA\\XW000005.NOT")},
     .semaAfter = {"XW000003.NOT", "XW000004.NOT"}},
    {.what = "a clock in 2108 before 01:48:32: the day before is stale, the day itself stays",
     .clock = "2108-01-01 00:30:00",
     .date = "Sun Jan 1 208",
     .made = {{"XW000001.NOT", "2107-12-31 23:59:58"}, {"XW000002.NOT", "2108-01-01 00:00:00"}},
     .lines = {Removed("C:\\SEMA\\XW000001.NOT")},
     .semaAfter = {"XW000002.NOT"}},
    {.what = "a clock in 1975: yesterday is stale, the last hour and the future stay",
     .clock = "1975-06-15 10:00:00",
     .date = "Sun Jun 15 75",
     .made = {{"XW000001.NOT", "1975-06-14 12:00:00"},
              {"XW000002.NOT", "1975-06-15 09:59:58"},
              {"XW000003.NOT", "2026-12-20 10:00:00"}},
     .lines = {Removed("C:\\SEMA\\XW000001.NOT")},
     .semaAfter = {"XW000002.NOT", "XW000003.NOT"}},
    {.what = "a stamp of 2050 is not stale in 2026",
     .made = {{"XW000001.NOT", "2050-01-01 00:00:00"}, {"XW000002.NOT", "2043-12-31 12:00:00"}},
     .lines = {},
     .semaAfter = {"XW000001.NOT", "XW000002.NOT"}},
};

// Goes beyond the lines shown: the listings of C:\SEMA, the long directory, the drive's root and
// FD are compared in full, so a stray file or a directory created for a missing path is noticed
// anywhere among them.
TEST(SemaphoreRuns, EachCaseShowsLogsAndLeavesExactlyThis) {
  for (const SingleRunCase& c : kSingleRuns) {
    SCOPED_TRACE(c.what);
    harness::Node node;
    Prepare(node, c.transferLine);
    fixtures::MakeDirectories(node.Host("SEMA"));
    fixtures::MakeDirectories(node.Host(kLongDir));
    for (const Made& m : c.made) MakeEntry(node.Host("SEMA/" + m.name), m.stamp);
    // Kept for the case that gives SETUP.FD as the semaphore directory; the failed set must not
    // change the file.
    std::string setup = fixtures::ReadFile(node.Host("FD/SETUP.FD"));
    harness::RunOptions options;
    options.args = {c.semaphoreArg};
    options.fakeTime = c.clock;
    harness::RunResult r = node.Run(options);
    ASSERT_FALSE(r.timedOut);
    const bool packet = c.transferLine == kPacketLine;
    const Outcome o = packet ? OutboundPacket(false) : Complete();
    EXPECT_EQ(r.console, ExpectedConsole(o, c.lines));
    EXPECT_EQ(r.exitCode, o.exitCode);
    // The clock reads "2026-12-20 10:00:00", and the part from position 11 is the time of day that
    // the log entries carry.
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/XFERWAT.LOG")), ExpectedLog(o, c.lines, c.clock.substr(11), c.date));
    EXPECT_EQ(expected::Entries(node.Host("SEMA")), c.semaAfter);
    EXPECT_EQ(expected::Entries(node.Host(kLongDir)), std::set<std::string>{});
    // NOSUCH would show up here if the run had created the missing directory.
    EXPECT_EQ(expected::Entries(node.Host("")), (std::set<std::string>{"FD", "SEMA", kLongDir}));
    EXPECT_EQ(expected::Entries(node.Host("FD")),
              (std::set<std::string>{"FD.LOG", "LASTCALL.FD", "NETMAIL", "SETUP.FD", "XFERWAT.LOG"}));
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/SETUP.FD")), setup);
  }
}

// ---------------------------------------------------------------- entries the host will not let go

const std::string kRunUser = "/usr/sbin/runuser";
const std::string kStraceTool = "/usr/bin/strace";

// An entry the run may open but not move or remove: passed over with a line
// on standard error, and the run goes on to its verdict and its request.
struct Refused {
  std::string name;       // in C:\SEMA
  std::string failure;    // "error N while <operation>"
  std::string reason;     // the host's words
};

// Describes how to bring about a refusal and what must come of it. RunRefusals calls arrange first
// and asks for the wrapper only when that succeeded.
struct RefusalCase {
  const char* what;
  // Lays out C:\SEMA; false when the host cannot make the case.
  bool (*arrange)(harness::Node& node);
  // What the run goes through: runuser, strace.
  std::vector<std::string> (*wrapper)(const harness::Node& node);
  // True where the obstacle lies in the directory itself, so that a look beforehand can find it.
  // An error that strace injects into a single call cannot be foreseen.
  bool foreseen;                           // --check tells the same
  std::vector<std::string> removed = {};   // what the run removes, in order
  std::vector<Refused> refused = {};
  std::set<std::string> after = {};        // C:\SEMA afterwards
};

// Makes an entry that is stale at 10:00:00, the time the expected log lines carry. Giving it to
// the user nobody takes the right to change owners; where no such user exists, the owner stays as
// it is.
void StaleIn(const harness::Node& node, const std::string& name, unsigned mode, bool nobodys) {
  MakeEntry(node.Host("SEMA/" + name), Today("07:00:00"));
  chmod(node.Host("SEMA/" + name).c_str(), mode);
  if (struct passwd* nobody = getpwnam("nobody"); nobodys && nobody != nullptr) {
    EXPECT_EQ(chown(node.Host("SEMA/" + name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
}

// C:\SEMA as /tmp is: every user may make entries, each may remove only his own.
bool SharedStickyDirectory(harness::Node& node) {
  // The run under test is started as nobody, who has to pass through the temporary directory and
  // write inside the node. The capital X grants passage through directories without making
  // ordinary files executable.
  chmod(node.dir.path.c_str(), 0755);
  EXPECT_EQ(std::system(("chmod -R a+rwX '" + node.root + "'").c_str()), 0);
  fixtures::MakeDirectories(node.Host("SEMA"));
  // The leading 1 is the sticky bit. With it, write permission on the directory no longer suffices
  // to rename or remove an entry; one has to own the entry or the directory.
  chmod(node.Host("SEMA").c_str(), 01777);
  // The counterpart to the refused entries: nobody owns this one, so it must be removed, which
  // shows that the run goes on with the rest.
  StaleIn(node, "MINE.NOT", 0644, true);
  return true;
}

std::vector<std::string> AsNobody(const harness::Node&) { return {kRunUser, "-u", "nobody", "--"}; }

// The entry is made before the attribute is set. In an append-only directory new names can be
// added but none renamed or removed. If chattr fails, as on a file system without this attribute,
// the result is false and the case is skipped.
bool AppendOnlyDirectory(harness::Node& node) {
  fixtures::MakeDirectories(node.Host("SEMA"));
  StaleIn(node, "OLD.NOT", 0644, false);
  return std::system(("chattr +a '" + node.Host("SEMA") + "' 2>/dev/null").c_str()) == 0;
}

bool OneStaleEntry(harness::Node& node) {
  fixtures::MakeDirectories(node.Host("SEMA"));
  StaleIn(node, "OLD.NOT", 0644, false);
  // Tries strace on a harmless command, since it may be absent or not allowed to trace here; false
  // lets the case be skipped.
  return std::system((kStraceTool + " -qq -o /dev/null /bin/true >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> AsItself(const harness::Node&) { return {}; }

// strace failing the move of C:\SEMA\OLD.NOT to its hidden name, or the
// first removal, with errno.
template <const char* errnoName>
std::vector<std::string> RenameFails(const harness::Node& node) {
  // The path filter limits the injection to calls that name OLD.NOT, and when=1 fails the first of
  // them only. The run can name the entry itself, since this move starts from its known name.
  return {kStraceTool, "-f", "-qq", "-o", "/dev/null", "-P", node.Host("SEMA/OLD.NOT"), "-e",
          "trace=rename,renameat,renameat2", "-e",
          std::string("inject=rename,renameat,renameat2:error=") + errnoName + ":when=1"};
}
// Which unlink of a run is its removal at the hidden name, counted on a like
// run: the runtime libraries (libfaketime, a sanitizer's) remove files of
// their own before it, and the hidden name is made up at random.
int RemovalCall() {
  // Counted once per process and kept for the remaining cases. The probe takes the same arguments
  // as the real runs, so that the same removals come before the one looked for.
  static const int call = [] {
    harness::Node probe;
    Prepare(probe, kFileLine);
    OneStaleEntry(probe);
    harness::RunOptions options = probe.Options({"/A", "/N:C:\\SEMA"});
    options.wrapper = {kStraceTool, "-qq", "-o", probe.Host("strace.out"), "-e", "trace=unlink,unlinkat"};
    probe.Run(options);
    std::istringstream trace(fixtures::ReadFile(probe.Host("strace.out")));
    int n = 0;
    for (std::string line; std::getline(trace, line);) {
      // The trace has one line per call, so the number of lines read so far is the position of the
      // removal, counted from 1 as strace's "when" does.
      ++n;
      if (line.find("SEMA/.xferwat-") != std::string::npos) return n;
    }
    return 0;
  }();
  return call;
}

template <const char* errnoName>
std::vector<std::string> UnlinkFails(const harness::Node& node) {
  // Fails the one call whose position RemovalCall found. The trace is written into the node's
  // root, where RunRefusals reads it to make sure that the right call was hit.
  return {kStraceTool, "-f", "-qq", "-o", node.Host("strace.out"), "-e", "trace=unlink,unlinkat", "-e",
          std::string("inject=unlink,unlinkat:error=") + errnoName + ":when=" + std::to_string(RemovalCall())};
}
// Named arrays, because a string literal cannot be a template argument while an array with static
// storage can.
constexpr char kEio[] = "EIO";
constexpr char kEacces[] = "EACCES";
constexpr char kEperm[] = "EPERM";
constexpr char kEnospc[] = "ENOSPC";

const std::string kToHidden = " while renaming to a hidden name";
const std::string kRemoving = " while removing";

// The number in the message follows the host's error: 5 for both EACCES and EPERM, 101 for ENOSPC,
// 30 for EIO. Removal takes two steps, a move to a hidden name and the removal there. When the
// second fails, OLD.NOT must still be found afterwards, so the entry has to return from the hidden
// name to its own.
const RefusalCase kRefusals[] = {
    {.what = "another user's link at the node's name in a sticky directory",
     .arrange =
         [](harness::Node& node) {
           SharedStickyDirectory(node);
           // The link belongs to the user running the tests, not to nobody, so the sticky bit bars
           // its removal even though its name makes it the node's semaphore.
           fs::create_symlink("/etc/passwd", node.Host("SEMA/" + kOwn));
           return true;
         },
     .wrapper = AsNobody,
     .foreseen = true,
     .removed = {"MINE.NOT"},
     .refused = {{kOwn, "error 5" + kToHidden, "Operation not permitted"}},
     .after = {kOwn}},
    {.what = "another user's stale entry, writable by all, in a sticky directory",
     .arrange =
         [](harness::Node& node) {
           SharedStickyDirectory(node);
           // Mode 0666 lets nobody open the file for writing. The refusal thus comes only at the
           // move, which the sticky bit forbids.
           StaleIn(node, "OLD.NOT", 0666, false);
           return true;
         },
     .wrapper = AsNobody,
     .foreseen = true,
     .removed = {"MINE.NOT"},
     .refused = {{"OLD.NOT", "error 5" + kToHidden, "Operation not permitted"}},
     .after = {"OLD.NOT"}},
    {.what = "the move failing with EIO", .arrange = OneStaleEntry, .wrapper = RenameFails<kEio>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 30" + kToHidden, "Input/output error"}}, .after = {"OLD.NOT"}},
    {.what = "the move failing with EACCES", .arrange = OneStaleEntry, .wrapper = RenameFails<kEacces>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 5" + kToHidden, "Permission denied"}}, .after = {"OLD.NOT"}},
    {.what = "the move failing with EPERM", .arrange = OneStaleEntry, .wrapper = RenameFails<kEperm>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 5" + kToHidden, "Operation not permitted"}},
     .after = {"OLD.NOT"}},
    {.what = "the move failing with ENOSPC", .arrange = OneStaleEntry, .wrapper = RenameFails<kEnospc>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 101" + kToHidden, "No space left on device"}},
     .after = {"OLD.NOT"}},
    {.what = "the removal failing with EIO", .arrange = OneStaleEntry, .wrapper = UnlinkFails<kEio>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 30" + kRemoving, "Input/output error"}}, .after = {"OLD.NOT"}},
    {.what = "the removal failing with EACCES", .arrange = OneStaleEntry, .wrapper = UnlinkFails<kEacces>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 5" + kRemoving, "Permission denied"}}, .after = {"OLD.NOT"}},
    {.what = "the removal failing with EPERM", .arrange = OneStaleEntry, .wrapper = UnlinkFails<kEperm>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 5" + kRemoving, "Operation not permitted"}},
     .after = {"OLD.NOT"}},
    {.what = "the removal failing with ENOSPC", .arrange = OneStaleEntry, .wrapper = UnlinkFails<kEnospc>,
     .foreseen = false, .refused = {{"OLD.NOT", "error 101" + kRemoving, "No space left on device"}},
     .after = {"OLD.NOT"}},
};

// The file system's own bar, which the check asks Linux for.
const RefusalCase kAppendOnly = {.what = "an append-only directory",
                                 .arrange = AppendOnlyDirectory,
                                 .wrapper = AsItself,
                                 .foreseen = true,
                                 .refused = {{"OLD.NOT", "error 5" + kToHidden, "Operation not permitted"}},
                                 .after = {"OLD.NOT"}};

// Runs each case with an ordinary incomplete file in auto mode. The refusal must cost nothing
// else: the stale entries that can go are removed, the verdict stays 13, and the request is stored
// as 2.MSG.
void RunRefusals(const std::vector<RefusalCase>& cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Node node;
    Prepare(node, kFileLine);
    if (!c.arrange(node)) {
      // A case the host cannot produce is reported and passed over, so the test does not fail for
      // want of a tool or a file system feature.
      std::printf("skipped \"%s\": this host cannot make it\n", c.what);
      continue;
    }
    harness::RunOptions options = node.Options({"/A", "/N:C:\\SEMA"});
    options.wrapper = c.wrapper(node);
    std::string errors;
    for (const Refused& refused : c.refused) {
      errors += "xferwat: semaphore file left in place, " + refused.failure + ": C:\\SEMA\\" + refused.name + " (" +
                node.Host("SEMA/" + refused.name) + "): " + refused.reason + "\n";
    }
    std::vector<std::string> lines;
    for (const std::string& name : c.removed) lines.push_back(Removed("C:\\SEMA\\" + name));

    harness::RunResult check;
    if (c.foreseen) {
      // The check comes first, through the same wrapper, while the directory is still as arranged.
      // It must not remove anything itself: the real run afterwards is still expected to show each
      // removal.
      harness::RunOptions foresee = options;
      foresee.args.insert(foresee.args.begin(), "--check");
      check = node.Run(foresee);
    }
    harness::RunResult r = node.Run(options);
    ASSERT_FALSE(r.timedOut);
    // Only the cases that fail the removal leave this file. strace marks the failed call with
    // "(INJECTED)", and the backward search from there makes sure that the hidden name was reached
    // by then.
    if (fixtures::FileExists(node.Host("strace.out"))) {
      std::string trace = fixtures::ReadFile(node.Host("strace.out"));
      std::size_t injected = trace.find("(INJECTED)");
      ASSERT_NE(injected, std::string::npos) << trace;
      EXPECT_NE(trace.rfind("SEMA/.xferwat-", injected), std::string::npos) << trace;
      fs::remove(node.Host("strace.out"));
    }
    Outcome o = OutboundFile();
    o.verdictConsole += "PWD-file not found\nRequest-Message for README.ZIP from 2:246/1.0 initiated!\n";
    o.verdictLog.push_back({'R', "New Request from 2:246/1.0 initiated"});
    EXPECT_EQ(r.errors, errors);
    Check(node, r, o, lines);
    EXPECT_EQ(expected::Entries(node.Host("SEMA")), c.after);
    EXPECT_EQ(expected::Entries(node.Host("FD/NETMAIL")), std::set<std::string>{"2.MSG"});
    EXPECT_EQ(fixtures::ReadFile(node.Host("FD/NETMAIL/2.MSG")), expected::MessageFile({"README.ZIP", 0x0901}));
    if (c.foreseen) {
      // The check itself ends with 0 and shows the 13 the run would end with. It gives the same
      // error lines as the run and must not list a refused entry as removed.
      EXPECT_EQ(check.exitCode, 0) << check.console;
      EXPECT_EQ(check.errors, errors);
      EXPECT_NE(check.console.find("\nexit code            13\n"), std::string::npos) << check.console;
      for (const Refused& refused : c.refused) {
        EXPECT_EQ(check.console.find("semaphore removed    C:\\SEMA\\" + refused.name), std::string::npos)
            << check.console;
      }
    }
    // The temporary directory goes at the end of the test, which +a would refuse.
    EXPECT_GE(std::system(("chattr -a '" + node.Host("SEMA") + "' 2>/dev/null").c_str()), 0);
  }
}

TEST(SemaphoreRefusals, AnEntryThatCannotBeMovedOrRemovedIsPassedOverWithALine) {
  RunRefusals(std::vector<RefusalCase>(std::begin(kRefusals), std::end(kRefusals)));
}

// Kept apart from the other cases because it depends on an attribute that not every file system
// has; where it cannot be set, this test prints a skip and checks nothing.
TEST(SemaphoreRefusals, AnAppendOnlyDirectoryIsPassedOverAndForeseen) { RunRefusals({kAppendOnly}); }

// ---------------------------------------------------------------- runs sharing one semaphore directory


// Where the first run is held while another acts on the same semaphore.
enum class Window { kAtOpen, kAtRemoval };

enum class Meanwhile {
  kRemoved,        // another run removes it
  kRemovedAndSet,  // another run removes it and sets a fresh one
  kTouched,        // another program refreshes the same file
};

struct RaceCase {
  const char* what;
  Window window;
  Meanwhile meanwhile;
};

// A run lists the directory first and acts on an entry later. In between, another run may change
// what stands under the name. Whatever happens there, the first run must show no line for the
// entry, must not remove the fresh semaphore and must end with its own verdict.
TEST(SemaphoreRace, AnEntryRemovedOrSetAnewMeanwhileIsPassedOverAndAFreshOneSurvives) {
  const RaceCase cases[] = {
      {"removed before the removal", Window::kAtRemoval, Meanwhile::kRemoved},
      {"set anew before the removal", Window::kAtRemoval, Meanwhile::kRemovedAndSet},
      {"refreshed before the removal", Window::kAtRemoval, Meanwhile::kTouched},
      {"removed before the open", Window::kAtOpen, Meanwhile::kRemoved},
      {"set anew before the open", Window::kAtOpen, Meanwhile::kRemovedAndSet},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Two nodes, one semaphore directory S:\. The first run (inbound, its key
    // the caller's) sees the second node's semaphore only as a stale entry.
    harness::TempDir shared;
    const std::string entry = shared.path + "/" + kOwn;
    // Stale by its stamp, so the first run has a reason to remove it, and bearing the second
    // node's key, so the second run removes it by name.
    MakeEntry(entry, Today("07:00:00"));
    harness::Node first;
    Prepare(first, "Sent /FD/OUT/00F60001.PKT", /*inbound=*/true);
    harness::Node second;
    // Only a packet line makes the second run set a new semaphore after the removal; with a
    // complete transfer it just removes.
    Prepare(second, c.meanwhile == Meanwhile::kRemovedAndSet ? kPacketLine : "Sent /FD/OUT/00F60001.PKT");

    // The first run is held where it opens the entry, or where its removal
    // begins: the move to a hidden name.
    harness::Hold hold(std::string(c.window == Window::kAtOpen ? "OpenEntryForRemoval" : "MoveToFreshName") + "#1@" +
                       entry);
    // Both nodes see the shared directory as drive S:, which is mapped through the environment.
    harness::RunOptions held;
    held.args = {"/N:S:\\"};
    held.env = {{"XFERWAT_DRIVE_S", shared.path}};
    held.fakeTime = Today("10:00:00");
    held.hold = &hold;
    // Needs a thread of its own, since the call does not return while the run is held. It refers
    // to held and hold by reference, and both outlive the future because they are declared before
    // it.
    auto firstRun = std::async(std::launch::async, [&] { return first.Run(held); });

    // The first run has listed the entry and now waits at the call.
    bool reached = hold.Await();
    // Let go before the assertion leaves the test: the destructor of a future from std::async
    // waits for its thread, which would otherwise still stand at the hold.
    if (!reached) hold.Release();
    ASSERT_TRUE(reached) << "the first run never reached the call";

    std::vector<std::string> secondLines;
    if (c.meanwhile == Meanwhile::kTouched) {
      // Changes the stamp only. The file the first run has already judged stale becomes fresh
      // again and must be spared at the removal.
      harness::SetFileTime(entry, Today("09:59:58"));
    } else {
      harness::RunOptions other;
      other.args = {"/N:S:\\"};
      other.env = {{"XFERWAT_DRIVE_S", shared.path}};
      other.fakeTime = Today("10:00:00");
      harness::RunResult r = second.Run(other);
      secondLines = {Removed("S:\\" + kOwn)};
      if (c.meanwhile == Meanwhile::kRemovedAndSet) secondLines.push_back(Set("S:\\" + kOwn));
      Check(second, r, c.meanwhile == Meanwhile::kRemovedAndSet ? OutboundPacket(false) : Complete(), secondLines);
    }
    // Notes which file stands there before the first run goes on, to be compared with the one
    // found at the end.
    struct stat fresh {};
    bool freshExists = lstat(entry.c_str(), &fresh) == 0;

    hold.Release();
    harness::RunResult r = firstRun.get();
    // No "Runtime error", no removal of what it did not judge: its own verdict.
    Check(first, r, Complete(), {}, "10:00:00", /*inbound=*/true);
    if (c.meanwhile == Meanwhile::kRemoved) {
      EXPECT_EQ(expected::Entries(shared.path), std::set<std::string>{});
    } else {
      // The fresh semaphore is the very file set or refreshed meanwhile.
      ASSERT_TRUE(freshExists);
      EXPECT_EQ(expected::Entries(shared.path), std::set<std::string>{kOwn});
      struct stat after {};
      ASSERT_EQ(lstat(entry.c_str(), &after), 0);
      // The same inode and time mean that the file was kept or moved back, not replaced by a new
      // one of the same name. A rename changes neither.
      EXPECT_EQ(after.st_ino, fresh.st_ino);
      EXPECT_EQ(after.st_mtime, fresh.st_mtime);
    }
  }
}

// The run let go first removes the entry and reports it. The other must take the missing entry as
// settled: no line, no error, its usual verdict.
TEST(SemaphoreRace, TwoRunsRemovingTheSameStaleEntryBothEndWithTheirVerdict) {
  // Both runs list and open the stale entry and are held where its removal
  // begins; the one let go second finds it gone.
  harness::TempDir shared;
  const std::string entry = shared.path + "/XW000001.NOT";
  MakeEntry(entry, Today("07:00:00"));
  std::vector<harness::Node> nodes(2);
  std::vector<std::unique_ptr<harness::Hold>> holds;
  std::vector<std::future<harness::RunResult>> runs;
  for (int i = 0; i < 2; ++i) {
    Prepare(nodes[i], "Sent /FD/OUT/00F60001.PKT");
    harness::RunOptions o = nodes[i].Options({"/N:S:\\"});
    o.env.push_back({"XFERWAT_DRIVE_S", shared.path});
    o.fakeTime = Today("10:00:00");
    // Held through a pointer so that its address stays valid while the vector grows; the options
    // of the running thread point to it.
    holds.push_back(std::make_unique<harness::Hold>("MoveToFreshName#1@" + entry));
    o.hold = holds.back().get();
    // The options are copied into the lambda, because the variable ends with this turn of the loop
    // while the thread is still using them.
    runs.push_back(std::async(std::launch::async, [o] { return harness::Run(o); }));
  }
  // Both runs have to reach the removal before either goes on, otherwise the second might never
  // have listed the entry. An EXPECT, not an ASSERT, so that the loop below still releases both.
  for (auto& hold : holds) EXPECT_TRUE(hold->Await()) << "a run never began the removal";
  std::vector<harness::RunResult> results;
  for (int i = 0; i < 2; ++i) {
    holds[i]->Release();
    // Waiting for the first run before the second is released fixes the order, so it is known
    // which of the two reports the removal.
    results.push_back(runs[i].get());
  }
  Check(nodes[0], results[0], Complete(), {Removed("S:\\XW000001.NOT")});
  Check(nodes[1], results[1], Complete(), {});
  EXPECT_EQ(expected::Entries(shared.path), std::set<std::string>{});
}

}  // namespace
