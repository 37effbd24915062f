// The country's date order and time separator, read from the locale's
// strftime formats (D_FMT and T_FMT).
#pragma once

#include <string_view>

namespace dos {

// The date-format code of a strftime date format: 0 when the month comes
// first, 1 the day, 2 the year; 0 when it names none.
int DateFormatCode(std::string_view dateFormat);

// The time separator of a strftime time format: the character after the
// hour; ':' for %T, %R and %r, and whenever that character is missing or not
// printable ASCII (the console and the files are code page 437).
char TimeSeparator(std::string_view timeFormat);

}  // namespace dos
