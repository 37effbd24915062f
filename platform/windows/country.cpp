// The country's date order and time separator, from the user's locale.
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

bool NativeHost::GetCountryInfo(CountryInfo& info) {
  // LOCALE_IDATE counts as the DOS date-format code does: 0 month first,
  // 1 day first, 2 year first.
  wchar_t order[8] = {};
  wchar_t separator[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, order, 8) == 0) return false;
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, separator, 8) == 0) return false;
  info = CountryInfo{};
  info.dateFormat = order[0] >= L'0' && order[0] <= L'2' ? order[0] - L'0' : 0;
  // The console and the files are code page 437: a separator outside
  // printable ASCII becomes ':'.
  wchar_t c = separator[0];
  info.timeSeparator = static_cast<char>(c >= L' ' && c <= L'~' && c != L'%' ? c : L':');
  return true;
}

}  // namespace platform
