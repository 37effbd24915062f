/*
 * Checks how the end of a mailer log becomes a ring of its newest 100 lines, cut to 78 characters,
 * and what is then found in that ring. Logs come from memory, from a model with holes or from a
 * real file, and pass through ReadLogTail or FillLogRing into a LogRing. Most results are compared
 * with a plain reading of the same bytes, for many buffer sizes, so that no piece border changes a
 * line. The later tests give such rings to FindLastTransfer, which judges the last mail call, and
 * take the file name out of a transfer line.
 */
#include "mailer/mailer_log.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rows.h"

namespace {

// ---------------------------------------------------------------- helpers

// The log's bytes in memory; reads may fail at an offset, or find the log
// shorter once its end has been reached.
struct MemoryLog {
  std::string bytes;
  // A read that would go past this offset fails. Tests fill these fields by position, so their
  // order matters.
  std::uint64_t failFrom = UINT64_MAX;
  std::size_t shrinkTo = SIZE_MAX;
  std::size_t reads = 0;
};

// Returns 0 or an error number. A result of 0 with got at 0 tells the caller that the log ends
// here.
int ReadMemory(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  auto& log = *static_cast<MemoryLog*>(context);
  ++log.reads;
  got = 0;
  if (offset + size > log.failFrom) return 30;
  if (offset >= log.bytes.size()) {
    // The log is cut at the first read past its end, so the pass that looks for the end sees all
    // the bytes and a later look finds fewer.
    if (log.shrinkTo < log.bytes.size()) log.bytes.resize(log.shrinkTo);
    return 0;
  }
  got = std::min<std::size_t>(size, log.bytes.size() - offset);
  log.bytes.copy(buffer, got, offset);
  return 0;
}

// The rules read plainly, byte by byte, as a DOS program reads a text file
// line by line: every line, oldest first.
std::vector<std::string> ReferenceLines(const std::string& bytes) { return fixtures::MailerLogLines(bytes, 78); }

// The held lines, newest first.
std::vector<std::string> Held(const LogRing& ring) {
  // Age 0 is the newest line, so the list runs backwards through the log.
  std::vector<std::string> lines;
  for (std::uint16_t age = 0; age < ring.heldLines; ++age) lines.emplace_back(HeldLine(ring, age));
  return lines;
}

// What a ring that already held earlier lines holds after all of lines.
std::vector<std::string> NewestHundred(std::vector<std::string> earlier,
                                       const std::vector<std::string>& lines) {
  // The earlier lines are the older ones, so they go in front and are the first to fall out when
  // the reversed list is cut to 100.
  earlier.insert(earlier.end(), lines.begin(), lines.end());
  std::vector<std::string> newest(earlier.rbegin(), earlier.rend());
  if (newest.size() > 100) newest.resize(100);
  return newest;
}

LogRing FastRing(const std::string& bytes, std::size_t bufferSize,
                 const std::vector<std::string>& earlier = {}) {
  LogRing ring;
  // Earlier lines are pushed before the log is read, since the order of pushing is what makes a
  // line old.
  for (const auto& line : earlier) PushLogLine(ring, line);
  MemoryLog log{bytes};
  // Left unfilled, as the program's own is: only what a read reaches is touched.
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  EXPECT_EQ(ReadLogTail(TailSource{&log, ReadMemory}, buffer.get(), bufferSize, ring), 0);
  return ring;
}

// Compares both readings with buffers that put the piece borders everywhere.
void ExpectSameAsReference(const std::string& bytes, const std::vector<std::string>& earlier = {}) {
  std::vector<std::string> expected = NewestHundred(earlier, ReferenceLines(bytes));
  // Buffers of 1 to 3 bytes part CR from LF, those from 78 to 81 end pieces around the length a
  // held line is cut to, and the largest takes a small log in one piece.
  for (std::size_t size : {1, 2, 3, 7, 78, 79, 80, 81, 256, 4096, 262144}) {
    LogRing ring = FastRing(bytes, size, earlier);
    ASSERT_EQ(Held(ring), expected) << "buffer " << size << ", log of " << bytes.size() << " bytes";
  }
}

std::string Lines(int count, const std::string& end = "\r\n") {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "line " + std::to_string(i) + end;
  return bytes;
}

// ---------------------------------------------------------------- the ring

TEST(LogRing, KeepsTheNewestHundredInReadingOrder) {
  LogRing ring;
  // Of 250 lines, 151 to 250 remain. The ring has gone round more than twice by then, so age must
  // be counted from the newest line and not from a fixed slot.
  for (int i = 1; i <= 250; ++i) PushLogLine(ring, "line " + std::to_string(i));
  EXPECT_EQ(ring.heldLines, 100);
  EXPECT_EQ(HeldLine(ring, 0), "line 250");
  EXPECT_EQ(HeldLine(ring, 99), "line 151");
  ring = LogRing{};
  EXPECT_EQ(ring.heldLines, 0);
  PushLogLine(ring, std::string(100, 'x'));
  // A line is cut when it is pushed, whatever the caller passes.
  EXPECT_EQ(HeldLine(ring, 0), std::string(78, 'x'));
}

// ---------------------------------------------------------------- reading the log

struct TailCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> newestFirst;
};

