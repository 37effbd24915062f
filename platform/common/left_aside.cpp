// The hidden names of removals in progress, the same for every backend.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::string_view kAsidePrefix = ".xferwat-";
constexpr std::string_view kAsideSuffix = ".del";
constexpr std::size_t kAsideDigits = 16;

}  // namespace

std::string AsideName(std::uint64_t random) {
  char digits[kAsideDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
  return std::string(kAsidePrefix) + digits + std::string(kAsideSuffix);
}

}  // namespace platform
