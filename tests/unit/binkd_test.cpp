// binkd's log and configuration read in process: the line form, the
// sessions and their broken transfers, the addresses, the mark of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "binkd/binkd_config.h"
#include "binkd/binkd_history.h"
#include "binkd/binkd_log.h"
#include "binkd/binkd_reading.h"
#include "history/history_data.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// A line gives day, month, time of day, process number and text, but no year, so the history tests
// further down get their years from the file times they set.
TEST(BinkdLine, TheFormIsBinkdsAndNothingElse) {
  std::optional<BinkdLine> line = ParseBinkdLine("? 21 Dec 12:52:30 [25871] receiving of X.Z51 interrupted at 61440");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->mark, '?');
  EXPECT_EQ(line->day, 21);
  EXPECT_EQ(line->month, 12);
  // The time is kept as seconds since midnight: 12:52:30 is 43200 + 3120 + 30 = 46350.
  EXPECT_EQ(line->seconds, 12 * 3600 + 52 * 60 + 30);
  EXPECT_EQ(line->pid, 25871u);
  EXPECT_EQ(line->text, "receiving of X.Z51 interrupted at 61440");
  // A blank is a mark like any other, and midnight and a one-digit process number are within the
  // form.
  EXPECT_TRUE(ParseBinkdLine("  01 Jan 00:00:00 [1] BEGIN"));
  // Each entry breaks the form in one place. The characters are chosen to catch loose digit
  // checks: ':' follows '9' and '/' precedes '0' in ASCII, and \xB0 is '0' with its high bit set.
  // The space after \x01 and \xB0 also ends the hex escape, which would otherwise swallow the
  // digits or letters a to f after it.
  for (const char* foreign : {"", "+ 21 Dek 12:52:30 [1] x", "+ 21 Dec 24:00:00 [1] x", "+ 32 Dec 12:52:30 [1] x",
                              "+ 21 Dec 12:52:30 [x] y", "+ 21 Dec 12:52:30 [12", "Dec 21 12:52:30 host binkd[1]: x",
                              "\x01 21 Dec 12:52:30 [1] x", "+ 21 Dec 12:5x:30 [1] x", "+ 21 Dec 12-52-30 [1] x",
                              "+ 21 Dec 1::52:30 [1] x", "+ 21 Dec 12:52:3\xB0 [1] x", "+ 21 Dec /2:52:30 [1] x",
                              "+ 21 Dec 12:60:30 [1] x", "+ 21 Dec 12:52:61 [1] x"}) {
    EXPECT_FALSE(ParseBinkdLine(foreign)) << foreign;
  }
}

// The full form drops the domain and writes out a missing point as .0, so that one node has one
// spelling. An address without a zone gives nothing, and neither does a node number of 70000.
TEST(BinkdLine, AddressesAndMailPacketsByTheirNames) {
  EXPECT_EQ(FullAddress("2:1/2@fidonet"), "2:1/2.0");
  EXPECT_EQ(FullAddress("2:5020/999.1@fidonet"), "2:5020/999.1");
  EXPECT_FALSE(FullAddress("1/2"));
  EXPECT_FALSE(FullAddress("2:1/70000"));
  // The names taken for mail are eight hex digits in either case, followed by pkt or by two
  // letters of a weekday and one more character, which may be a digit or a letter.
  for (const char* packet : {"0000abcd.pkt", "0000ABCD.PKT", "00010002.su0", "0001FFFF.MOa"})
    EXPECT_TRUE(IsMailPacketName(packet)) << packet;
  // The last two try the extension alone: "mo" lacks its third character and "mo0x" has one too
  // many.
  for (const char* file : {"NODELIST.Z51", "report.zip", "README", "x.mo", "x.mo0x"})
    EXPECT_FALSE(IsMailPacketName(file)) << file;
}

// Runs a text through the splitter and the session tracker as a reader would, and returns the
// sessions in the order they ended, not the order they began. Finish() is not called, so a text
// must end with a newline for its last line to count; those built from L() do.
std::vector<BinkdSession> Sessions(const std::string& text) {
  std::vector<BinkdSession> ended;
  // The callback gets a reference, so the session is copied into a vector that outlives the
  // tracker.
  BinkdSessions sessions([&](const BinkdSession& s) { ended.push_back(s); });
  LineSplitter splitter(
      0, [&](std::string_view line, std::uint64_t start, std::uint64_t end) { sessions.Line(line, start, end); },
      [&] { sessions.Foreign(); });
  splitter.Feed(text);
  return ended;
}

// One log line at a fixed date and time, so that cases differ only in process number and words:
// L(1, "x") is "+ 21 Dec 12:00:00 [1] x" and a newline. Numbers with equally many digits give
// lines of equal length, which the test of a replaced log relies on.
std::string L(int pid, const std::string& text) { return "+ 21 Dec 12:00:00 [" + std::to_string(pid) + "] " + text + "\n"; }

// Two closing lines of a session that decide the fate of a transfer still open: after "failed" it
// counts as broken, after "OK" it does not.
const std::string kFailed = "done (to 2:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))";
const std::string kOk = "done (to 2:1/2@fidonet, OK, S/R: 0/1 (0/2 bytes))";