std::vector<TailCase> FollowsTheDosTextRulesRows() {
  const std::string long100(100, 'L');
  return {
      {"empty log", "", {}},
      {"CR LF ends a line", "a\r\nb\r\n", {"b", "a"}},
      {"CR alone ends a line", "a\rb\r", {"b", "a"}},
      {"no empty line after a final CR", "a\r", {"a"}},
      {"no empty line after a final CR LF", "a\r\n", {"a"}},
      {"a last line without an end counts", "a\r\nb", {"b", "a"}},
      {"a lone line without an end", "abc", {"abc"}},
      // An LF that does not follow a CR ends a line too: a log passed through
      // a Unix tool has no CR left, and the mailer never writes an LF inside
      // a line. These rows held the LF as a character before.
      {"LF alone ends a line", "a\nb\r\n", {"b", "a"}},
      {"an LF-only log", "a\nb\nc\n", {"c", "b", "a"}},
      {"LF first in the file ends an empty line", "\na\r", {"a", ""}},
      {"only one LF after a CR is skipped", "a\r\n\nb\r\n", {"b", "", "a"}},
      {"a final LF after CR LF ends an empty line", "a\r\n\n", {"", "a"}},
      {"empty lines", "\r\n\r\r\n", {"", "", ""}},
      {"CR CR leaves an empty line", "a\r\rb", {"b", "", "a"}},
      {"LF CR are two ends", "\n\r", {"", ""}},
      {"0x1A first",
       "\x1A"
       "a\r\n",
       {}},
      {"0x1A ends the text mid-line",
       "a\r\nbc\x1A"
       "d\r\ne\r\n",
       {"bc", "a"}},
      {"0x1A right after a CR", "a\r\x1A\n", {"a"}},
      {"0x1A after CR LF",
       "a\r\n\x1A"
       "b",
       {"a"}},
      {"long lines keep 78 characters",
       long100 + "\r\n" + long100,
       {std::string(78, 'L'), std::string(78, 'L')}},
      {"exactly 78 and 79",
       std::string(78, 'x') + "\r" + std::string(79, 'y') + "\r",
       {std::string(78, 'y'), std::string(78, 'x')}},
      {"an LF after CR is no character of a long line",
       "a\r\n" + std::string(78, 'z') + "\r",
       {std::string(78, 'z'), "a"}},
  };
}
// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const TailCase& row, std::ostream* os) { *os << row.name; }

class FollowsTheDosTextRules : public testing::TestWithParam<TailCase> {};

TEST_P(FollowsTheDosTextRules, Row) {
  const TailCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // The expected lines are written out in the row, and then the plain reading is checked on the
  // same bytes. A mistake shared by both readings would thus still show.
  EXPECT_EQ(Held(FastRing(c.bytes, 262144)), c.newestFirst);
  ExpectSameAsReference(c.bytes);
}

INSTANTIATE_TEST_SUITE_P(ReadLogTail, FollowsTheDosTextRules, testing::ValuesIn(FollowsTheDosTextRulesRows()), rows::NamedBy<&TailCase::name>());

TEST(ReadLogTail, HoldsTheLastHundredOfAnyCount) {
  for (int count : {99, 100, 101, 102, 200, 1000}) {
    SCOPED_TRACE(count);
    std::string bytes = Lines(count);
    LogRing ring = FastRing(bytes, 4096);
    ASSERT_EQ(ring.heldLines, std::min(count, 100));
    EXPECT_EQ(HeldLine(ring, 0), "line " + std::to_string(count));
    EXPECT_EQ(HeldLine(ring, ring.heldLines - 1), "line " + std::to_string(count - ring.heldLines + 1));
    ExpectSameAsReference(bytes);
    ExpectSameAsReference(bytes + "tail without an end");
    ExpectSameAsReference(Lines(count, "\r"));
    // CR LF LF ends each line and adds an empty one, so the 100 held are 50 texts with an empty
    // line after each.
    ExpectSameAsReference(Lines(count, "\r\n\n"));
  }
}

TEST(ReadLogTail, AddsToTheLinesAlreadyHeld) {
  // Three lines are held before the log is read. Five more leave room for all; 98 more make 101,
  // so "old 1" falls out; 100 lines, with or without an end on the last, push out all three.
  const std::vector<std::string> earlier = {"old 1", "old 2", "old 3"};
  ExpectSameAsReference("", earlier);
  ExpectSameAsReference(Lines(5), earlier);
  ExpectSameAsReference(Lines(98), earlier);
  ExpectSameAsReference(Lines(100), earlier);
  ExpectSameAsReference(Lines(99) + "x", earlier);
}

