/*
 * Pins how an age limit is taken from a packed DOS timestamp, and how hex digits, semaphore file
 * names and their directory are spelled. Calendar times go through Packed, so expected thresholds
 * are built independently of AgeThreshold and compared as whole 32-bit stamps. TimeName and
 * StampName turn those stamps back into row names and failure text. The remaining tests call the
 * helpers directly with literal inputs, and no test shares state with another.
 */
#include "sidefiles/semaphores.h"
#include "toolkit/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The packed DOS form: date in the upper word, time in the lower.
std::uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  // The day takes 5 bits, the month 4 and the year the 7 above them: 2026-12-20 gives 46 * 512 +
  // 12 * 32 + 20 = 23956. Fields aren't range-checked, so rows must keep to 1980 through 2107.
  auto date = static_cast<std::uint32_t>((year - 1980) * 512 + month * 32 + day);
  // Seconds are stored in twos, so an odd second would be rounded down; the tables use even ones.
  auto time = static_cast<std::uint32_t>(hour * 2048 + minute * 32 + second / 2);
  return (date << 16) | time;
}

TEST(Hex, DigitsAreUpperCaseFullWidthMostSignificantFirst) {
  EXPECT_EQ(HexByte(0x00).View(), "00");
  EXPECT_EQ(HexByte(0x0A).View(), "0A");
  EXPECT_EQ(HexByte(0xA0).View(), "A0");
  EXPECT_EQ(HexByte(0x5F).View(), "5F");
  EXPECT_EQ(HexByte(0xFF).View(), "FF");

  EXPECT_EQ(HexWord(0x0000).View(), "0000");
  EXPECT_EQ(HexWord(0x02FF).View(), "02FF");
  EXPECT_EQ(HexWord(0x1200).View(), "1200");
  EXPECT_EQ(HexWord(0xBEEF).View(), "BEEF");

  EXPECT_EQ(HexLong(0x00000000u).View(), "00000000");
  EXPECT_EQ(HexLong(767u).View(), "000002FF");
  EXPECT_EQ(HexLong(0x00010000u).View(), "00010000");
  EXPECT_EQ(HexLong(0x12345678u).View(), "12345678");
  EXPECT_EQ(HexLong(0xDEADBEEFu).View(), "DEADBEEF");
  EXPECT_EQ(HexLong(0xFFFFFFFFu).View(), "FFFFFFFF");
}

struct ThresholdCase {
  int year, month, day, hour, minute, second;          // now
  int tYear, tMonth, tDay, tHour, tMinute, tSecond;    // the threshold
};

// A row is named by the time it starts from, "At20261220T100000".
std::string TimeName(int year, int month, int day, int hour, int minute, int second) {
  char name[32];
  std::snprintf(name, sizeof name, "At%04d%02d%02dT%02d%02d%02d", year, month, day, hour, minute, second);
  return name;
}
// gtest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// otherwise a failing row prints as raw bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
  *os << TimeName(c.year, c.month, c.day, c.hour, c.minute, c.second);
}

class SubtractsOnThePackedFieldsWithTheirBorrows : public testing::TestWithParam<ThresholdCase> {};

TEST_P(SubtractsOnThePackedFieldsWithTheirBorrows, Row) {
  const ThresholdCase& c = GetParam();
  std::uint32_t now = Packed(c.year, c.month, c.day, c.hour, c.minute, c.second);
  EXPECT_EQ(AgeThreshold(now), Packed(c.tYear, c.tMonth, c.tDay, c.tHour, c.tMinute, c.tSecond));
}

