// The local time of the process, from GetLocalTime.
#include <cstdint>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

DateTime NativeHost::Now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  DateTime now;
  now.year = local.wYear;
  now.month = local.wMonth;
  now.day = local.wDay;
  now.dayOfWeek = local.wDayOfWeek;
  now.hour = local.wHour;
  now.minute = local.wMinute;
  now.second = local.wSecond;
  now.hundredths = local.wMilliseconds / 10;
  return now;
}

}  // namespace platform
