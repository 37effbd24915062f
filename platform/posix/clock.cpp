// The clock: local time of the process, and the packed DOS time stamp.
#include <time.h>

#include <algorithm>

#include "dos/packed_stamps.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {

DateTime Now() {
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

// A clock outside the DOS years packs every stamp moved into them alike, so
// that a stale semaphore still looks as old as it is.
int StampYearShift() {
  static const int shift = dos::ClockYearShift(Now().year);
  return shift;
}

std::uint32_t PackDateTime(const DateTime& time) {
  return dos::PackStamp(time.year - StampYearShift(), time.month, time.day, time.hour, time.minute, time.second);
}

}  // namespace platform
