// The local time of the process, from GetLocalTime.
#include <cstdint>

#include "dos/packed_stamps.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

DateTime Now() {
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