// The limit is 3600 packed units, not 3600 seconds. In the first row 10:00:00 is 20480; less 3600
// that is 16880, or 8 * 2048 + 15 * 32 + 16, which reads 08:15:32. The fourth row starts at
// exactly 3600, 01:48:32, and lands on midnight.
INSTANTIATE_TEST_SUITE_P(AgeThreshold, SubtractsOnThePackedFieldsWithTheirBorrows, testing::ValuesIn(std::vector<ThresholdCase>{
      {2026, 12, 20, 10, 0, 0, 2026, 12, 20, 8, 15, 32},
      {2026, 12, 20, 10, 59, 58, 2026, 12, 20, 9, 11, 26},
      {2026, 12, 20, 12, 30, 0, 2026, 12, 20, 10, 45, 32},
      {2026, 12, 20, 1, 48, 32, 2026, 12, 20, 0, 0, 0},
      {2026, 12, 20, 23, 59, 58, 2026, 12, 20, 22, 11, 26},
      // From 2044 on the top bit is set; the threshold stays an unsigned stamp.
      {2044, 1, 1, 10, 0, 0, 2044, 1, 1, 8, 15, 32},
      {2050, 6, 15, 12, 30, 0, 2050, 6, 15, 10, 45, 32},
      {2107, 12, 31, 23, 59, 58, 2107, 12, 31, 22, 11, 26},
}), [](const testing::TestParamInfo<ThresholdCase>& row) {
  const ThresholdCase& c = row.param;
  return TimeName(c.year, c.month, c.day, c.hour, c.minute, c.second);
});

struct StaleCase {
  std::uint32_t now;
  std::uint32_t stamp;
  bool stale;
};

// A packed stamp as TimeName writes its time.
std::string StampName(std::uint32_t stamp) {
  // Undoes Packed: the year is what remains above bit 9 of the date half, and the two-second count
  // is doubled back.
  std::uint32_t date = stamp >> 16;
  std::uint32_t time = stamp & 0xFFFF;
  return TimeName(static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15), static_cast<int>(date & 31),
                  static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63), static_cast<int>((time & 31) * 2));
}
void PrintTo(const StaleCase& c, std::ostream* os) { *os << StampName(c.now) << " " << StampName(c.stamp); }

class StampsCompareUnsignedAcrossTheTopBit : public testing::TestWithParam<StaleCase> {};

TEST_P(StampsCompareUnsignedAcrossTheTopBit, Row) {
  const StaleCase& c = GetParam();
  // The comparison is strict, so a stamp equal to the threshold is not stale.
  EXPECT_EQ(c.stamp < AgeThreshold(c.now), c.stale);
}

// Compared as signed numbers, a 2044 threshold would be negative and the 2043 stamp would look
// newer. Stamps later than now are not stale.
INSTANTIATE_TEST_SUITE_P(AgeThreshold, StampsCompareUnsignedAcrossTheTopBit, testing::ValuesIn(std::vector<StaleCase>{
      // 2043 is below the top bit, 2044 and 2050 above it.
      {Packed(2044, 1, 1, 10, 0, 0), Packed(2043, 12, 31, 23, 59, 58), true},
      {Packed(2050, 6, 15, 10, 0, 0), Packed(2043, 12, 31, 23, 59, 58), true},
      {Packed(2050, 6, 15, 10, 0, 0), Packed(2050, 6, 15, 8, 0, 0), true},
      {Packed(2050, 6, 15, 10, 0, 0), Packed(2050, 6, 15, 9, 59, 58), false},
      {Packed(2026, 12, 20, 10, 0, 0), Packed(2050, 1, 1, 0, 0, 0), false},
      {Packed(2026, 12, 20, 10, 0, 0), Packed(2107, 12, 31, 23, 59, 58), false},
      {Packed(2026, 12, 20, 10, 0, 0), Packed(1980, 1, 1, 0, 0, 0), true},
}), [](const testing::TestParamInfo<StaleCase>& row) {
  // Several rows share one now, so both times go into the name to keep it unique, as gtest
  // requires; substr drops the second "At".
  return StampName(row.param.now) + "Stamp" + StampName(row.param.stamp).substr(2);
});

