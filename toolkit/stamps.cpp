// Date and time stamps in the order and with the separator of the country.
#include "toolkit/stamps.h"

#include <string>

namespace {

// FTS-0001's month names, the same for every reader.
constexpr const char* kEnglishMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Without country information the day comes first and ";" separates.
constexpr int kFallbackDateCode = 1;
constexpr char kFallbackSeparator = ';';

// Pads but doesn't cut: 7 gives "07", while 126 stays "126", so a caller needing two digits must
// reduce the value first.
std::string TwoDigits(int value) {
  std::string digits = std::to_string(value);
  return value < 10 ? "0" + digits : digits;
}

}  // namespace

Text FormatDateStamp(const platform::DateTime& now, const platform::CountryInfo* country) {
  int code = country != nullptr ? country->dateFormat : kFallbackDateCode;
  std::string weekday(kDayNames[now.dayOfWeek]);
  // Months count from 1 and the table from 0. This is the table with "Mai", which --history reads
  // back, not kEnglishMonthNames.
  std::string month(kMonthNames[now.month - 1]);
  // The day is not padded, so the stamp's length varies.
  std::string day = std::to_string(now.day);
  std::string year = std::to_string(now.year - 1900);
  std::string rest;
  switch (code) {
    case 0: rest = month + " " + day + " " + year; break;
    case 2:
    case 3: rest = year + " " + month + " " + day; break;
    default: rest = day + " " + month + " " + year; break;
  }
  return Text(weekday + " " + rest);
}

Text FormatTimeStamp(const platform::DateTime& now, const platform::CountryInfo* country) {
  char separator = country != nullptr ? country->timeSeparator : kFallbackSeparator;
  // TwoDigits returns a std::string, so each + appends the separator as a character instead of
  // adding numbers.
  return Text(TwoDigits(now.hour) + separator + TwoDigits(now.minute) + separator + TwoDigits(now.second));
}

Text FormatMessageDate(const platform::DateTime& now) {
  // The remainder keeps the year at two digits, 2005 giving "05", where FormatDateStamp would
  // write 105.
  return Text(TwoDigits(now.day) + " " + kEnglishMonthNames[now.month - 1] + " " + TwoDigits(now.year % 100) + "  " +
              TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second));
}

Text MessageDate() { return FormatMessageDate(platform::Now()); }

Text DateStamp() {
  platform::CountryInfo country;
  bool known = platform::GetCountryInfo(country);
  // A failed query passes null, so the unfilled country is not read.
  return FormatDateStamp(platform::Now(), known ? &country : nullptr);
}

Text TimeStamp() {
  platform::CountryInfo country;
  bool known = platform::GetCountryInfo(country);
  // The clock is read separately from DateStamp; for both texts from one instant, pass one
  // DateTime to the two Format functions.
  return FormatTimeStamp(platform::Now(), known ? &country : nullptr);
}
