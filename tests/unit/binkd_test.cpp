// binkd's log and configuration read in process: the line form, the
// sessions and their broken transfers, the addresses, the mark of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "binkd/binkd_config.h"
#include "binkd/binkd_history.h"
#include "binkd/binkd_log.h"
#include "binkd/binkd_reading.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

TEST(BinkdLine, TheFormIsBinkdsAndNothingElse) {
  std::optional<BinkdLine> line = ParseBinkdLine("? 21 Dec 12:52:30 [25871] receiving of X.Z51 interrupted at 61440");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->mark, '?');
  EXPECT_EQ(line->day, 21);
  EXPECT_EQ(line->month, 12);
  EXPECT_EQ(line->seconds, 12 * 3600 + 52 * 60 + 30);
  EXPECT_EQ(line->pid, 25871u);
  EXPECT_EQ(line->text, "receiving of X.Z51 interrupted at 61440");
  EXPECT_TRUE(ParseBinkdLine("  01 Jan 00:00:00 [1] BEGIN"));
  for (const char* foreign : {"", "+ 21 Dek 12:52:30 [1] x", "+ 21 Dec 24:00:00 [1] x", "+ 32 Dec 12:52:30 [1] x",
                              "+ 21 Dec 12:52:30 [x] y", "+ 21 Dec 12:52:30 [12", "Dec 21 12:52:30 host binkd[1]: x",
                              "\x01 21 Dec 12:52:30 [1] x"}) {
    EXPECT_FALSE(ParseBinkdLine(foreign)) << foreign;
  }
}

TEST(BinkdLine, AddressesAndMailPacketsByTheirNames) {
  EXPECT_EQ(FullAddress("2:1/2@fidonet"), "2:1/2.0");
  EXPECT_EQ(FullAddress("2:5020/999.1@fidonet"), "2:5020/999.1");
  EXPECT_FALSE(FullAddress("1/2"));
  EXPECT_FALSE(FullAddress("2:1/70000"));
  for (const char* packet : {"0000abcd.pkt", "0000ABCD.PKT", "00010002.su0", "0001FFFF.MOa"})
    EXPECT_TRUE(IsMailPacketName(packet)) << packet;
  for (const char* file : {"NODELIST.Z51", "report.zip", "README", "x.mo", "x.mo0x"})
    EXPECT_FALSE(IsMailPacketName(file)) << file;
}

std::vector<BinkdSession> Sessions(const std::string& text) {
  std::vector<BinkdSession> ended;
  BinkdSessions sessions([&](const BinkdSession& s) { ended.push_back(s); });
  LineSplitter splitter(
      0, [&](std::string_view line, std::uint64_t start, std::uint64_t end) { sessions.Line(line, start, end); },
      [&] { sessions.Foreign(); });
  splitter.Feed(text);
  return ended;
}

std::string L(int pid, const std::string& text) { return "+ 21 Dec 12:00:00 [" + std::to_string(pid) + "] " + text + "\n"; }

const std::string kFailed = "done (to 2:1/2@fidonet, failed, S/R: 0/0 (0/0 bytes))";
const std::string kOk = "done (to 2:1/2@fidonet, OK, S/R: 0/1 (0/2 bytes))";

TEST(BinkdSessions, WhatBrokeIsWhatBeganAndNeverEndedInASessionThatFailed) {
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> broken;  // "r name" or "s name"
  };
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
    std::vector<std::string> broken;
    for (const BinkdSession& s : ended)
      for (const BrokenTransfer& b : s.broken) broken.push_back(std::string(b.received ? "r " : "s ") + b.name);
    EXPECT_EQ(broken, c.broken);
  }
}

TEST(BinkdSessions, InterleavedSessionsKeepTheirOwnAndAReusedNumberEndsTheOld) {
  std::vector<BinkdSession> ended =
      Sessions(L(1, "call to 2:1/2@fidonet") + L(2, "incoming session with 127.0.0.1") + L(2, "addr: 2:1/3@fidonet") +
               L(1, "receiving A.ZIP (9 byte(s), off 0)") + L(2, "receiving B.ZIP (9 byte(s), off 0)") +
               L(2, "rcvd: B.ZIP (9, 9.00 CPS, 2:1/3@fidonet)") + L(2, "done (from 2:1/3@fidonet, OK, S/R: 0/1)") +
               L(1, "call to 2:1/4@fidonet") + L(1, kFailed));
  ASSERT_EQ(ended.size(), 3u);
  EXPECT_FALSE(ended[0].outgoing);
  EXPECT_EQ(ended[0].address, "2:1/3.0");
  EXPECT_TRUE(ended[0].broken.empty());
  EXPECT_TRUE(ended[1].outgoing);
  EXPECT_EQ(ended[1].address, "2:1/2.0");
  ASSERT_EQ(ended[1].broken.size(), 1u);
  EXPECT_EQ(ended[1].broken[0].name, "A.ZIP");
  EXPECT_EQ(ended[2].address, "2:1/4.0");
}