TEST(BinkdSessions, WhatBrokeIsWhatBeganAndNeverEndedInASessionThatFailed) {
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> broken;  // "r name" or "s name"
  };
  // A transfer can be closed under either of its names: "sent:" gives the local path, "skipped by
  // remote" the name it was sent as. So "sent: /o/00010002.out" closes the packet begun as
  // 5f3a9c01.pkt, and only B.ZIP stays broken. In the two killed sessions, process 5 writes the
  // end of process 7, so the number in the text counts and not the one in the brackets. Process 9
  // opened no session, so its lines leave nothing broken.
  const Case cases[] = {
      {"a file received whole", L(1, "call to 2:1/2@fidonet") + L(1, "receiving A.ZIP (9 byte(s), off 0)") +
                                    L(1, "rcvd: A.ZIP (9, 9.00 CPS, 2:1/2@fidonet)") + L(1, kFailed),
       {}},
      {"a file received in part", L(1, "call to 2:1/2@fidonet") + L(1, "receiving A.ZIP (9 byte(s), off 0)") +
                                      L(1, kFailed),
       {"r A.ZIP"}},
      {"a session that went OK", L(1, "call to 2:1/2@fidonet") + L(1, "receiving A.ZIP (9 byte(s), off 0)") + L(1, kOk),
       {}},
      {"a file sent whole", L(1, "call to 2:1/2@fidonet") + L(1, "sending /o/a.zip as A.ZIP (9)") +
                                L(1, "sent: /o/a.zip (9, 9.00 CPS, 2:1/2@fidonet)") + L(1, kFailed),
       {}},
      {"a packet sent under another name", L(1, "call to 2:1/2@fidonet") +
                                               L(1, "sending /o/00010002.out as 5f3a9c01.pkt (9)") +
                                               L(1, "sent: /o/00010002.out (9, 9.00 CPS, 2:1/2@fidonet)") +
                                               L(1, "sending /o/b.zip as B.ZIP (9)") + L(1, kFailed),
       {"s B.ZIP"}},
      {"a file the other side skips", L(1, "call to 2:1/2@fidonet") + L(1, "sending /o/a.zip as A.ZIP (9)") +
                                          L(1, "A.ZIP skipped by remote") + L(1, kFailed),
       {}},
      {"a session process killed while sending", L(7, "incoming session with 127.0.0.1") +
                                                     L(7, "sending /o/a.zip as A.ZIP (9)") +
                                                     L(5, "process 7 exited by signal 9"),
       {"s A.ZIP"}},
      {"a session process killed while receiving", L(7, "call to 2:1/2@fidonet") +
                                                       L(7, "receiving 0000abcd.pkt (9 byte(s), off 0)") +
                                                       L(5, "rc(7)=9"),
       {"r 0000abcd.pkt"}},
      {"lines of no session", L(9, "receiving A.ZIP (9 byte(s), off 0)") + L(9, kFailed), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BinkdSession> ended = Sessions(c.lines);
    // The broken transfers of all ended sessions go into one list, so a case checks their
    // direction, name and order but not how many sessions there were.
    std::vector<std::string> broken;
    for (const BinkdSession& s : ended)
      for (const BrokenTransfer& b : s.broken) broken.push_back(std::string(b.received ? "r " : "s ") + b.name);
    EXPECT_EQ(broken, c.broken);
  }
}

// Process 2 ends first, by its own "done", and so comes out as the first session although it began
// second. The second "call to" of process 1 ends its first session with A.ZIP still open, and the
// closing line then ends the new one: three sessions from two numbers.
TEST(BinkdSessions, InterleavedSessionsKeepTheirOwnAndAReusedNumberEndsTheOld) {
  std::vector<BinkdSession> ended =
      Sessions(L(1, "call to 2:1/2@fidonet") + L(2, "incoming session with 127.0.0.1") + L(2, "addr: 2:1/3@fidonet") +
               L(1, "receiving A.ZIP (9 byte(s), off 0)") + L(2, "receiving B.ZIP (9 byte(s), off 0)") +
               L(2, "rcvd: B.ZIP (9, 9.00 CPS, 2:1/3@fidonet)") + L(2, "done (from 2:1/3@fidonet, OK, S/R: 0/1)") +
               L(1, "call to 2:1/4@fidonet") + L(1, kFailed));
  // This must stop the test when it fails, because the lines below index the vector.
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_FALSE(ended[0].outgoing);
  EXPECT_EQ(ended[0].address, "2:1/3.0");
  EXPECT_TRUE(ended[0].broken.empty());
  EXPECT_TRUE(ended[1].outgoing);
  EXPECT_EQ(ended[1].address, "2:1/2.0");
  ASSERT_EQ(ended[1].broken.size(), 1u);
  EXPECT_EQ(ended[1].broken[0].name, "A.ZIP");
  // The closing line names 2:1/2, yet the session keeps 2:1/4 from its "call to": the address
  // learned at the start is not overwritten by the one in "done".
  EXPECT_EQ(ended[2].address, "2:1/4.0");
}

