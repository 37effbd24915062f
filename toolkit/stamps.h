// Date and time texts: in the country's format for the activity log, in
// FTS-0001's own for the date field of a netmail message.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"

// The names the date stamp writes and --history reads back: the weekdays
// from Sunday, and the months, the fifth written "Mai".
inline constexpr std::string_view kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline constexpr std::string_view kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The date as the country orders it, weekday first: "Mon 5 Apr 93". Asks
// the clock and the country service on every call.
Text DateStamp();

// hh:mm:ss with the country's separator. Asks the clock and the country
// service on every call.
Text TimeStamp();

// The same from a given date and country; country is null when the
// country service failed (day first, ";" then). The country's dateFormat
// orders the date: 0 month first, 2 or 3 year first, any other day first;
// its timeSeparator separates the time. The year is written minus 1900 (126
// for 2026). now must hold a valid date: month 1 to 12, day of the week 0 to 6.
Text FormatDateStamp(const platform::DateTime& now, const platform::CountryInfo* country);
Text FormatTimeStamp(const platform::DateTime& now, const platform::CountryInfo* country);

// The date field of a stored message, "05 May 93  09:05:07": day, English
// month and year of two digits each, two blanks, the time with colons; 19
// characters in every country, as FTS-0001 readers parse it. Asks the clock.
Text MessageDate();

// The same from a given date; now must hold a month 1 to 12.
Text FormatMessageDate(const platform::DateTime& now);