TEST(ReadLogTail, HugeLinesStayOneLineEach) {
  // Longer than three of the largest buffer, so that it spans them all.
  const std::string huge(3 * 262144 + 1, 'h');
  ExpectSameAsReference(huge);
  ExpectSameAsReference(Lines(150) + huge);
  ExpectSameAsReference(huge + "\r\n" + Lines(3));
  ExpectSameAsReference(std::string(300000, '\r'));
  ExpectSameAsReference(std::string(300000, '\n'));
  // The first LF belongs to the last CR, and each LF after it ends an empty line of its own.
  ExpectSameAsReference(std::string(300000, '\r') + std::string(300000, '\n'));
}

TEST(ReadLogTail, AgreesWithAPlainReadingOnRandomLogs) {
  // The generator's numbers are fixed by the C++ standard, and a plain remainder is used because
  // the library's distributions may differ between platforms. A failing round can so be repeated
  // anywhere.
  std::mt19937 random(20261220);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char pieces[] = {'\r', '\n', '\x1A'};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    int parts = below(4) == 0 ? below(400) : below(40);
    for (int p = 0; p < parts; ++p) {
      // Of 20 kinds, 8 are printable text, 4 are CR LF and 7 are a lone CR or LF, so line ends
      // meet in all orders. The last is a 0x1A once in eight times and any byte otherwise. The
      // 0x1A is kept rare because nothing after it counts, and frequent ones would leave most logs
      // nearly empty.
      int kind = below(20);
      if (kind < 8) {
        int length = below(10) == 0 ? below(300) : below(90);
        for (int i = 0; i < length; ++i) bytes += static_cast<char>(' ' + below(95));
      } else if (kind < 12) {
        bytes += "\r\n";
      } else if (kind < 19) {
        bytes += pieces[below(2)];
      } else if (below(8) == 0) {
        bytes += pieces[2];
      } else {
        bytes += static_cast<char>(below(256));
      }
    }
    SCOPED_TRACE(round);
    ExpectSameAsReference(bytes);
    // A single log that fails is enough to work with; going on would bury it under thousands of
    // others.
    if (HasFailure()) return;
  }
}

TEST(ReadLogTail, ReportsReadErrors) {
  std::vector<char> buffer(64);
  LogRing ring;
  // Reads that reach past byte 100 fail with 30, and that number has to come back unchanged.
  MemoryLog failing{Lines(50), 100};
  EXPECT_EQ(ReadLogTail(TailSource{&failing, ReadMemory}, buffer.data(), buffer.size(), ring), 30);
  // A log cut short between the two looks gives no lines of text it no longer has.
  MemoryLog shrinking{Lines(50), UINT64_MAX, 10};
  // The log loses all but 10 bytes once its end has been met. The reader has already settled where
  // the last lines are, so it must report an error and not treat the missing bytes as text.
  EXPECT_EQ(ReadLogTail(TailSource{&shrinking, ReadMemory}, buffer.data(), buffer.size(), ring), 100);
}

TEST(ReadLogTail, ReadsTheTailOnlyOnce) {
  // 8 MiB of lines through a 64 KiB buffer: the forward pass, then a piece
  // or two of the tail and one short read per held line.
  std::string bytes;
  while (bytes.size() < 8u << 20) bytes += fixtures::MailerLogLine("Rcvd FILE.ZIP");
  MemoryLog log{bytes};
  std::vector<char> buffer(64 * 1024);
  LogRing ring;
  ASSERT_EQ(ReadLogTail(TailSource{&log, ReadMemory}, buffer.data(), buffer.size(), ring), 0);
  // 8 MiB are 128 full pieces of 64 KiB and a rest. The limit is 232 reads, and going through the
  // whole log a second time would take about 258.
  EXPECT_LE(log.reads, 128u + 1 + 2 + 101);
}

// ---------------------------------------------------------------- sparse and long logs

// A log of holes and texts, each text after its hole; the holes read as zero
// bytes and are told of as a file system tells of them. Nothing is stored for
// a hole, so a log may be far larger than memory.
struct SparseLog {
  // The hole lies before the text. A hole of 0 puts a text directly behind the one before it.
  struct Piece {
    std::uint64_t hole;
    std::string text;
  };
  std::vector<Piece> pieces;
  std::uint64_t trailingHole = 0;
  std::uint64_t bytesRead = 0;  // counted by readers at once
  std::uint64_t failFrom = UINT64_MAX;
  // Past this many bytes every read fails, so that a reading of the holes ends at once.
  std::uint64_t readBudget = UINT64_MAX;

  // The length as a file system would give it, holes included.
  std::uint64_t Size() const {
    std::uint64_t size = trailingHole;
    for (const auto& p : pieces) size += p.hole + p.text.size();
    return size;
  }
  // Every byte, for a plain reading of a log that fits in memory.
  std::string Bytes() const {
    // This builds every hole in memory, so it is not for the logs of many gibibytes below.
    std::string bytes;
    for (const auto& p : pieces) bytes += std::string(p.hole, '\0') + p.text;
    return bytes + std::string(trailingHole, '\0');
  }
};

