/*
 * Pins down the exact text of date and time stamps by formatting fixed values and comparing
 * strings. Small helpers build the platform's structures, and case tables pair them with optional
 * country information, where an empty optional becomes the null pointer that stands for a failed
 * country service. The formatters take their date or time as an argument, so their results are
 * repeatable. DateStamp and TimeStamp read the clock themselves, so their tests accept either of
 * two neighbouring results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolkit/stamps.h"

namespace {

// The weekday, 0 for Sunday to 6 for Saturday, is given by the caller and not worked out from the
// date, so a test can pair a date with a weekday it did not have.
platform::DateTime Date(int year, int month, int day, int dayOfWeek) {
  platform::DateTime d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.dayOfWeek = dayOfWeek;
  return d;
}

platform::DateTime Time(int hour, int minute, int second, int hundredths = 0) {
  platform::DateTime t;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.hundredths = hundredths;
  return t;
}

// Country information with a date-format code and a separator.
platform::CountryInfo Country(int dateFormat, char separator = ':') {
  return platform::CountryInfo{.dateFormat = dateFormat, .timeSeparator = separator};
}

struct DateCase {
  platform::DateTime date;
  std::optional<platform::CountryInfo> country;  // none: the service failed
  std::string expected;
};

std::string FormatDate(const DateCase& c) {
  // The pointer refers into the case itself, so it stays valid for the call. An empty optional has
  // to become null here, since dereferencing it would be undefined.
  return FormatDateStamp(c.date, c.country ? &*c.country : nullptr).String();
}

TEST(FormatDateStamp, OrdersOfTheCountry) {
  const platform::DateTime apr5 = Date(1993, 4, 5, 1);
  const platform::DateTime dec31 = Date(1999, 12, 31, 5);
  // Code 0 puts the month first, and 2 and 3 the year. The other codes tried here, 1, 4, 5, 510
  // and -1, put the day first, so an unexpected code still gives a stamp.
  const std::vector<DateCase> cases = {
      {apr5, Country(0), "Mon Apr 5 93"},
      {apr5, Country(1), "Mon 5 Apr 93"},
      {apr5, Country(2), "Mon 93 Apr 5"},
      {apr5, Country(3), "Mon 93 Apr 5"},
      {dec31, Country(0), "Fri Dec 31 99"},
      {dec31, Country(2), "Fri 99 Dec 31"},
      {dec31, Country(5), "Fri 31 Dec 99"},
      {dec31, Country(4), "Fri 31 Dec 99"},
      {dec31, Country(510), "Fri 31 Dec 99"},
      {dec31, Country(-1), "Fri 31 Dec 99"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(FormatDate(c), c.expected);
}

TEST(FormatDateStamp, DayAndYear) {
  // The year is the count from 1900 and is not cut to two digits: 2000 gives 100 and 2024 gives
  // 124. Days under ten get no leading zero.
  const std::vector<DateCase> cases = {
      {Date(1993, 3, 9, 2), Country(1), "Tue 9 Mar 93"},
      {Date(2000, 1, 1, 6), Country(1), "Sat 1 Jan 100"},
      {Date(2024, 2, 29, 4), Country(1), "Thu 29 Feb 124"},
      {Date(2026, 12, 20, 0), Country(0), "Sun Dec 20 126"},
      {Date(1980, 1, 1, 2), Country(0), "Tue Jan 1 80"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(FormatDate(c), c.expected);
}

TEST(FormatDateStamp, FailedCountryServiceGivesDayFirst) {
  EXPECT_EQ(FormatDate({Date(1993, 5, 4, 2), std::nullopt, ""}), "Tue 4 Mai 93");
  EXPECT_EQ(FormatDate({Date(1999, 12, 31, 5), std::nullopt, ""}), "Fri 31 Dec 99");
}

TEST(FormatDateStamp, EveryMonthAndWeekdayName) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    // Weekday 0 goes with all twelve dates, so Sun can only come from the field. The empty
    // expected text is a filler that FormatDate does not read.
    EXPECT_EQ(FormatDate({Date(2026, month, 1, 0), Country(0), ""}),
              std::string("Sun ") + months[month - 1] + " 1 126");
  }
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int day = 0; day <= 6; ++day) {
    EXPECT_EQ(FormatDate({Date(2026, 12, 20, day), Country(1), ""}),
              std::string(days[day]) + " 20 Dec 126");
  }
}

TEST(FormatDateStamp, LongestStampFitsFourteen) {
  // Thu Dec 31 126 takes 3 + 1 + 3 + 1 + 2 + 1 + 3 = 14 characters.
  EXPECT_EQ(FormatDate({Date(2026, 12, 31, 4), Country(0), ""}).size(), 14u);
}

// The message date is FTS-0001's own: the same 19 characters in every country.
TEST(FormatMessageDate, TwoDigitsEnglishMonthsTwoBlanks) {
  auto at = [](int year, int month, int day, int hour, int minute, int second) {
    platform::DateTime d = Date(year, month, day, 0);
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    return FormatMessageDate(d).String();
  };
  // Here the year keeps its last two digits, so 2000 gives 00 and 2107 gives 07, and the fifth
  // month is May where FormatDateStamp writes Mai.
  EXPECT_EQ(at(2026, 12, 20, 10, 0, 0), "20 Dec 26  10:00:00");
  EXPECT_EQ(at(1993, 5, 4, 9, 5, 7), "04 May 93  09:05:07");
  EXPECT_EQ(at(2000, 1, 1, 0, 0, 0), "01 Jan 00  00:00:00");
  EXPECT_EQ(at(2009, 3, 9, 23, 59, 59), "09 Mar 09  23:59:59");
  EXPECT_EQ(at(2107, 12, 31, 23, 59, 58), "31 Dec 07  23:59:58");
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(at(2026, month, 1, 12, 34, 56), std::string("01 ") + months[month - 1] + " 26  12:34:56");
  }
  EXPECT_EQ(at(2026, 12, 31, 23, 59, 59).size(), 19u);
}

struct TimeCase {
  platform::DateTime time;
  std::optional<platform::CountryInfo> country;
  std::string expected;
};

TEST(FormatTimeStamp, TwoDigitsAndTheCountrySeparator) {
  // Hundredths are dropped, not rounded: 56 seconds and 99 hundredths stay 56. Without country
  // information the separator is a semicolon.
  const std::vector<TimeCase> cases = {
      {Time(9, 5, 7), Country(0, ':'), "09:05:07"},
      {Time(0, 0, 0), Country(0, ':'), "00:00:00"},
      {Time(0, 0, 0), Country(0, '.'), "00.00.00"},
      {Time(23, 59, 58), Country(1, ':'), "23:59:58"},
      {Time(10, 0, 0), Country(2, ':'), "10:00:00"},
      {Time(12, 34, 56, 99), Country(0, ':'), "12:34:56"},
      {Time(23, 59, 58), std::nullopt, "23;59;58"},
      {Time(0, 0, 0), std::nullopt, "00;00;00"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(FormatTimeStamp(c.time, c.country ? &*c.country : nullptr).String(), c.expected);
  }
}

// The stamps of now ask the platform each time; the clock may tick between
// the reads, so the stamp must match the time read just before or after it.
TEST(DateStamp, FollowsTheClockAndTheCountryService) {
  platform::CountryInfo info;
  bool known = platform::GetCountryInfo(info);
  const platform::CountryInfo* country = known ? &info : nullptr;
  // The stamp must be made between these two reads; otherwise neither bound need match it.
  platform::DateTime before = platform::Now();
  std::string stamp = DateStamp().String();
  platform::DateTime after = platform::Now();
  std::string early = FormatDateStamp(before, country).String();
  std::string late = FormatDateStamp(after, country).String();
  EXPECT_TRUE(stamp == early || stamp == late) << stamp << " vs " << early << " / " << late;
}

TEST(TimeStamp, FollowsTheClockAndTheCountryService) {
  platform::CountryInfo info;
  bool known = platform::GetCountryInfo(info);
  const platform::CountryInfo* country = known ? &info : nullptr;
  platform::DateTime before = platform::Now();
  std::string stamp = TimeStamp().String();
  platform::DateTime after = platform::Now();
  std::string early = FormatTimeStamp(before, country).String();
  std::string late = FormatTimeStamp(after, country).String();
  EXPECT_TRUE(stamp == early || stamp == late) << stamp << " vs " << early << " / " << late;
}

}  // namespace
