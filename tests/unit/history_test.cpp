// The reading of the activity log for --history, in process: the header's
// dates in every order, the midnights, the pieces a text comes in, the
// names kept per node, the shares added up, and the report's lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "history/history_report.h"
#include "history/log_history.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

// The scan behind most tests here. A piece of 0 stands for the whole text at once: the step
// becomes size + 1, which is above zero even for an empty text. substr cuts the last piece at the
// text's end. Finish must come before History, since a last line without an end is still waiting
// until then.
LogHistory Scan(const std::string& text, std::size_t piece = 0, HistoryFilter filter = {}) {
  HistoryScanner scanner(std::move(filter));
  if (piece == 0) piece = text.size() + 1;
  for (std::size_t at = 0; at < text.size(); at += piece) scanner.Feed(std::string_view(text).substr(at, piece));
  scanner.Finish();
  return scanner.History();
}

// The leading CR LF ends whatever the text before left open and otherwise makes an empty line.
// Empty lines do not count as skipped: a good block gives skippedLines of 0 in the tests below, so
// a count there means refused lines alone.
std::string Block(const std::string& date, const std::vector<std::string>& entries) {
  std::string block = "\r\n----------  " + date + ", XFERWATCH 2.8 \xE1\r\n";
  for (const std::string& entry : entries) block += entry + "\r\n";
  return block;
}

std::int32_t Day(int year, int month, int day) { return DayNumber({year, month, day}); }

TEST(HistoryDates, DaysAndWeekdaysAgreeWithTheCalendar) {
  EXPECT_EQ(Day(1970, 1, 1), 0);
  // Weekdays count from Sunday as 0: 1 January 1970 was a Thursday, so 4.
  EXPECT_EQ(WeekdayOfDay(Day(1970, 1, 1)), 4);
  EXPECT_EQ(WeekdayOfDay(Day(2000, 1, 1)), 6);
  EXPECT_EQ(WeekdayOfDay(Day(1993, 4, 5)), 1);
  EXPECT_EQ(WeekdayOfDay(Day(1900, 1, 1)), 1);
  // The range passes 1900 and 2100, which have no 29 February, and 2000, which has one. Since 13
  // shares no factor with 7, the steps fall on all weekdays in turn while the loop stays short.
  for (std::int32_t day = Day(1899, 12, 25); day < Day(2101, 1, 10); day += 13) {
    CivilDate date = DateOfDay(day);
    EXPECT_EQ(DayNumber(date), day);
  }
  EXPECT_EQ(IsoDate(Day(2024, 2, 29)), "2024-02-29");
}

TEST(HistoryHeaders, EveryCountryOrderGivesTheDay) {
  struct Case {
    const char* date;
    std::int32_t day;  // 0: not a header of the program
  };
  // The year counts from 1900: 93 is 1993, 100 is 2000, 124 is 2024. The year may stand last or
  // right after the weekday, but not between day and month. The weekday must fit the date, so Tue
  // for 5 April 1993 is refused, and so are a zero before the day, a second blank, a blank at the
  // end and 29 February in 2025. May is spelled Mai; the spelling May is no header.
  const Case cases[] = {
      {"Mon Apr 5 93", Day(1993, 4, 5)},     {"Mon 5 Apr 93", Day(1993, 4, 5)},
      {"Mon 93 Apr 5", Day(1993, 4, 5)},     {"Tue 4 Mai 93", Day(1993, 5, 4)},
      {"Sat 1 Jan 100", Day(2000, 1, 1)},    {"Fri Dec 31 99", Day(1999, 12, 31)},
      {"Fri 99 Dec 31", Day(1999, 12, 31)},  {"Sun 126 Dec 20", Day(2026, 12, 20)},
      {"Thu Feb 29 124", Day(2024, 2, 29)},
      {"Tue 4 May 93", 0},                   {"Mon Apr 5 93 ", 0},   {"Mon  Apr 5 93", 0},
      {"Tue Apr 5 93", 0},                   {"Mon Apr 05 93", 0},   {"Sun Feb 29 125", 0},
      {"Mon Apr 5", 0},                      {"Mon 5 93 Apr", 0},    {"Xyz Apr 5 93", 0},
  };
  for (const Case& c : cases) {
    // One known entry under the header tells the two outcomes apart: it counts as a run without a
    // problem when the header is read, and is skipped along with the header when it is not.
    LogHistory h = Scan(Block(c.date, {"> 10:00:00  No problem, received/sent Files OK!"}));
    if (c.day == 0) {
      EXPECT_EQ(h.runs, 0u) << c.date;
      EXPECT_EQ(h.skippedLines, 2u) << c.date;  // the header and its orphan entry
    } else {
      EXPECT_EQ(h.runs, 1u) << c.date;
      EXPECT_EQ(h.runsWithoutProblem, 1u) << c.date;
      EXPECT_EQ(h.firstRunDay, c.day) << c.date;
      EXPECT_EQ(h.skippedLines, 0u) << c.date;
    }
  }
}