int ReadSparse(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  auto& log = *static_cast<SparseLog*>(context);
  got = 0;
  // Several readers at once on a long region.
  std::atomic_ref<std::uint64_t> bytesRead(log.bytesRead);
  // The budget is compared before the read adds to it, so reads already under way may still go a
  // little beyond it.
  if (offset + size > log.failFrom || bytesRead.load() > log.readBudget) return 30;
  std::uint64_t at = 0;
  // Called for each hole and text in order, with at as the offset where that stretch begins. It
  // copies the part that is still wanted and got moves on, so one read can span several stretches.
  // With a hole of 3 and the text "ab", a read of 3 bytes at offset 2 takes one zero from the
  // hole, then both letters.
  auto take = [&](std::uint64_t length, const char* text) {
    if (got < size && offset + got < at + length && offset + got >= at) {
      auto from = offset + got - at;
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - from, size - got));
      if (text != nullptr) std::memcpy(buffer + got, text + from, n);
      else std::memset(buffer + got, 0, n);
      got += n;
    }
    at += length;
  };
  for (const auto& p : log.pieces) {
    take(p.hole, nullptr);
    take(p.text.size(), p.text.data());
  }
  take(log.trailingHole, nullptr);
  bytesRead.fetch_add(got);
  return 0;
}

// Gives the next stretch of data at or after the offset. An offset inside a text gives the rest of
// that text. With a hole of 3 and the text "ab", offset 0 gives 3 to 5 and offset 4 gives 4 to 5.
int NextSparseData(void* context, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
  const auto& log = *static_cast<SparseLog*>(context);
  std::uint64_t at = 0;
  for (const auto& p : log.pieces) {
    at += p.hole;
    // An empty text is no data: reporting it would give a region without bytes in the middle of
    // the log, and the search would not move on.
    if (!p.text.empty() && offset < at + p.text.size()) {
      dataStart = std::max(offset, at);
      dataEnd = at + p.text.size();
      return 0;
    }
    at += p.text.size();
  }
  // No data is left: an empty region at the log's end, which the reader can tell by the start
  // being equal to the end.
  dataStart = dataEnd = std::max(offset, log.Size());
  return 0;
}

std::vector<std::string> SparseRing(SparseLog& log, std::size_t bufferSize, int expectedResult = 0,
                                    std::uint64_t sharedFrom = kSharedSearchFrom) {
  LogRing ring;
  std::vector<char> buffer(bufferSize);
  // The third member of the source is what lets the reader pass over holes; the memory log above
  // leaves it out and is read byte for byte.
  EXPECT_EQ(ReadLogTail(TailSource{&log, ReadSparse, NextSparseData}, buffer.data(), buffer.size(), ring,
                        sharedFrom),
            expectedResult);
  return Held(ring);
}

// Holes anywhere, of any length, more of them than the scan keeps track of:
// the ring is the one a plain reading of the same bytes gives.
TEST(ReadLogTail, SkipsHolesWithoutChangingTheLines) {
  std::mt19937 random(20261221);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int round = 0; round < 400; ++round) {
    SparseLog log;
    int pieces = below(3) == 0 ? below(150) : below(12);
    for (int p = 0; p < pieces; ++p) {
      std::string text;
      // The length is given because the NUL inside would otherwise end the string. The 0x1A comes
      // last, so that drawing from the first 5 leaves it out; it is drawn about once in 300
      // characters.
      const std::string characters("ab\r\n\0\x1A", 6);  // a 0x1A now and then
      for (int i = below(40); i > 0; --i) text += characters[below(below(50) == 0 ? 6 : 5)];
      // Most holes are shorter than 90 bytes, close to the 78 characters a line keeps, and one in
      // four may reach 4999. A hole may also be empty, which joins two texts.
      log.pieces.push_back({static_cast<std::uint64_t>(below(4) == 0 ? below(5000) : below(90)), text});
    }
    log.trailingHole = below(3) == 0 ? below(300) : 0;
    std::vector<std::string> expected = NewestHundred({}, ReferenceLines(log.Bytes()));
    SCOPED_TRACE(round);
    for (std::size_t size : {1, 7, 80, 4096, 262144}) {
      ASSERT_EQ(SparseRing(log, size), expected) << "buffer " << size;
    }
  }
}