TEST(BinkdSessions, LinesComeWholeWhateverThePiecesAndLongOnesArePassedOver) {
  std::string text = L(1, "call to 2:1/2@fidonet") + std::string(5000, 'x') + "\n" + L(1, kFailed) + "torn";
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, text.size()}) {
    std::vector<std::string> lines;
    int foreign = 0;
    LineSplitter splitter(
        0, [&](std::string_view line, std::uint64_t, std::uint64_t) { lines.emplace_back(line); },
        [&] { ++foreign; });
    for (std::size_t at = 0; at < text.size(); at += piece) splitter.Feed(std::string_view(text).substr(at, piece));
    EXPECT_EQ(splitter.Whole(), text.size() - 4);
    splitter.Finish();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "torn");
    EXPECT_EQ(foreign, 1);
  }
}

TEST(BinkdConfig, IncludesQuotesAndTheLinesThatCount) {
  harness::TempDir dir;
  fixtures::WriteFile(dir.path + "/more.inc", "node -nr 2:1/2@fidonet host.example:24554 secret\n");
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
  EXPECT_EQ(load.config.outbounds, (std::vector<std::string>{"c:\\fido\\outb"}));
  EXPECT_EQ(load.config.inbounds, (std::vector<std::string>{"/in"}));
  ASSERT_EQ(load.config.nodes.size(), 1u);
  EXPECT_EQ(load.config.nodes[0].address, "2:1/2.0");
  EXPECT_EQ(load.config.files.size(), 2u);
}

// A mark tells the log again only where the text before it is the same.
TEST(BinkdReading, ACutOrReplacedLogIsToldAndReadFromItsNewestSession) {
  harness::TempDir dir;
  std::string log = dir.path + "/binkd.log";
  std::string first = L(1, "call to 2:1/2@fidonet") + L(1, kFailed);
  fixtures::WriteFile(log, first);
  NewSessions found;
  ASSERT_TRUE(ReadNewSessions(log, std::nullopt, found).ok());
  EXPECT_TRUE(found.fromNewest);
  EXPECT_EQ(found.mark.judged, first.size());
  std::string mark = dir.path + "/XFERWAT.BKD";
  ASSERT_TRUE(WriteMark(mark, found.mark).ok());
  ASSERT_TRUE(ReadMark(mark));
  EXPECT_EQ(ReadMark(mark)->check, found.mark.check);

  // Two more sessions: both read, from the mark on.
  fixtures::WriteFile(log, first + L(2, "call to 2:1/2@fidonet") + L(2, kOk) + L(3, "call to 2:1/3@fidonet") +
                               L(3, "receiving A.ZIP (9 byte(s), off 0)") + L(3, kFailed));
  NewSessions next;
  ASSERT_TRUE(ReadNewSessions(log, ReadMark(mark), next).ok());
  EXPECT_FALSE(next.replaced);
  EXPECT_EQ(next.judged, 2u);
  ASSERT_EQ(next.brokenOff.size(), 1u);
  EXPECT_EQ(next.brokenOff[0].address, "2:1/3.0");

  // Cut shorter than the mark, or another text of the same length before it.
  for (const std::string& text : {L(4, "call to 2:1/2@fidonet"), L(5, "call to 2:1/2@fidonet") + L(5, kFailed)}) {
    fixtures::WriteFile(log, text);
    NewSessions again;
    ASSERT_TRUE(ReadNewSessions(log, ReadMark(mark), again).ok());
    EXPECT_TRUE(again.replaced);
  }
  fixtures::WriteFile(mark, "not a mark\r\n");
  EXPECT_FALSE(ReadMark(mark));
}

// What the history of a log holds, nodes in the order of their addresses.
std::string Told(const LogHistory& history) {
  std::string text = std::to_string(history.runs) + " " + std::to_string(history.runsWithoutProblem) + " " +
                     std::to_string(history.firstRunDay) + "-" + std::to_string(history.lastRunDay) + " skipped " +
                     std::to_string(history.skippedLines) + "\n";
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
// the shares begin.
TEST(BinkdHistory, SharesReadOnThreadsTellWhatTheWholeLogTells) {
  harness::TempDir dir;
  const std::string log = dir.path + "/binkd.log";
  auto at = [](const std::string& when, int pid, const std::string& text) {
    return "+ " + when + " [" + std::to_string(pid) + "] " + text + "\n";
  };
  std::string text;
  const char* days[] = {"30 Nov 23:00:00", "31 Dec 23:59:00", "01 Jan 00:01:00"};
  for (int round = 0; round < 3; ++round) {
    const std::string when = days[round];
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
  HistoryFilter filter;
  const std::int32_t today = DayNumber({2027, 12, 31});
  LogHistory whole;
  std::string failed;
  ASSERT_TRUE(ReadBinkdHistory({log}, filter, today, whole, failed, UINT64_MAX).ok());
  ASSERT_EQ(whole.runs, 18u);
  for (std::uint64_t share = 16; share < text.size(); share += 23) {
    LogHistory shared;
    ASSERT_TRUE(ReadBinkdHistory({log}, filter, today, shared, failed, share).ok());
    EXPECT_EQ(Told(shared), Told(whole)) << "shares of " << share << " bytes";
  }
}

}  // namespace
