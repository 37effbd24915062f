// The date order and time separator read from strftime formats.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dos/country.h"

namespace {

TEST(CountryFormats, DateFormatCodeFollowsTheFirstField) {
  // The code is 0 for month first, 1 for day first and 2 for year first. Weekday names are passed
  // over, and %% is a literal percent sign, so "%%d %m" starts with the month. A format without
  // fields gives 0.
  const std::pair<std::string, int> cases[] = {
      {"%m/%d/%y", 0},  // C
      {"%d.%m.%Y", 1},  {"%Y-%m-%d", 2},      {"%D", 0},          {"%F", 2},
      {"%e/%m/%y", 1},  {"%b %d %Y", 0},      {"%B %e, %Y", 0},   {"%h %d", 0},
      {"%d %B %Y", 1},  {"%y/%m/%d", 2},      {"%A %d %B %Y", 1}, {"%a %Y.%m.%d", 2},
      {"%-d.%-m.%Y", 1}, {"%Od.%Om.%EY", 1},  {"%%d %m", 0},      {"%EY年%m月%d日", 2},
      {"", 0},
  };
  for (const auto& [format, code] : cases) {
    EXPECT_EQ(dos::DateFormatCode(format), code) << format;
  }
}

TEST(CountryFormats, TimeSeparatorFollowsTheHour) {
  // The separator is the single byte right after the hour field, so "%l h %M" gives a space. A
  // colon stands in when nothing separates the fields or a multibyte character follows.
  const std::pair<std::string, char> cases[] = {
      {"%H:%M:%S", ':'},    // C
      {"%T", ':'},          {"%R", ':'},      {"%r", ':'},       {"%H.%M.%S", '.'},
      {"%I:%M:%S %p", ':'}, {"%k.%M", '.'},   {"%l h %M", ' '},  {"%Hh%M", 'h'},
      {"%p %I.%M.%S", '.'}, {"%OH.%OM", '.'}, {"%-H.%M", '.'},   {"%H時%M分%S秒", ':'},
      {"%H%M", ':'},        {"%H", ':'},      {"", ':'},
  };
  for (const auto& [format, separator] : cases) {
    EXPECT_EQ(dos::TimeSeparator(format), separator) << format;
  }
}

}  // namespace