// A hole of 20 GiB is zero bytes that are never read: inside the last 100
// lines it is one line of NULs, its first 78 held.
TEST(ReadLogTail, ReadsNoHoleOfAHugeSparseLog) {
  // More than 32 bits can count, so an offset cut short would show as well.
  const std::uint64_t huge = 20ull << 30;
  const std::string nuls(78, '\0');
  struct Case {
    const char* name;
    SparseLog log;
    std::vector<std::string> newestFirst;
  };
  // A hole has no line end, so it belongs to the line of the text that follows: "b" after it lies
  // beyond the 78 characters held and is not seen. After "a" and a CR the next byte is a NUL, so
  // there is no LF to skip and the hole begins a new line.
  std::vector<Case> cases = {
      {"a hole, then lines", {{{huge, "a\r\nb\r\n"}}}, {"b", nuls + ""}},
      {"lines, a hole, lines", {{{0, "a\r\n"}, {huge, "b\r\n"}}}, {nuls, "a"}},
      {"a hole that ends the log", {{{0, "a\r\nb\r\n"}}, huge}, {nuls, "b", "a"}},
      {"a hole after a CR: its LF is no NUL", {{{0, "a\r"}, {huge, "\r\n"}}}, {nuls, "a"}},
      {"a 0x1A before the hole", {{{0, "a\r\n\x1A"}, {huge, "b\r\n"}}}, {"a"}},
      {"a 0x1A after the hole", {{{0, "a\r\n"}, {huge, "b\x1A\r\n"}}, huge}, {nuls, "a"}},
      {"only a hole", {{}, huge}, {nuls}},
  };
  // More data regions than lines are kept, each behind a hole: those without a
  // line end are passed over, those with one give the newest lines.
  auto many = [&huge](std::vector<SparseLog::Piece> first, int times, std::vector<std::string> texts) {
    SparseLog log{std::move(first)};
    for (int i = 0; i < times; ++i) {
      for (const std::string& text : texts) log.pieces.push_back({huge, text});
    }
    return log;
  };
  const std::vector<std::string> hundredNuls(100, nuls);
  std::vector<std::string> ninetyNineThenA(99, nuls);
  ninetyNineThenA.push_back("a");
  // None of the 200 regions ends a line, so together with all their holes they are one line, and
  // the two lines before the first hole are still among the newest.
  cases.push_back({"lines, then 200 regions without a line end", many({{0, "a\r\nb\r\n"}}, 200, {"x"}),
                   {nuls, "b", "a"}});
  cases.push_back({"150 regions of a line each", many({}, 150, {"x\r\n"}), hundredNuls});
  cases.push_back({"150 regions of a line each, LF alone", many({}, 150, {"x\n"}), hundredNuls});
  // Each line begins in one region and ends in the next. 99 of them and "a" are exactly 100, so
  // the oldest line must still be found behind 198 regions.
  cases.push_back({"a line, then 99 lines, each over two regions",
                   many({{0, "a\r\n"}}, 99, {"x", "\r\n"}), ninetyNineThenA});
  // The byte before each LF is a NUL of the hole and not the CR, so each LF ends a line.
  cases.push_back({"a line, then 200 regions of an LF alone", many({{0, "a\r"}}, 200, {"\n"}),
                   std::vector<std::string>(100, nuls)});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 4 MiB are 16 full buffers, fewer than the data regions of the longer cases. Reading a hole,
    // or a full piece for each region, soon runs into the failing reads instead of going on for
    // gibibytes.
    c.log.readBudget = 4u << 20;
    EXPECT_EQ(SparseRing(c.log, 262144), c.newestFirst);
    EXPECT_LT(c.log.bytesRead, 4u << 20);
  }
}

// A long data region is searched by several readers at once: whichever finds
// it, the first 0x1A by offset ends the text, and a read error counts only
// when it comes before that.
TEST(ReadLogTail, ReadersOfALongLogAgreeWithOneReader) {
  // Kilobytes do: the readers share a region from a threshold given here.
  const std::uint64_t sharedFrom = 64u << 10;
  // 1.5 MiB, 24 times the threshold, so that there is work for several readers.
  const std::uint64_t size = 24 * sharedFrom;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> marks;  // offsets of 0x1A
    std::uint64_t failFrom;
    int result;
  };
  // The earliest mark is listed last in the third case, so the order in the list cannot help. With
  // the mark at an eighth and errors from the half on, the text ends before the error and the
  // result is 0. With the mark 100 bytes before the end, the error comes first and is reported.
  const std::vector<Case> cases = {
      {"no 0x1A", {}, UINT64_MAX, 0},
      {"a 0x1A near the start", {1000}, UINT64_MAX, 0},
      {"the earliest of several wins", {size - 5000, size / 2 + 3, size / 3 - 1}, UINT64_MAX, 0},
      {"an error after the 0x1A does not count", {size / 8}, size / 2, 0},
      {"an error before the 0x1A does", {size - 100}, size / 2, 30},
      {"the last byte", {size - 1}, UINT64_MAX, 0},
  };
  // Each line carries the offset it starts at, so a line taken from the wrong place would differ
  // from the expected one.
  std::string lines;
  while (lines.size() < size) lines += fixtures::MailerLogLine("Rcvd FILE" + std::to_string(lines.size()));
  lines.resize(size);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SparseLog log{{{0, lines}}};
    // A mark replaces a byte, so the offsets of the other marks and of the failing read stay as
    // given.
    for (std::uint64_t at : c.marks) log.pieces[0].text[at] = '\x1A';
    log.failFrom = c.failFrom;
    std::vector<std::string> held = SparseRing(log, 128u << 10, c.result, sharedFrom);
    // After an error there is no promise about the ring, so only its result is compared.
    if (c.result == 0) {
      EXPECT_EQ(held, NewestHundred({}, ReferenceLines(log.pieces[0].text)));
    }
  }
}

