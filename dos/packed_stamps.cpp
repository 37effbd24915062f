/*
 * Packs calendar fields into one sortable 32-bit stamp, clamping years the seven bits cannot hold.
 */
#include "dos/packed_stamps.h"

namespace dos {

std::uint32_t PackStamp(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return (1u * 32 + 1) << 16;
  if (year > 2107) return ((127u * 512 + 12 * 32 + 31) << 16) | (23u * 2048 + 59 * 32 + 29);
  auto date = static_cast<std::uint32_t>((year - 1980) * 512 + month * 32 + day);
  auto clock = static_cast<std::uint32_t>(hour * 2048 + minute * 32 + second / 2);
  return (date << 16) | clock;
}

// A clock in 2110 gives 3, one in 1970 gives -137.
int ClockYearShift(int year) { return year >= 1980 && year <= 2107 ? 0 : year - 2107; }

}  // namespace dos