TEST(BinkdSessions, LinesComeWholeWhateverThePiecesAndLongOnesArePassedOver) {
  // Two proper lines around one of 5000 characters, then four bytes without a newline.
  std::string text = L(1, "call to 2:1/2@fidonet") + std::string(5000, 'x') + "\n" + L(1, kFailed) + "torn";
  // One byte at a time, a size that cuts lines at shifting places, and everything at once must all
  // give the same result.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size()}) {
    std::vector<std::string> lines;
    int foreign = 0;
    LineSplitter splitter(
        0, [&](std::string_view line, std::uint64_t, std::uint64_t) { lines.emplace_back(line); },
        [&] { ++foreign; });
    // substr() shortens the last piece to what is left, so the text length need not be a multiple
    // of the piece.
    for (std::size_t at = 0; at < text.size(); at += piece) splitter.Feed(std::string_view(text).substr(at, piece));
    // Whole() counts bytes up to the last newline, the passed-over line included; only the four of
    // "torn" are left out until Finish() hands them on.
    EXPECT_EQ(splitter.Whole(), text.size() - 4);
    splitter.Finish();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "torn");
    // The long line is reported once, not once for each piece it arrived in.
    EXPECT_EQ(foreign, 1);
  }
}

TEST(BinkdConfig, IncludesQuotesAndTheLinesThatCount) {
  harness::TempDir dir;
  // The option -nr stands between the keyword and the address, and must not be taken for the
  // node's address.
  fixtures::WriteFile(dir.path + "/more.inc", "node -nr 2:1/2@fidonet host.example:24554 secret\n");
  // The file mixes what the parser has to cope with: a keyword with a capital, a quoted path
  // holding a space, a comment after a value, a CR before the newline, several addresses on one
  // line, and a domain that is only an alias and so adds no outbound.
  fixtures::WriteFile(dir.path + "/binkd.cfg",
                      "# binkd.cfg\n"
                      "Log \"" + dir.path + "/binkd log\"  # a comment\r\n"
                      "address 2:1/1@fidonet 2:1/1.5@fidonet\n"
                      "domain fidonet c:\\\\fido\\\\outb 2\n"
                      "domain fido alias-for fidonet\n"
                      "inbound /in\n"
                      "include " + dir.path + "/more.inc\n");
  BinkdConfigLoad load = ReadBinkdConfig(dir.path + "/binkd.cfg");
  ASSERT_TRUE(load.ok());
  EXPECT_EQ(load.config.logPath, dir.path + "/binkd log");
  EXPECT_EQ(load.config.addresses, (std::vector<std::string>{"2:1/1.0", "2:1/1.5"}));
  // The C++ literal writes four backslashes, the file holds two, and the parser makes one of them.
  EXPECT_EQ(load.config.outbounds, (std::vector<std::string>{"c:\\fido\\outb"}));
  EXPECT_EQ(load.config.inbounds, (std::vector<std::string>{"/in"}));
  ASSERT_EQ(load.config.nodes.size(), 1u);
  EXPECT_EQ(load.config.nodes[0].address, "2:1/2.0");
  // The included file is listed beside the main one, which makes two.
  EXPECT_EQ(load.config.files.size(), 2u);
}

// A mark tells the log again only where the text before it is the same.
TEST(BinkdReading, ACutOrReplacedLogIsToldAndReadFromItsNewestSession) {
  harness::TempDir dir;
  std::string log = dir.path + "/binkd.log";
  std::string first = L(1, "call to 2:1/2@fidonet") + L(1, kFailed);
  fixtures::WriteFile(log, first);
  NewSessions found;
  // Without a mark to go on from, reading starts at the newest session and says so in fromNewest.
  ASSERT_TRUE(ReadNewSessions(log, std::nullopt, found).ok());
  EXPECT_TRUE(found.fromNewest);
  // In a mark, judged is a place in the file in bytes, here its whole length; in NewSessions,
  // judged is a count of sessions.
  EXPECT_EQ(found.mark.judged, first.size());
  std::string mark = dir.path + "/XFERWAT.BKD";
  ASSERT_TRUE(WriteMark(mark, found.mark).ok());
  // The mark must be there before the next line dereferences it.
  ASSERT_TRUE(ReadMark(mark));
  EXPECT_EQ(ReadMark(mark)->check, found.mark.check);

  // Two more sessions: both read, from the mark on.
  fixtures::WriteFile(log, first + L(2, "call to 2:1/2@fidonet") + L(2, kOk) + L(3, "call to 2:1/3@fidonet") +
                               L(3, "receiving A.ZIP (9 byte(s), off 0)") + L(3, kFailed));
  NewSessions next;
  ASSERT_TRUE(ReadNewSessions(log, ReadMark(mark), next).ok());
  EXPECT_FALSE(next.replaced);
  // Processes 2 and 3 are counted and process 1, before the mark, is not. One of the two ended OK,
  // which leaves a single broken one.
  EXPECT_EQ(next.judged, 2u);
  ASSERT_EQ(next.brokenOff.size(), 1u);
  EXPECT_EQ(next.brokenOff[0].address, "2:1/3.0");

  // Cut shorter than the mark, or another text of the same length before it.
  for (const std::string& text : {L(4, "call to 2:1/2@fidonet"), L(5, "call to 2:1/2@fidonet") + L(5, kFailed)}) {
    // The first text is one line and so shorter than the mark. The second has exactly the length
    // of the old log, as only the digit 1 became 5, so the size cannot tell them apart and the
    // check over the text has to. The mark file is still the one from the first read, since
    // nothing has written it since.
    fixtures::WriteFile(log, text);
    NewSessions again;
    ASSERT_TRUE(ReadNewSessions(log, ReadMark(mark), again).ok());
    EXPECT_TRUE(again.replaced);
  }
  // A mark file that does not parse gives no mark, the same as a first run.
  fixtures::WriteFile(mark, "not a mark\r\n");
  EXPECT_FALSE(ReadMark(mark));
}