// The same on a real sparse file, through the file system's own account of
// its holes, and on a long file that is all data.
TEST(FillLogRing, ReadsARealSparseFileAsAPlainReadingDoes) {
  harness::TempDir dir;
  // Drive T: stands for the temporary directory from here on, which is how the DOS path opened
  // below reaches the file.
  setenv("XFERWAT_DRIVE_T", dir.path.c_str(), 1);
  const std::string path = dir.path + "/FD.LOG";
  const std::string call = harness::CallEndingWith("Rcvd /FD/IN/FILE.ZIP incomplete");
  // Kilobytes do: the readers share a region from a threshold given here,
  // past the first piece that one reader takes (256 KiB).
  const std::uint64_t sharedFrom = 64u << 10;
  // One mebibyte without a line end: longer than the first piece and the threshold together, so
  // the shared search has to run.
  const std::string block(1u << 20, 'x');
  struct Case {
    const char* name;
    std::vector<SparseLog::Piece> pieces;
    std::uint64_t trailingHole;
  };
  const std::vector<Case> cases = {
      {"a hole, then a call", {{2u << 20, call}}, 0},
      {"calls around holes", {{0, call}, {1u << 20, call}, {8u << 20, "a\r\n"}}, 0},
      {"a call, then a hole", {{0, call}}, 3u << 20},
      {"a hole shorter than a block", {{0, call}, {100, call}}, 10},
      {"long data, then a hole, then a call", {{0, block + "\r\n"}, {4u << 20, call}}, 0},
      {"long data with a 0x1A", {{0, block + "\x1A" + call}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SparseLog log{c.pieces, c.trailingHole};
    fixtures::WriteFile(path, "");
    for (const auto& p : c.pieces) {
      // Growing the file leaves the hole, and the append puts the text after it. Each stream is
      // closed at the end of its statement, so the next size is taken from the complete file.
      std::filesystem::resize_file(path, std::filesystem::file_size(path) + p.hole);
      std::ofstream(path, std::ios::binary | std::ios::app) << p.text;
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) + c.trailingHole);
    // Makes sure the file and the model hold the same bytes before the readings are compared;
    // otherwise a mistake in building the file would look like one in reading it.
    ASSERT_EQ(fixtures::ReadFile(path), log.Bytes());
    LogRing ring;
    platform::File file;
    ASSERT_TRUE(platform::OpenReadOnly("T:\\FD.LOG", file).ok());
    ASSERT_EQ(FillLogRing(file, ring, sharedFrom).error(), 0);
    EXPECT_EQ(Held(ring), NewestHundred({}, ReferenceLines(log.Bytes())));
  }
}

// ---------------------------------------------------------------- the search

std::string LogLine(const std::string& text) { return fixtures::MailerLogLine(text); }

// count lines "line N", with the given texts at given line numbers (from 1).
std::string LogOf(int count, const std::vector<std::pair<int, std::string>>& at) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    std::string text = "line " + std::to_string(i);
    for (const auto& [n, t] : at) {
      // The given text replaces the numbered one, so the count of lines stays as asked. This
      // matters for the cases that place a line at the edge of the 100 held.
      if (n == i) text = t;
    }
    bytes += LogLine(text);
  }
  return bytes;
}

struct Finding {
  bool transferComplete = false;
  bool transferIncomplete = false;
  bool received = false;
  bool sent = false;
  bool isFile = false;
  bool isMailPacket = false;
  std::string transferLine;
  bool operator==(const Finding&) const = default;
};

// Lets a failed comparison show all fields by name.
std::ostream& operator<<(std::ostream& out, const Finding& f) {
  return out << "complete " << f.transferComplete << " incomplete " << f.transferIncomplete << " rcvd "
             << f.received << " sent " << f.sent << " file " << f.isFile << " packet " << f.isMailPacket
             << " line [" << f.transferLine << "]";
}

Finding Find(const std::string& bytes) {
  LogRing ring = FastRing(bytes, 262144);
  TransferFinding found = FindLastTransfer(ring);
  bool incomplete = found.state == TransferState::kIncomplete;
  // File and packet are told apart for an incomplete transfer only, so both stay false for a
  // complete one and for none.
  return {found.state == TransferState::kComplete, incomplete, found.received, found.sent,
          incomplete && !found.mailPacket, incomplete && found.mailPacket, found.line.String()};
}

const std::string kEnd = "Mail transfer completed";
const std::string kPrefix = "+ 20 Dec 10:00:00 FD  ";  // MailerLogLine's 22 characters