TEST(HistoryEntries, TimesEarlierThanTheLastAreTheNextDay) {
  // The block starts on 20 December. 00;00;01 is earlier than 23;59;58, so the poll moves the day
  // to the 21st although it is no broken transfer. The next entry has the same time and stays on
  // the 21st. 00;00;00 is earlier again and falls on the 22nd. That gives one broken transfer on
  // each of three days. Semicolons separate the time here, which is read like colons.
  std::string text = Block("Sun Dec 20 126", {"! 23;59;58  Mailpacket from 2:246/1.0 incomplete received",
                                              "P 00;00;01  New poll to 2:246/1.0 initiated",
                                              "! 00;00;01  File to 2:246/1.0 incomplete sent",
                                              "! 00;00;00  File A from 2:246/1.0 incomplete received"});
  LogHistory h = Scan(text);
  ASSERT_EQ(h.nodes.size(), 1u);
  EXPECT_EQ(h.brokenPerDay.at(Day(2026, 12, 20)), 1u);
  EXPECT_EQ(h.brokenPerDay.at(Day(2026, 12, 21)), 1u);
  EXPECT_EQ(h.brokenPerDay.at(Day(2026, 12, 22)), 1u);
  // lastBroken is in seconds from the start of 1970. The last entry is at midnight, so it is the
  // day number times 86400 with nothing added; the product is taken in 64 bits, as it passes 31
  // bits before 2039.
  EXPECT_EQ(h.nodes[0].lastBroken, std::int64_t{Day(2026, 12, 22)} * 86400);
}

TEST(HistoryEntries, EveryEntryTheProgramWritesAndNoOther) {
  struct Case {
    const char* line;
    bool ours;
  };
  // The rules at their edges: each part of an address goes up to 65535, has no leading zero, and
  // the point is required. The time is a real one, with two like separators and two blanks after
  // it. A file name may be empty, which leaves two blanks in a row, and may itself hold " from ";
  // a semaphore's name may not be empty. A control character in a name makes the line foreign.
  const Case cases[] = {
      {"! 10:00:00  Semaphore-file C:\\FD\\XW0002EA.NOT removed!", true},
      {"! 10:00:00  Semaphore-file C:\\FD\\XW0002EA.NOT set!", true},
      {"> 10:00:00  No problem, received/sent Files OK!", true},
      {"! 10:00:00  Mailpacket from 2:246/1.0 incomplete received", true},
      {"! 10:00:00  File A from B from 2:246/1.0 incomplete received", true},
      {"! 10:00:00  File to 2:246/1.0 incomplete sent", true},
      {"P 10:00:00  New poll to 65535:65535/65535.65535 initiated", true},
      {"R 10:00:00  New Request from 2:246/1.0 initiated", true},
      {"T 10:00:00  New Transmission to 2:246/1.0 initiated", true},
      {"T 10:00:00  New Transmission to 2:246/1 initiated", false},
      {"T 10:00:00  New Transmission to 2:246/1.65536 initiated", false},
      {"P 10:00:00  New poll to 2:246/01.0 initiated", false},
      {"> 10:00:00  No problem, received/sent Files OK! ", false},
      {"! 10:00:00  Semaphore-file  set!", false},
      {"! 10:00:00  Semaphore-file set!", false},
      {"! 10:00:00  File  from 2:246/1.0 incomplete received", true},
      {"! 10:00:00  File from 2:246/1.0 incomplete received", false},
      {"! 24:00:00  File to 2:246/1.0 incomplete sent", false},
      {"! 10:60:00  File to 2:246/1.0 incomplete sent", false},
      {"! 10:00;00  File to 2:246/1.0 incomplete sent", false},
      {"! 10000000  File to 2:246/1.0 incomplete sent", false},
      {"! 10:00:00 File to 2:246/1.0 incomplete sent", false},
      {"? 10:00:00  File to 2:246/1.0 incomplete sent", false},
      {"! 10:00:00  File \x1B[2J from 2:246/1.0 incomplete received", false},
  };
  for (const Case& c : cases) {
    LogHistory h = Scan(Block("Sun Dec 20 126", {c.line}));
    // The header is good in each case, so the one line that can be skipped is the entry itself.
    EXPECT_EQ(h.skippedLines, c.ours ? 0u : 1u) << c.line;
  }
}