// What the history of a log holds, nodes in the order of their addresses.
std::string Told(const LogHistory& history) {
  // The counts are flattened into one text so that two histories compare in a single expectation,
  // and a failure shows where they differ.
  std::string text = std::to_string(history.runs) + " " + std::to_string(history.runsWithoutProblem) + " " +
                     std::to_string(history.firstRunDay) + "-" + std::to_string(history.lastRunDay) + " skipped " +
                     std::to_string(history.skippedLines) + "\n";
  // The history is const and its nodes may come in another order when read in shares, so a copy is
  // sorted before it is written out.
  std::vector<NodeHistory> nodes = history.nodes;
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
  for (const NodeHistory& node : nodes) {
    text += node.address + " " + std::to_string(node.broken[kFileReceived]) + "/" +
            std::to_string(node.broken[kFileSent]) + "/" + std::to_string(node.broken[kMailPacket]) + " failed " +
            std::to_string(node.failedSessions) + " last " + std::to_string(node.lastBroken);
    for (const FrequentNames::Place& place : node.files.Top(FrequentNames::kPlaces))
      text += " " + place.name + "=" + std::to_string(place.count);
    text += "\n";
  }
  for (const auto& [day, count] : history.brokenPerDay) text += std::to_string(day) + ":" + std::to_string(count) + " ";
  return text;
}

// Sessions that cross where a share ends -- a call whose "outgoing session
// with" comes in the next share, one ended by its manager's rc(), a number
// used again, a year's end -- are told as one whole read tells them, wherever
// the shares begin, whatever their first lines let be guessed of the years.
TEST(BinkdHistory, SharesReadOnThreadsTellWhatTheWholeLogTells) {
  harness::TempDir dir;
  const std::string log = dir.path + "/binkd.log";
  auto at = [](const std::string& when, int pid, const std::string& text) {
    return "+ " + when + " [" + std::to_string(pid) + "] " + text + "\n";
  };
  std::string text;
  // Half a year in one share hides a year's end from the months the shares begin with.
  const char* days[] = {"30 Jun 23:00:00", "30 Nov 23:00:00", "31 Dec 23:59:00", "01 Jan 00:01:00"};
  for (int round = 0; round < 4; ++round) {
    const std::string when = days[round];
    // A clock set fast once in the last month: the year of every line before hangs on it.
    if (round == 3) text += "- 05 Mar 00:00:00 [1] clock set fast\n";
    // Each round has six sessions from five numbers, each ended differently: process 1 by a failed
    // "done", 2 by the rc(2) of process 9, 3 by "session closed", the first of process 4 by its
    // next call, the second by an OK, and 5, which has neither a call nor an addr line, by a
    // failed "done".
    text += at(when, 1, "call to 2:1/2@fidonet") + at(when, 2, "incoming session with host [127.0.0.1]") +
            at(when, 1, "outgoing session with 127.0.0.1:24554") + at(when, 2, "addr: 2:1/3@fidonet") +
            at(when, 1, "receiving A" + std::to_string(round) + ".ZIP (9 byte(s), off 0)") +
            at(when, 2, "sending /out/0001.out as 0001.pkt (9 byte(s), off 0)") + "a line of another program\n" +
            at(when, 3, "outgoing session with 127.0.0.1:24554") + at(when, 3, "addr: 2:1/4@fidonet") +
            at(when, 3, "receiving B.ZIP (9 byte(s), off 0)") + at(when, 1, kFailed) +
            at(when, 9, "rc(2)=0") + at(when, 3, "session closed, quitting...") +
            at(when, 4, "call to 2:1/5@fidonet") + at(when, 4, "outgoing session with 127.0.0.1:24554") +
            at(when, 4, "sending /out/F.TIC as F.TIC (9 byte(s), off 0)") + at(when, 4, "call to 2:1/6@fidonet") +
            at(when, 4, "outgoing session with 127.0.0.1:24554") + at(when, 4, "receiving C.ZIP (9 byte(s), off 0)") +
            at(when, 4, kOk) + at(when, 5, "outgoing session with 127.0.0.1:24554") +
            at(when, 5, "receiving D.ZIP (9 byte(s), off 0)") + at(when, 5, kFailed);
  }
  fixtures::WriteFile(log, text);
  // The lines name no year, so the time of the file supplies it: ten minutes into 2027, it places
  // the last round's 01 Jan in that year.
  harness::SetFileTime(log, "2027-01-01 00:10:00");
  HistoryFilter filter;
  // A day later than any line can be dated, so that no session is set aside as being after today.
  const std::int32_t today = DayNumber({2027, 12, 31});
  LogHistory whole;
  std::string failed;
  // The largest share there is takes in the log whole; this read is the measure for the ones
  // below.
  ASSERT_TRUE(ReadBinkdHistory({log}, filter, today, whole, failed, UINT64_MAX).ok());
  // Six sessions in each of four rounds. Without this, a reader that missed the same sessions both
  // ways would still pass.
  ASSERT_EQ(whole.runs, 24u);
  // At 16 bytes a share is shorter than any line here, so some shares contain no start of a line.
  // The step of 23 then moves the borders to other places within lines and sessions.
  for (std::uint64_t share = 16; share < text.size(); share += 23) {
    LogHistory shared;
    ASSERT_TRUE(ReadBinkdHistory({log}, filter, today, shared, failed, share).ok());
    EXPECT_EQ(Told(shared), Told(whole)) << "shares of " << share << " bytes";
  }
}

}  // namespace

