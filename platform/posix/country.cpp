// The country information from the locale's date and time formats.
#include <langinfo.h>

#include "dos/country.h"
#include "platform/common/native_host.h"
#include "platform/platform.h"
#include "platform/posix/system_internal.h"

namespace platform {

namespace {

bool timeLocaleKnown = true;

}  // namespace

namespace detail {

void SetTimeLocaleKnown(bool known) { timeLocaleKnown = known; }

}  // namespace detail

bool NativeHost::GetCountryInfo(CountryInfo& info) {
  if (!timeLocaleKnown) return false;
  info.dateFormat = dos::DateFormatCode(nl_langinfo(D_FMT));
  info.timeSeparator = dos::TimeSeparator(nl_langinfo(T_FMT));
  return true;
}

}  // namespace platform