// The same text in pieces of any size, CR LF cut between them too.
TEST(HistoryScanner, PiecesOfAnySizeReadAlike) {
  // Each joint is a border case: a line before the first header, a lone CR, CR CR LF, a 0x1A that
  // is closed by the next block's leading CR LF, a line of 2000 characters and a last line without
  // an end. Here the 0x1A is an ordinary foreign line: the block after it is still read.
  std::string text = "foreign\n" + Block("Sun Dec 20 126", {"! 10:00:00  File A.ZIP from 2:246/1.0 incomplete received",
                                                          "R 10:00:00  New Request from 2:246/1.0 initiated"}) +
                     "odd\rline\r\r\n\x1A" + Block("Mon Dec 21 126", {"! 10:00:00  File to 1:2/3.4 incomplete sent"}) +
                     std::string(2000, 'x') + "\r\n! 10:00:01  File to 1:2/3.4 incomplete sent";
  LogHistory whole = Scan(text);
  EXPECT_EQ(whole.runs, 2u);
  EXPECT_EQ(whole.skippedLines, 5u);  // foreign, odd, line, the 0x1A and the long line
  ASSERT_EQ(whole.nodes.size(), 2u);
  EXPECT_EQ(whole.nodes[1].broken[kFileSent], 2u);  // the last line, without its end
  // A lone CR ends a line as CR LF does, in one piece and in many.
  std::string returns = text;
  // An LF after a CR is erased and a lone LF becomes a CR, so the number of lines stays the same.
  // Searching on from the same position is right in both cases: after an erase it holds the next
  // character, after a replacement a CR.
  for (std::size_t at = returns.find('\n'); at != std::string::npos; at = returns.find('\n', at)) {
    if (at != 0 && returns[at - 1] == '\r') returns.erase(at, 1);
    else returns[at] = '\r';
  }
  for (const std::string* form : {&text, &returns}) {
    // A piece of 1 parts each CR from its LF, which must not be taken for a second line end. 1000
    // cuts inside the line of 2000 characters, and 0 gives the whole form at once.
    for (std::size_t piece : {0, 1, 2, 3, 7, 64, 1000}) {
      LogHistory h = Scan(*form, piece);
      EXPECT_EQ(h.runs, whole.runs) << piece;
      EXPECT_EQ(h.skippedLines, whole.skippedLines) << piece;
      ASSERT_EQ(h.nodes.size(), whole.nodes.size()) << piece;
      EXPECT_EQ(h.nodes[0].broken, whole.nodes[0].broken) << piece;
      EXPECT_EQ(h.nodes[1].broken, whole.nodes[1].broken) << piece;
      EXPECT_EQ(h.brokenPerDay, whole.brokenPerDay) << piece;
    }
  }
}

TEST(HistoryScanner, ZerosOfAHoleMakeTheirLineForeign) {
  HistoryScanner scanner({});
  // The text fed is a temporary that is gone after this statement, so the open line's start has to
  // be kept by the scanner and not by a view of it.
  scanner.Feed(Block("Sun Dec 20 126", {}) + "! 10:00:00  File to 1:2/3.4 ");
  // A gibibyte of zeros is told as a count, so the test needs no memory for it.
  scanner.FeedZeros(1 << 30);
  // Without the zeros the two halves would join to a good entry. Were the hole dropped, two files
  // would be counted and no line skipped; the expected result is one of each.
  scanner.Feed("incomplete sent\r\n! 10:00:00  File to 1:2/3.4 incomplete sent\r\n");
  scanner.Finish();
  EXPECT_EQ(scanner.History().skippedLines, 1u);
  ASSERT_EQ(scanner.History().nodes.size(), 1u);
  EXPECT_EQ(scanner.History().nodes[0].broken[kFileSent], 1u);
}