namespace {

// binkd's logs of 15 months as a busy node leaves them: sessions of both
// ways at once, every kind of transfer line and of end, numbers used again,
// lines of other programs, binary, overlong and CR LF lines, a year's end in
// the packed log and another in the current one, the last line torn.
std::vector<std::string> WriteVariedLogs(const std::string& dir) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The two names made of eight hex digits are counted as mail packets; the other four appear by
  // name in the reports.
  static const char* const kFiles[] = {"NODELIST.Z51", "NODEDIFF.A07", "FILES.ZIP", "0000fffe.pkt",
                                       "00010002.mo0", "REPORT.TXT"};
  // The seed is fixed because the expected reports hang on each number drawn: adding, dropping or
  // moving one call of next() changes all that follow, and both reports with them.
  std::uint32_t random = 2026;
  auto next = [&random](std::uint32_t below) {
    // Unsigned arithmetic wraps at 32 bits by rule, which the generator needs. From 2026 the first
    // state is 2338904795.
    random = random * 1103515245u + 12345u;
    // The low eight bits are dropped because in a generator of this kind they repeat after short
    // cycles. The result lies from 0 to below - 1, so below must not be 0.
    return (random >> 8) % below;
  };
  std::vector<std::string> texts(3);
  int year = 2024, month = 11;
  for (int step = 0; step < 15; ++step) {
    // November 2024 to January 2025 go into the oldest file, February to June into the middle one,
    // July 2025 to January 2026 into the current one.
    std::string& text = texts[step < 3 ? 0 : step < 8 ? 1 : 2];
    bool lastMonth = step == 2 || step == 7 || step == 14;  // of its file
    for (int day : {1, 9, 23}) {
      for (int s = 0; s < 6; ++s) {
        char when[32];
        // %2d pads with a blank, so these days read " 1" and " 9" where other lines have "01";
        // both must parse. The seconds can reach 60, one short of the 61 that the line form
        // refuses.
        std::snprintf(when, sizeof when, "%2d %s %02d:%02d:%02d", day, kMonths[month - 1], 8 + s, next(60), next(61));
        std::string node = "2:1/" + std::to_string(1 + next(7)) + (next(5) == 0 ? ".3" : "") + "@fidonet";
        // Two sessions at once: this one's lines and a neighbour's.
        std::vector<std::string> mine, theirs;
        // The ranges 100 to 139 and 200 to 239 do not meet, so two sessions running at once cannot
        // share a number, while over 270 rounds numbers do come back.
        std::uint32_t pid = 100 + next(40), other = 200 + next(40);
        // The writer's number is passed in because the end of a session may be written by another
        // process, as rc() is by process 7.
        auto line = [&](std::vector<std::string>& to, std::uint32_t p, const std::string& words) {
          // The blank stands twice and so is drawn in a third of the lines. The array also holds
          // the closing zero, which next(6) cannot reach.
          const char marks[] = "+-!?  ";
          to.push_back(std::string(1, marks[next(6)]) + " " + when + " [" + std::to_string(p) + "] " + words +
                       (next(9) == 0 ? "\r\n" : "\n"));
        };
        bool outgoing = next(2) == 0;
        if (outgoing) {
          // One outgoing session in six has no "call to", so "outgoing session with" has to begin
          // it by itself.
          if (next(6) != 0) line(mine, pid, "call to " + node);
          line(mine, pid, "outgoing session with 127.0.0.1:24554");
        } else {
          line(mine, pid, "incoming session with host [127.0.0.1]");
        }
        line(mine, pid, "SYS The Node");
        // Some sessions never name their node at all; these are the ones reported as 0:0/0.0.
        if (next(4) != 0) line(mine, pid, "addr: " + node);
        for (std::uint32_t t = next(4); t > 0; --t) {
          std::string file = kFiles[next(6)];
          if (next(2) == 0) {
            line(mine, pid, "receiving " + file + " (2000 byte(s), off 0)");
            // Cases 4 and 5 complete the file, and case 3 leaves it open, so that the end of the
            // session decides whether it broke.
            switch (next(6)) {
              case 0: line(mine, pid, "receiving of " + file + " interrupted at 1024"); break;
              case 1: line(mine, pid, "skipping " + file + " (non-destructive)"); break;
              case 2: line(mine, pid, "already have " + file); break;
              case 3: break;
              default: line(mine, pid, "rcvd: " + file + " (2000, 200.00 CPS, " + node + ")");
            }
          } else {
            // With only three paths, one session may send the same path twice under different
            // names.
            std::string path = "/out/" + std::to_string(next(3)) + ".out";
            line(mine, pid, "sending " + path + " as " + file + " (2000)");
            switch (next(6)) {
              case 0: line(mine, pid, "remote already has " + file); break;
              case 1: line(mine, pid, file + " skipped by remote"); break;
              case 2: break;
              default: line(mine, pid, "sent: " + path + " (2000, 200.00 CPS, " + node + ")");
            }
          }
        }
        switch (next(8)) {
          case 0: line(mine, pid, "session closed, quitting..."); break;
          // Number 7 lies outside both ranges, so the manager's line cannot be mistaken for one of
          // a session's own.
          case 1: line(mine, 7, "rc(" + std::to_string(pid) + ")=0"); break;
          case 2: line(mine, 7, "process " + std::to_string(pid) + " exited by signal 9"); break;
          case 3: break;  // ended only when its number begins again
          default:
            line(mine, pid, std::string("done (") + (outgoing ? "to " : "from ") + node +
                                (next(3) == 0 ? ", failed" : ", OK") + ", S/R: 0/1 (0/2000 bytes))");
        }
        line(theirs, other, "incoming session with host [127.0.0.2]");
        line(theirs, other, "addr: 2:2/" + std::to_string(next(3)) + "@fidonet");
        // This file is never completed and the session never ends OK, so each neighbour adds one
        // broken transfer: six a day over the 41 days reported make the 246 that the three 2:2
        // nodes share as 87, 84 and 75.
        line(theirs, other, "receiving " + std::string(kFiles[next(6)]) + " (2000 byte(s), off 0)");
        // The closing line names 2:2/1 whatever node addr: gave, so the address already known must
        // hold.
        line(theirs, other, next(2) == 0 ? "done (from 2:2/1@fidonet, failed, S/R: 0/0 (0/0 bytes))"
                                         : "session closed, quitting...");
        std::size_t a = 0, b = 0;
        // The two lists are merged at random, yet each keeps its own order. A number is drawn only
        // while both still have lines.
        while (a < mine.size() || b < theirs.size()) {
          bool first = b == theirs.size() || (a < mine.size() && next(3) != 0);
          text += first ? mine[a++] : theirs[b++];
        }
        // At a year's end the new year's first line before the old one's last.
        if (month == 12 && day == 23 && s == 3) text += "- 01 Jan 00:00:01 [1] happy new year\n";
        // Five draws in forty add an oddity; the others add nothing.
        switch (next(40)) {
          case 0: text += "a line of another program\n"; break;
          // The length is given because the text holds a zero byte, at which a plain literal would
          // be cut off: 22 characters up to the words, then 8 with the zero and the newline.
          case 1: text += std::string("- 01 Jan 00:00:00 [1] bin\0ary\n", 30); break;
          case 2: text += std::string(5000, 'x') + "\n"; break;
          case 3: text += "+ 33 Dec 00:00:00 [1] no such day\n"; break;
          // The table counts from 0 and month from 1, so month + 1 points two months ahead.
          // October gives index 11, December, the last there is; hence the bound of 10.
          case 4:
            // A clock a little fast, but not in a file's last month.
            if (month <= 10 && !lastMonth) text += "- 05 " + std::string(kMonths[month + 1]) + " 00:00:00 [1] fast\n";
            break;
        }
      }
    }
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  // The last line stops inside a word and has no newline, like a log read while it is being
  // written.
  texts[2] += "+ 23 Jan 09:00:00 [100] rec";
  const std::string log = dir + "/binkd.log";
  fixtures::WriteFile(log + ".2", texts[0]);
  // gzip puts a .gz file in place of the plain one, so the file time is set on the new name
  // afterwards. The test needs gzip on the machine.
  EXPECT_EQ(std::system(("gzip -n " + log + ".2").c_str()), 0);
  harness::SetFileTime(log + ".2.gz", "2025-01-23 10:00:00");
  fixtures::WriteFile(log + ".1", texts[1]);
  harness::SetFileTime(log + ".1", "2025-06-23 15:00:00");
  fixtures::WriteFile(log, texts[2]);
  harness::SetFileTime(log, "2026-01-23 14:00:00");
  // The files are returned from oldest to newest.
  return {log + ".2.gz", log + ".1", log};
}

// The last line gets a newline too, which is why both expected reports end with one.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The reports of varied logs, as the reader gave them before it was made
// fast, whatever the shares: every count, day and name the same.
TEST(BinkdHistory, AVariedLogTellsWhatItAlwaysTold) {
  harness::TempDir dir;
  std::vector<std::string> files = WriteVariedLogs(dir.path);
  ReportView view;
  view.logPath = "binkd.log";
  // This day lies inside the logs: sessions after it, 51 of them, are counted apart and left out
  // of the nodes and days.
  view.today = DayNumber({2025, 12, 9});
  view.binkd = true;
  // The numbers can be checked against each other if the report has to change: 387 failed and 87
  // without a problem make 474 sessions, and the broken transfers come to 287 both by node and by
  // day. Nodes stand by broken transfers, most first, and equal ones by address, as 2:1/1.0 and
  // 2:1/3.0 with six each.
  const std::string kAll = R"json({
  "log": "binkd.log",
  "kind": "binkd",
  "since": null,
  "node": null,
  "sessions": 474,
  "without_problem": 87,
  "first_day": "2024-11-01",
  "last_day": "2025-12-09",
  "dated_after_today": 51,
  "skipped_lines": 27,
  "nodes": [
    {"node": "2:2/0.0", "received": 59, "sent": 0, "mail_packets": 28, "sessions_failed": 87, "last_broken": "2025-12-09 11:04", "files": [{"name": "NODELIST.Z51", "count": 18}, {"name": "FILES.ZIP", "count": 16}, {"name": "NODEDIFF.A07", "count": 13}, {"name": "REPORT.TXT", "count": 12}]},
    {"node": "2:2/1.0", "received": 50, "sent": 0, "mail_packets": 34, "sessions_failed": 84, "last_broken": "2025-12-09 10:52", "files": [{"name": "REPORT.TXT", "count": 16}, {"name": "NODEDIFF.A07", "count": 14}, {"name": "FILES.ZIP", "count": 11}, {"name": "NODELIST.Z51", "count": 9}]},
    {"node": "2:2/2.0", "received": 49, "sent": 0, "mail_packets": 26, "sessions_failed": 75, "last_broken": "2025-12-09 13:04", "files": [{"name": "FILES.ZIP", "count": 13}, {"name": "NODEDIFF.A07", "count": 13}, {"name": "REPORT.TXT", "count": 12}, {"name": "NODELIST.Z51", "count": 11}]},
    {"node": "2:1/4.0", "received": 5, "sent": 1, "mail_packets": 1, "sessions_failed": 13, "last_broken": "2025-11-01 09:43", "files": [{"name": "REPORT.TXT", "count": 3}, {"name": "NODELIST.Z51", "count": 2}, {"name": "FILES.ZIP", "count": 1}]},
    {"node": "2:1/1.0", "received": 2, "sent": 1, "mail_packets": 3, "sessions_failed": 19, "last_broken": "2025-11-01 10:10", "files": [{"name": "FILES.ZIP", "count": 1}, {"name": "NODEDIFF.A07", "count": 1}, {"name": "NODELIST.Z51", "count": 1}]},
    {"node": "2:1/3.0", "received": 3, "sent": 2, "mail_packets": 1, "sessions_failed": 13, "last_broken": "2025-11-23 08:06", "files": [{"name": "NODEDIFF.A07", "count": 2}, {"name": "NODELIST.Z51", "count": 2}, {"name": "FILES.ZIP", "count": 1}]},
    {"node": "0:0/0.0", "received": 1, "sent": 0, "mail_packets": 4, "sessions_failed": 14, "last_broken": "2025-09-09 13:37", "files": [{"name": "REPORT.TXT", "count": 1}]},
    {"node": "2:1/5.0", "received": 4, "sent": 0, "mail_packets": 1, "sessions_failed": 17, "last_broken": "2025-10-23 08:25", "files": [{"name": "NODELIST.Z51", "count": 2}, {"name": "FILES.ZIP", "count": 1}, {"name": "NODEDIFF.A07", "count": 1}]},
    {"node": "2:1/6.0", "received": 2, "sent": 0, "mail_packets": 2, "sessions_failed": 13, "last_broken": "2025-07-01 10:53", "files": [{"name": "FILES.ZIP", "count": 1}, {"name": "NODELIST.Z51", "count": 1}]},
    {"node": "2:1/2.0", "received": 1, "sent": 1, "mail_packets": 1, "sessions_failed": 21, "last_broken": "2025-10-09 09:49", "files": [{"name": "FILES.ZIP", "count": 1}, {"name": "NODEDIFF.A07", "count": 1}]},
    {"node": "2:1/7.0", "received": 1, "sent": 1, "mail_packets": 1, "sessions_failed": 13, "last_broken": "2025-11-01 13:19", "files": [{"name": "NODEDIFF.A07", "count": 1}, {"name": "NODELIST.Z51", "count": 1}]},
    {"node": "2:1/2.3", "received": 0, "sent": 1, "mail_packets": 0, "sessions_failed": 2, "last_broken": "2025-03-09 11:51", "files": [{"name": "NODEDIFF.A07", "count": 1}]},
    {"node": "2:1/3.3", "received": 1, "sent": 0, "mail_packets": 0, "sessions_failed": 5, "last_broken": "2025-03-23 13:48", "files": [{"name": "NODELIST.Z51", "count": 1}]},
    {"node": "2:1/1.3", "received": 0, "sent": 0, "mail_packets": 0, "sessions_failed": 1, "last_broken": null, "files": []},
    {"node": "2:1/4.3", "received": 0, "sent": 0, "mail_packets": 0, "sessions_failed": 4, "last_broken": null, "files": []},
    {"node": "2:1/5.3", "received": 0, "sent": 0, "mail_packets": 0, "sessions_failed": 2, "last_broken": null, "files": []},
    {"node": "2:1/6.3", "received": 0, "sent": 0, "mail_packets": 0, "sessions_failed": 2, "last_broken": null, "files": []},
    {"node": "2:1/7.3", "received": 0, "sent": 0, "mail_packets": 0, "sessions_failed": 2, "last_broken": null, "files": []}
  ],
  "days": [
    {"day": "2024-11-01", "broken": 6},
    {"day": "2024-11-09", "broken": 6},
    {"day": "2024-11-23", "broken": 6},
    {"day": "2024-12-01", "broken": 6},
    {"day": "2024-12-09", "broken": 7},
    {"day": "2024-12-23", "broken": 7},
    {"day": "2025-01-01", "broken": 7},
    {"day": "2025-01-09", "broken": 8},
    {"day": "2025-01-23", "broken": 6},
    {"day": "2025-02-01", "broken": 11},
    {"day": "2025-02-09", "broken": 7},
    {"day": "2025-02-23", "broken": 6},
    {"day": "2025-03-01", "broken": 6},
    {"day": "2025-03-09", "broken": 10},
    {"day": "2025-03-23", "broken": 7},
    {"day": "2025-04-01", "broken": 7},
    {"day": "2025-04-09", "broken": 8},
    {"day": "2025-04-23", "broken": 6},
    {"day": "2025-05-01", "broken": 8},
    {"day": "2025-05-09", "broken": 7},
    {"day": "2025-05-23", "broken": 6},
    {"day": "2025-06-01", "broken": 7},
    {"day": "2025-06-09", "broken": 6},
    {"day": "2025-06-23", "broken": 6},
    {"day": "2025-07-01", "broken": 7},
    {"day": "2025-07-09", "broken": 6},
    {"day": "2025-07-23", "broken": 6},
    {"day": "2025-08-01", "broken": 8},
    {"day": "2025-08-09", "broken": 6},
    {"day": "2025-08-23", "broken": 7},
    {"day": "2025-09-01", "broken": 6},
    {"day": "2025-09-09", "broken": 8},
    {"day": "2025-09-23", "broken": 10},
    {"day": "2025-10-01", "broken": 7},
    {"day": "2025-10-09", "broken": 7},
    {"day": "2025-10-23", "broken": 7},
    {"day": "2025-11-01", "broken": 10},
    {"day": "2025-11-09", "broken": 6},
    {"day": "2025-11-23", "broken": 7},
    {"day": "2025-12-01", "broken": 6},
    {"day": "2025-12-09", "broken": 6}
  ]
}
)json";
  // Each row of the calendar is eight weeks from a Monday. The + in the first row is 9 April with
  // two broken transfers; with the three single ones later they make the five of the table. The 27
  // skipped lines are the same as in the full report, since a line that cannot be read has no node
  // or day to filter by.
  const std::string kOfOne = R"text(binkd's log binkd.log: 14 of 339 sessions with 2:1/3.0, from 2025-03-23 to 2025-11-23, and 2 runs dated after today, on 2025-12-23 (since 2025-03-01)
