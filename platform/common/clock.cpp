// The clock and the country as the program asks for them, from the host in
// use; and the packing of a time into a DOS stamp, the same on every host.
#include <cstdint>

#include "dos/packed_stamps.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The years taken from every year that the process packs into a stamp: 0
// while the clock is within the DOS years. A clock outside them packs every
// stamp moved into them alike, so that a stale semaphore still looks as old
// as it is.
int StampYearShift() {
  static const int shift = dos::ClockYearShift(Now().year);
  return shift;
}

}  // namespace

DateTime Now() { return TheHost().Now(); }

bool GetCountryInfo(CountryInfo& info) { return TheHost().GetCountryInfo(info); }

std::uint32_t PackDateTime(const DateTime& time) {
  return dos::PackStamp(time.year - StampYearShift(), time.month, time.day, time.hour, time.minute, time.second);
}

}  // namespace platform