// Received and sent are expected to be false even when the line says Sent: they are filled in for
// an incomplete transfer alone.
Finding Complete(const std::string& line) { return {true, false, false, false, false, false, line}; }
Finding Nothing() { return {}; }
Finding Incomplete(const std::string& line, bool rcvd, bool sent, bool packet) {
  return {false, true, rcvd, sent, !packet, packet, line};
}

struct SearchCase {
  const char* name;
  std::string bytes;
  Finding expected;
};

// A mail call whose last transfer is the given line.
std::string Call(const std::string& transfer) {
  return LogLine("Calling 2:246/1") + LogLine(transfer) + LogLine(kEnd);
}

// The newest end line is searched for, and the line just before it is judged. If that line is not
// held, or there is none, the result is a complete transfer with an empty line: with 200 lines the
// ring starts at 101, so an end line there has lost the one before it. The column cases rest on
// the 78 characters kept. The end line has 23, so 55 dashes before it let it fit and 56 cut its
// last letter. A packet is known by the letters after the first full stop in the line, even one in
// a directory's name.
std::vector<SearchCase> JudgesTheNewestTransferEndRows() {
  const std::string rcvdZip = kPrefix + "Rcvd FILE.ZIP incomplete";
  const std::string rcvdB = kPrefix + "Rcvd B.ZIP";
  return {
      {"empty log", "", Nothing()},
      {"no end line", LogOf(30, {}), Nothing()},
      {"complete", Call("Sent /FD/OUT/00F60001.PKT"), Complete(kPrefix + "Sent /FD/OUT/00F60001.PKT")},
      {"incomplete file received", Call("Rcvd FILE.ZIP incomplete"), Incomplete(rcvdZip, true, false, false)},
      {"incomplete file sent", Call("Sent FILE.ZIP incomplete"),
       Incomplete(kPrefix + "Sent FILE.ZIP incomplete", false, true, false)},
      {"both words", Call("Rcvd Sentry.ZIP incomplete"),
       Incomplete(kPrefix + "Rcvd Sentry.ZIP incomplete", true, true, false)},
      {"incomplete without Rcvd or Sent", Call("Xfer FILE.ZIP incomplete"),
       Incomplete(kPrefix + "Xfer FILE.ZIP incomplete", false, false, false)},
      {"mail packet", Call("Rcvd 0000FFFF.MO0 incomplete"),
       Incomplete(kPrefix + "Rcvd 0000FFFF.MO0 incomplete", true, false, true)},
      {"mail packet sent", Call("Sent 00F60001.SU9 incomplete"),
       Incomplete(kPrefix + "Sent 00F60001.SU9 incomplete", false, true, true)},
      {"older call incomplete, newer complete", Call("Rcvd FILE.ZIP incomplete") + Call("Rcvd B.ZIP"),
       Complete(rcvdB)},
      {"older call complete, newer incomplete", Call("Rcvd B.ZIP") + Call("Rcvd FILE.ZIP incomplete"),
       Incomplete(rcvdZip, true, false, false)},
      {"lines after the end line", Call("Rcvd FILE.ZIP incomplete") + LogOf(20, {}),
       Incomplete(rcvdZip, true, false, false)},
      {"end line first in the file", LogLine(kEnd) + LogOf(5, {}), Complete("")},
      {"end line the only line, without an end", kEnd, Complete("")},
      {"100 lines, newest is the end", LogOf(100, {{99, "Rcvd FILE.ZIP incomplete"}, {100, kEnd}}),
       Incomplete(rcvdZip, true, false, false)},
      {"100 lines, end line oldest", LogOf(100, {{1, kEnd}}), Complete("")},
      {"200 lines, end line oldest held", LogOf(200, {{100, "Rcvd FILE.ZIP incomplete"}, {101, kEnd}}),
       Complete("")},
      {"200 lines, end line next to oldest held",
       LogOf(200, {{101, "Rcvd FILE.ZIP incomplete"}, {102, kEnd}}), Incomplete(rcvdZip, true, false, false)},
      {"150 lines, the only end line at 40", LogOf(150, {{39, "Rcvd FILE.ZIP incomplete"}, {40, kEnd}}),
       Nothing()},
      {"0x1A in the middle", Call("Rcvd B.ZIP") + "\x1A" + Call("Rcvd FILE.ZIP incomplete"), Complete(rcvdB)},
      {"0x1A first", "\x1A" + Call("Rcvd FILE.ZIP incomplete"), Nothing()},
      {"end line ending at column 78",
       LogLine("Rcvd FILE.ZIP incomplete") + std::string(55, '-') + kEnd + "\r\n",
       Incomplete(rcvdZip, true, false, false)},
      {"end line reaching column 79 is not seen",
       LogLine("Rcvd FILE.ZIP incomplete") + std::string(56, '-') + kEnd + "\r\n", Nothing()},
      {"incomplete cut at 78", Call("Rcvd FILE.ZIP" + std::string(34, ' ') + "incomplete"),
       Complete(kPrefix + "Rcvd FILE.ZIP" + std::string(34, ' ') + "incomplet")},
      {"Rcvd cut at 78", Call("incomplete" + std::string(43, ' ') + "Rcvd X"),
       Incomplete(kPrefix + "incomplete" + std::string(43, ' ') + "Rcv", false, false, false)},
      {"full stop beyond 78", Call("Rcvd incomplete" + std::string(41, '_') + ".MO0"),
       Incomplete(kPrefix + "Rcvd incomplete" + std::string(41, '_'), true, false, false)},
      {"day code cut to one character", Call("Rcvd incomplete" + std::string(39, '_') + ".MO0"),
       Incomplete(kPrefix + "Rcvd incomplete" + std::string(39, '_') + ".M", true, false, false)},
      {"day code ending at column 78", Call("Rcvd incomplete" + std::string(38, '_') + ".MO0"),
       Incomplete(kPrefix + "Rcvd incomplete" + std::string(38, '_') + ".MO", true, false, true)},
      {"first full stop before the name", Call("Rcvd C:\\IN.FR\\FILE.ZIP incomplete"),
       Incomplete(kPrefix + "Rcvd C:\\IN.FR\\FILE.ZIP incomplete", true, false, true)},
      {"first full stop hides a packet", Call("Rcvd C:\\V1.0\\0000FFFF.MO0 incomplete"),
       Incomplete(kPrefix + "Rcvd C:\\V1.0\\0000FFFF.MO0 incomplete", true, false, false)},
      {"case of incomplete", Call("Rcvd FILE.ZIP Incomplete"),
       Complete(kPrefix + "Rcvd FILE.ZIP Incomplete")},
      {"case of the end line", LogLine("Rcvd FILE.ZIP incomplete") + LogLine("mail transfer completed"),
       Nothing()},
  };
}
void PrintTo(const SearchCase& row, std::ostream* os) { *os << row.name; }