TEST(FrequentNames, ExactUpToItsPlacesThenTheMostFrequentStay) {
  FrequentNames names;
  for (int i = 0; i < 5; ++i) names.Add("OFTEN.ZIP");
  names.Add("B");
  names.Add("A");
  names.Add("A");
  std::vector<FrequentNames::Place> top = names.Top(3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].name, "OFTEN.ZIP");
  EXPECT_EQ(top[0].count, 5u);
  EXPECT_EQ(top[1].name, "A");
  EXPECT_EQ(top[2].name, "B");
  // A name broken more often than once in eight stays, among any others.
  for (int i = 0; i < 100; ++i) {
    // OFTEN.ZIP ends with 5 + 25 = 30 of 133 names added. An eighth of 133 is under 17, so it must
    // keep its place although 100 other names pass through once each.
    names.Add("RARE" + std::to_string(i));
    if (i % 4 == 0) names.Add("OFTEN.ZIP");
  }
  EXPECT_EQ(names.Top(1)[0].name, "OFTEN.ZIP");
}

// Whatever the stream and however it is cut into shares, every place's
// count holds the name's true count between its bounds, and every name held
// in no place broke at most Unheld() times.
TEST(FrequentNames, TheBoundsHoldAcrossSharesToo) {
  std::uint32_t random = 7;
  auto next = [&random](std::uint32_t below) {
    // A fixed seed and arithmetic that wraps at 32 bits give the same stream in every run. The
    // shift drops the lowest bits, which repeat after short periods in such a generator.
    random = random * 1103515245u + 12345u;
    return (random >> 8) % below;
  };
  // The small counts of names let all of them fit, where counts must be exact; 400 forces names
  // out, where only the bounds can hold.
  for (std::uint32_t distinct : {3u, 8u, 9u, 30u, 400u}) {
    std::vector<std::string> stream;
    for (int i = 0; i < 2000; ++i) {
      // Skewed: low numbers far more often.
      std::uint32_t pick = next(distinct);
      stream.push_back("F" + std::to_string(next(2) == 0 ? pick % 4 : pick));
    }
    std::map<std::string, std::uint64_t> truth;
    for (const std::string& name : stream) ++truth[name];
    for (std::size_t shares : {1u, 2u, 7u}) {
      FrequentNames all;
      for (std::size_t share = 0; share < shares; ++share) {
        FrequentNames part;
        // Integer borders leave no gap and no overlap: with 7 shares of 2000 names they are 0,
        // 285, 571, 857 and so on up to 2000, and each share starts where the one before ended.
        for (std::size_t i = share * stream.size() / shares; i < (share + 1) * stream.size() / shares; ++i)
          part.Add(stream[i]);
        all.Merge(part);
      }
      std::vector<FrequentNames::Place> held = all.Top(FrequentNames::kPlaces);
      for (const auto& [name, count] : truth) {
        auto place = std::find_if(held.begin(), held.end(), [&](const auto& p) { return p.name == name; });
        if (place == held.end()) {
          EXPECT_LE(count, all.Unheld()) << name << " " << distinct << " " << shares;
        } else {
          EXPECT_LE(place->Least(), count) << name << " " << distinct << " " << shares;
          EXPECT_GE(place->count, count) << name << " " << distinct << " " << shares;
        }
      }
      // With room for all names nothing may be lost in merging. An Unheld() of 0 also makes the
      // check above fail for a name that has no place, since each name in truth occurred at least
      // once.
      if (truth.size() <= FrequentNames::kPlaces) {
        EXPECT_EQ(all.Unheld(), 0u);
        for (const auto& place : held) EXPECT_EQ(place.count, truth[place.name]);
      }
    }
  }
}

