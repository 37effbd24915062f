// The clock: local time of the process.
#include <time.h>

#include <algorithm>

#include "platform/common/native_host.h"
#include "platform/platform.h"

namespace platform {

DateTime NativeHost::Now() {
  // clock_gettime and localtime_r: faketime and TZ both reach them.
  timespec clock{};
  clock_gettime(CLOCK_REALTIME, &clock);
  time_t seconds = clock.tv_sec;
  tm local{};
  DateTime now;
  if (localtime_r(&seconds, &local) == nullptr) return now;
  now.year = local.tm_year + 1900;
  now.month = local.tm_mon + 1;
  now.day = local.tm_mday;
  now.dayOfWeek = local.tm_wday;
  now.hour = local.tm_hour;
  now.minute = local.tm_min;
  now.second = std::min(local.tm_sec, 59);  // a leap second has no DOS form
  now.hundredths = static_cast<int>(clock.tv_nsec / 10000000);
  return now;
}

}  // namespace platform
