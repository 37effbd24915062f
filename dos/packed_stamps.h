// Packed DOS date and time stamps.
#pragma once

#include <cstdint>

namespace dos {

// (year - 1980) * 512 + month * 32 + day in the upper 16 bits, hour * 2048 +
// minute * 32 + second / 2 in the lower. Before 1980 it is 1980-01-01
// 00:00:00; after 2107, which is the last year of seven bits, 2107-12-31
// 23:59:58, so that later times keep their order there.
std::uint32_t PackStamp(int year, int month, int day, int hour, int minute, int second);

// The years to take from every year packed while the clock stands in year:
// 0 from 1980 to 2107; outside them as many as put the clock in 2107, so
// that the stamps of the last 127 years keep their order and their age
// against the clock, and later ones all pack as 2107-12-31 23:59:58.
int ClockYearShift(int year);

}  // namespace dos