// Shares read apart and added up in order give what one pass gives.
TEST(MergeHistory, SharesAddUpToOnePass) {
  // Both shares begin with their own header, so each can be dated alone. 2:246/1.0 with file A is
  // in both and has to become one node; 1:2/3.4 comes in with the second share only.
  std::string first = Block("Sun Dec 20 126", {"! 10:00:00  File A from 2:246/1.0 incomplete received",
                                               "> 10:00:00  No problem, received/sent Files OK!"});
  std::string second = Block("Mon Dec 21 126", {"! 11:00:00  File A from 2:246/1.0 incomplete received",
                                                "! 11:00:00  File to 1:2/3.4 incomplete sent"});
  LogHistory whole = Scan(first + second);
  // The sum starts from an empty history, so its empty first day must give way to that of the
  // first share and not be taken as the earliest.
  LogHistory added;
  MergeHistory(added, Scan(first));
  MergeHistory(added, Scan(second));
  EXPECT_EQ(added.runs, whole.runs);
  EXPECT_EQ(added.runsWithoutProblem, whole.runsWithoutProblem);
  EXPECT_EQ(added.firstRunDay, whole.firstRunDay);
  EXPECT_EQ(added.lastRunDay, whole.lastRunDay);
  EXPECT_EQ(added.brokenPerDay, whole.brokenPerDay);
  ReportView view{.logPath = "X.LOG", .fromDay = {}, .today = Day(2026, 12, 21), .node = {}, .blocks = false};
  // The report's lines stand for the fields not compared one by one, such as the nodes and the
  // names kept for them.
  EXPECT_EQ(HistoryReport(added, view), HistoryReport(whole, view));
}

TEST(KeepDays, OnlyTheDaysAChartShowsAreKept) {
  std::map<std::int32_t, std::uint64_t> perDay;
  // This adds kDaysKept days, three apart, over a span three times as long as what is kept, so the
  // early ones have to be dropped as later ones arrive. A window holds at most a third of its days
  // plus one: ten days in a row hold no more than four multiples of three.
  for (std::int32_t day = 0; day < 3 * kDaysKept; day += 3) KeepDays(perDay, day, 1);
  EXPECT_LE(perDay.size(), static_cast<std::size_t>(kDaysKept / 3 + 1));
  EXPECT_GT(perDay.begin()->first, perDay.rbegin()->first - kDaysKept);
}

TEST(HistoryReport, ChartMarksInPlainAndBlockCharacters) {
  std::string text;
  std::vector<std::string> day1(1, "! 10:00:00  File to 1:2/3.4 incomplete sent");
  std::vector<std::string> day5(5, "! 10:00:00  File to 1:2/3.4 incomplete sent");
  std::vector<std::string> day3(3, "! 10:00:00  File to 1:2/3.4 incomplete sent");
  // The weekdays must be the true ones, or the headers would be refused. The 16th has a run with
  // nothing broken, and the 18th has no run at all.
  text = Block("Tue Dec 15 126", day1) + Block("Wed Dec 16 126", {}) + Block("Thu Dec 17 126", day3) +
         Block("Sat Dec 19 126", day5);
  LogHistory h = Scan(text);
  ReportView view{.logPath = "X.LOG", .fromDay = {}, .today = Day(2026, 12, 19), .node = {}, .blocks = false};
  std::vector<std::string> plain = HistoryReport(h, view);
  // The row begins on Monday the 14th, before the first run, which gets no mark. The marks are
  // Tuesday to Saturday: 1 broken gives -, none gives a dot, 3 give * and 5 give #. The 18th shows
  // the same dot as the 16th.
  EXPECT_EQ(plain.back(), "2026-12-14   -.*.#");
  view.blocks = true;
  std::vector<std::string> blocks = HistoryReport(h, view);
  EXPECT_EQ(blocks.back(), "2026-12-14   \xB0\xFA\xB2\xFA\xDB");
}

}  // namespace