class JudgesTheNewestTransferEnd : public testing::TestWithParam<SearchCase> {};

TEST_P(JudgesTheNewestTransferEnd, Row) {
  const SearchCase& c = GetParam();
  // The row's bytes go through the real reader first, so the cut at 78 and the 0x1A have their
  // effect on the search too.
  EXPECT_EQ(Find(c.bytes), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(FindLastTransfer, JudgesTheNewestTransferEnd, testing::ValuesIn(JudgesTheNewestTransferEndRows()), rows::NamedBy<&SearchCase::name>());

TEST(FindLastTransfer, DayCodesAreExactAndCaseSensitive) {
  // Two letters of a weekday, in capitals, directly after the full stop. What follows them is
  // free: MO0, SUX and WE alone all count. One letter is not enough, since the blank after it
  // takes the second place.
  const std::vector<std::pair<std::string, bool>> extensions = {
      {"MO0", true}, {"TU1", true},  {"WE", true},   {"TH9", true},  {"FR0", true},  {"SA3", true},
      {"SUX", true}, {"mo0", false}, {"Mo0", false}, {"mO0", false}, {"MX0", false}, {"M", false},
      {"", false},   {"ZIP", false}, {"PKT", false}, {" MO", false}, {"OM0", false},
  };
  for (const auto& [extension, packet] : extensions) {
    std::string text = "Rcvd 00F60001." + extension + " incomplete";
    EXPECT_EQ(Find(LogLine(text) + LogLine(kEnd)), Incomplete(kPrefix + text, true, false, packet))
        << extension;
  }
}

// ---------------------------------------------------------------- the file name

TEST(TransferFileName, TakesTheWordAfterRcvdOrSent) {
  // The first Rcvd or Sent in the line counts, and later ones may be part of the name, as in
  // Sentry.zip. One character after the word is passed over, whatever it is, and the name runs to
  // the next blank. A second blank therefore gives an empty name, as does a line that ends after
  // the word.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"+ 20 Dec 10:00:00 FD  Rcvd FILE.ZIP incomplete", "FILE.ZIP"},
      {"Sent /FD/OUT/00F60001.PKT", "/FD/OUT/00F60001.PKT"},
      {"Rcvd FILE.ZIP", "FILE.ZIP"},
      {"Rcvd  FILE.ZIP", ""},
      {"Rcvd", ""},
      {"Rcvd ", ""},
      {"Rcvd X", "X"},
      {"Rcvd:FILE.ZIP;1 x", "FILE.ZIP;1"},
      {"Rcvd A Rcvd B", "A"},
      {"no such word", ""},
      {"rcvd FILE.ZIP", ""},
      {"Sent Rcvd.txt incomplete", "Rcvd.txt"},
      {"Rcvd Sentry.zip incomplete", "Sentry.zip"},
      {"Rcvd A Sent B", "A"},
      {"Sent A Rcvd B", "A"},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(TransferFileName(line).String(), name) << line;
  // A name is cut to 255 characters and not refused.
  EXPECT_EQ(TransferFileName("Rcvd " + std::string(300, 'n')).String(), std::string(255, 'n'));
}

}  // namespace