TEST(AgeThreshold, BeforeTheLimitTimeOnlyEarlierDatesAreBelowIt) {
  const int times[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 48, 30}};
  for (int year : {2026, 2044}) {
    for (const auto& t : times) {
      SCOPED_TRACE(std::to_string(year) + " " + std::to_string(t[0]) + ":" + std::to_string(t[1]) + ":" +
                   std::to_string(t[2]));
      // At 00:00:00 the borrow leaves 65536 - 3600 = 61936 in the time half, which reads as hour
      // 30. That is above any real time, so every stamp of the previous day falls below the
      // threshold and none of today's does.
      std::uint32_t threshold = AgeThreshold(Packed(year, 12, 20, t[0], t[1], t[2]));
      // The borrow leaves the date half one below today's.
      EXPECT_EQ(threshold >> 16, (Packed(year, 12, 20, 0, 0, 0) >> 16) - 1);
      EXPECT_LT(threshold, Packed(year, 12, 20, 0, 0, 0));
      EXPECT_GT(threshold, Packed(year, 12, 19, 23, 59, 58));
    }
  }
}

// 01:48:34 packs to 3601, so one unit, two seconds, is left.
TEST(AgeThreshold, OneUnitAboveTheLimitTimeKeepsTheDate) {
  EXPECT_EQ(AgeThreshold(Packed(2026, 12, 20, 1, 48, 34)), Packed(2026, 12, 20, 0, 0, 2));
}

TEST(AgeThreshold, AtTheFloorNothingIsStaleAndNothingWraps) {
  // 1980-01-01 before the limit time borrows into a date below every stamp.
  EXPECT_LT(AgeThreshold(Packed(1980, 1, 1, 0, 0, 0)), Packed(1980, 1, 1, 0, 0, 0));
  EXPECT_LT(AgeThreshold(Packed(1980, 1, 1, 1, 48, 30)), Packed(1980, 1, 1, 0, 0, 0));
  // Below 3600 packed there is nothing to subtract from: no wrap to a huge value.
  for (std::uint32_t now : {0u, 1u, 3599u}) {
    SCOPED_TRACE(now);
    EXPECT_EQ(AgeThreshold(now), 0u);
  }
  // Both sides of the clamp's edge: 3600 reaches zero by plain subtraction, and 3601 is the first
  // value to leave a remainder.
  EXPECT_EQ(AgeThreshold(3600u), 0u);
  EXPECT_EQ(AgeThreshold(3601u), 1u);
}

// Keys are given in decimal or hex; 38932 is 0x9814, padded with zeros to six digits.
TEST(SemaphoreName, IsXwAndTheSixLowHexDigitsOfTheKey) {
  EXPECT_EQ(SemaphoreName(767).View(), "XW0002FF.NOT");
  EXPECT_EQ(SemaphoreName(38932).View(), "XW009814.NOT");
  EXPECT_EQ(SemaphoreName(0).View(), "XW000000.NOT");
  EXPECT_EQ(SemaphoreName(0xFFFF).View(), "XW00FFFF.NOT");
  // The top two digits of a wider key are dropped.
  EXPECT_EQ(SemaphoreName(0x12345678u).View(), "XW345678.NOT");
}

TEST(SemaphoreDirectory, EndsWithExactlyOneBackslash) {
  EXPECT_EQ(SemaphoreDirectory(PathText("C:\\FD\\")).View(), "C:\\FD\\");
  EXPECT_EQ(SemaphoreDirectory(PathText("C:\\FD")).View(), "C:\\FD\\");
  EXPECT_EQ(SemaphoreDirectory(PathText("")).View(), "\\");
  EXPECT_EQ(SemaphoreDirectory(PathText("C:")).View(), "C:\\");
  // The working copy is wider than a path: a full one still gets its "\".
  std::string full(71, 'D');
  EXPECT_EQ(SemaphoreDirectory(PathText(full)).View(), full + "\\");
}

}  // namespace