namespace {

// A log read in shares by several readers, across a hole too, gives what one
// pass over its bytes gives. The shares are made small, so that a log of
// kilobytes has many of them.
TEST(ReadActivityHistory, SharesOfALargeLogAddUpToOnePass) {
  // The text grows to at least 160 KiB, or 40 shares, and the file has it twice with a hole as
  // long as 40 shares between.
  const std::uint64_t shareSize = 4u << 10;
  const std::uint64_t pieceSize = 40 * shareSize;
  std::string text;
  const char* const kNodes[] = {"2:246/1.0", "1:2/3.4", "2:2490/52.0"};
  for (int i = 0; text.size() < pieceSize; ++i) {
    std::int32_t day = Day(2020, 1, 1) + i / 50;
    CivilDate date = DateOfDay(day);
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // WeekdayOfDay keeps the header's weekday true and the year is written less 1900, so 2020
    // becomes 120. Both are needed for the header to be read.
    std::string header = std::string(kWeekdays[WeekdayOfDay(day)]) + " " + std::to_string(date.day) + " " +
                         kMonths[date.month - 1] + " " + std::to_string(date.year - 1900);
    std::string node = kNodes[i % 3];
    text += Block(header, {"! 10:00:00  File F" + std::to_string(i % 5) + ".ZIP from " + node + " incomplete received",
                           "R 10:00:01  New Request from " + node + " initiated"});
    if (i % 7 == 0) text += "a foreign line\r\n";
  }
  harness::TempDir dir;
  std::string path = dir.path + "/XFERWAT.LOG";
  fixtures::WriteFile(path, text);
  // Growing the file adds zero bytes, which a file system with sparse files keeps as a hole; the
  // append then puts the second copy behind it.
  std::filesystem::resize_file(path, text.size() + pieceSize);
  std::ofstream(path, std::ios::binary | std::ios::app) << text;

  HistoryScanner scanner({});
  scanner.Feed(text);
  // The zeros start a line of their own, since the text ends with CR LF, and the second copy's
  // leading CR LF ends it: one more skipped line, however many shares the hole covers.
  scanner.FeedZeros(pieceSize);
  scanner.Feed(text);
  scanner.Finish();
  const LogHistory& onePass = scanner.History();
  LogHistory shared;
  ASSERT_EQ(ReadActivityHistory(path, {}, shared, shareSize).error(), 0);
  EXPECT_EQ(shared.runs, onePass.runs);
  EXPECT_EQ(shared.skippedLines, onePass.skippedLines);
  EXPECT_EQ(shared.brokenPerDay, onePass.brokenPerDay);
  ReportView view{.logPath = "X.LOG", .fromDay = {}, .today = Day(2026, 12, 21), .node = {}, .blocks = false};
  EXPECT_EQ(HistoryReport(shared, view), HistoryReport(onePass, view));
}

}  // namespace

namespace {

// So many nodes that even four shares of the addresses overflow a pass: the
// rows are still exact, the one that broke most first.
TEST(ReadHistory, ManyNodesAreReadInSharesOfTheAddresses) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += Block("Sun Dec 20 126", {"! 10:00:00  File to 3:" + std::to_string(i) + "/1.0 incomplete sent"});
  }
  // The node with the most broken transfers comes last in the log, when 20000 others have already
  // asked for a row.
  for (int i = 0; i < 3; ++i) {
    text += Block("Sun Dec 20 126", {"! 10:00:00  File X.ZIP from 2:246/1.0 incomplete received",
                                     "R 10:00:00  New Request from 2:246/1.0 initiated"});
  }
  harness::TempDir dir;
  std::string path = dir.path + "/XFERWAT.LOG";
  fixtures::WriteFile(path, text);
  LogHistory onePass;
  ASSERT_EQ(ReadActivityHistory(path, {}, onePass).error(), 0);
  // This proves the log is large enough for the test: a single pass has to leave nodes out, or
  // ReadHistory would have nothing to make up for.
  EXPECT_TRUE(onePass.nodesLeftOut);
  LogHistory history;
  ASSERT_EQ(ReadHistory(path, {}, history).error(), 0);
  EXPECT_FALSE(history.nodesLeftOut);
  EXPECT_EQ(history.runs, 20003u);
  ASSERT_EQ(history.nodes.size(), kMostNodes);
  // The first row is picked by the report's own order, so the test does not depend on how the
  // nodes are stored.
  const NodeHistory& first = *std::min_element(history.nodes.begin(), history.nodes.end(), RowBefore);
  EXPECT_EQ(first.address, "2:246/1.0");
  EXPECT_EQ(first.broken[kFileReceived], 3u);
  EXPECT_EQ(first.repairs[kRequest], 3u);
  EXPECT_EQ(first.files.Top(1)[0].count, 3u);
  // There are 20000 nodes of one broken transfer and one node of three, 20001 in all. The one with
  // three has a row, so each node without a row adds exactly one to the broken transfers, and both
  // numbers are the same.
  EXPECT_EQ(history.nodesWithoutRow, 20001u - kMostNodes);
  EXPECT_EQ(history.brokenOfUntrackedNodes, 20001u - kMostNodes);
  for (const NodeHistory& node : history.nodes) EXPECT_EQ(node.Broken(), node.address == "2:246/1.0" ? 3u : 1u);
}

}  // namespace