Skipped 27 lines that xferwat did not write: foreign, torn or binary
Node 2:1/3.0 alone

                          broken transfers  sessions
Node                       Rcvd  Sent  Mail  Failed  Last broken       Files most often broken
2:1/3.0                      3     1     1       9  2025-11-23 08:06  NODELIST.Z51 (2), FILES.ZIP (1), NODEDIFF.A07 (1)

Broken transfers per day, 2025-03-01 to 2025-12-09 (. none, - 1, + 2, * 3 or 4, # 5 or more):
2025-02-24       .. ....... ....... ....... ....... ....... ..+.... .......
2025-04-21  ....... ....... ....... ....... ....... ....... ....... .......
2025-06-16  ....... ....... ....... ....... ....... ....... ....-.. .......
2025-08-11  ....... ....... ....... ....... ....... ....... .-..... .......
2025-10-06  ....... ....... ....... ....... ....... ....... ......- .......
2025-12-01  ....... ..
)text";
  // The whole file, then shares smaller than the 5000 characters of the overlong lines, so that
  // such a line can reach across a border.
  for (std::uint64_t share : {std::uint64_t{UINT64_MAX}, std::uint64_t{4096}, std::uint64_t{777}}) {
    SCOPED_TRACE("shares of " + std::to_string(share) + " bytes");
    HistoryFilter filter;
    LogHistory history;
    std::string failed;
    ASSERT_TRUE(ReadBinkdHistory(files, filter, view.today, history, failed, share).ok()) << failed;
    EXPECT_EQ(Joined(ReportLines(history, view, ReportFormat::kJson)), kAll);
    ReportView one = view;
    // The filter chooses what is read and the view what the report says of it, so both get the
    // same node and first day. The full report is made before this, and the filter is new in each
    // pass, so the narrowing does not carry over to the next share size.
    one.node = filter.node = "2:1/3.0";
    one.fromDay = filter.fromDay = DayNumber({2025, 3, 1});
    LogHistory ofOne;
    ASSERT_TRUE(ReadBinkdHistory(files, filter, view.today, ofOne, failed, share).ok()) << failed;
    EXPECT_EQ(Joined(ReportLines(ofOne, one, ReportFormat::kText)), kOfOne);
  }
}

}  // namespace
