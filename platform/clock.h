// The clock and the country information of the process.
#pragma once

#include <cstdint>

namespace platform {

struct DateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int dayOfWeek = 2;  // 0 Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The local date and time of the process.
DateTime Now();

// The time as a packed DOS stamp (dos::PackStamp): 1980-01-01 00:00:00
// before 1980, 2107-12-31 23:59:58 after 2107.
std::uint32_t PackDateTime(const DateTime& time);

// The country's date order and time separator, from the locale that the
// environment names for dates and times. Returns false when that locale
// cannot be set.
struct CountryInfo {
  int dateFormat = 0;  // 0 month first, 1 day first, 2 year first
  char timeSeparator = ':';
};
bool GetCountryInfo(CountryInfo& info);

}  // namespace platform
