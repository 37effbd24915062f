// The date order and time separator of strftime formats.
#include "dos/country.h"

#include <cstddef>
#include <cstring>

namespace dos {
namespace {

enum class Field { kNone, kDay, kMonth, kYear, kTime };

// One strftime conversion: its letter, flags, width and E/O modifier aside.
// position is at the '%'; it is moved past the conversion.
char ConversionAt(std::string_view format, std::size_t& position) {
  std::size_t p = position + 1;
  while (p < format.size() && std::strchr("_-0^#", format[p]) != nullptr) ++p;
  while (p < format.size() && format[p] >= '0' && format[p] <= '9') ++p;
  if (p < format.size() && (format[p] == 'E' || format[p] == 'O')) ++p;
  char letter = p < format.size() ? format[p] : '\0';
  // In "%-d.%m" the flag is passed over, 'd' is returned and position stops at the dot. A format
  // that breaks off after '%' returns '\0' and leaves position beyond the end, so callers must
  // compare it with the size before reading.
  position = p + 1;
  return letter;
}

// A conversion that stands for a whole date counts as its first field: %D starts with the month,
// %F with the year.
Field DateFieldOf(char letter) {
  switch (letter) {
    case 'd':
    case 'e': return Field::kDay;
    case 'm':
    case 'b':
    case 'B':
    case 'h':
    case 'D': return Field::kMonth;
    case 'y':
    case 'Y':
    case 'C':
    case 'G':
    case 'g':
    case 'F': return Field::kYear;
    case 'H':
    case 'I':
    case 'k':
    case 'l': return Field::kTime;
    default: return Field::kNone;
  }
}

}  // namespace

int DateFormatCode(std::string_view dateFormat) {
  for (std::size_t p = 0; p < dateFormat.size();) {
    if (dateFormat[p] != '%') {
      ++p;
      continue;
    }
    switch (DateFieldOf(ConversionAt(dateFormat, p))) {
      case Field::kMonth: return 0;
      case Field::kDay: return 1;
      case Field::kYear: return 2;
      // Weekdays and times do not decide the order: "%a %d.%m.%Y" passes over %a and returns 1 at
      // %d.
      default: break;
    }
  }
  return 0;
}

char TimeSeparator(std::string_view timeFormat) {
  for (std::size_t p = 0; p < timeFormat.size();) {
    if (timeFormat[p] != '%') {
      ++p;
      continue;
    }
    char letter = ConversionAt(timeFormat, p);
    // Tested before DateFieldOf, which knows none of these three and would let them be passed
    // over.
    if (letter == 'T' || letter == 'R' || letter == 'r') return ':';
    if (DateFieldOf(letter) != Field::kTime) continue;
    char next = p < timeFormat.size() ? timeFormat[p] : '\0';
    // "%H.%M" gives '.', while "%H%M" has another conversion right after the hour and falls back
    // to ':'.
    return next >= ' ' && next <= '~' && next != '%' ? next : ':';
  }
  return ':';
}

}  // namespace dos
