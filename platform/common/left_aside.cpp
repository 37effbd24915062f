// The hidden names of removals in progress, the same for every backend, and
// the removal of those that killed runs left behind.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "dos/paths.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::string_view kAsidePrefix = ".xferwat-";
constexpr std::string_view kAsideSuffix = ".del";
constexpr std::size_t kAsideDigits = 16;

bool IsSmallHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string AsideName(std::uint64_t random) {
  char digits[kAsideDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
  return std::string(kAsidePrefix) + digits + std::string(kAsideSuffix);
}

bool IsAsideName(std::string_view name) {
  if (name.size() != kAsidePrefix.size() + kAsideDigits + kAsideSuffix.size()) return false;
  if (!name.starts_with(kAsidePrefix) || !name.ends_with(kAsideSuffix)) return false;
  for (char c : name.substr(kAsidePrefix.size(), kAsideDigits)) {
    if (!IsSmallHexDigit(c)) return false;
  }
  return true;
}

Status RemoveLeftAsideEntries(std::string_view dosDirectory, std::uint32_t removeBelow) {
  std::string directory(dosDirectory);
  if (!directory.empty() && !dos::IsSeparator(directory.back()) && directory.back() != ':') directory += '\\';
  Status firstError;
  // Judged on the entry's own stamp, the one it had as a semaphore: it goes
  // when it would have gone at its name, so a run that still holds it aside
  // loses nothing it would have kept.
  for (const DirectoryEntry& entry :
       SearchDirectory(directory + std::string(kAsidePrefix) + "*" + std::string(kAsideSuffix), 0x3F & ~kDirectory)) {
    if (!IsAsideName(entry.name) || entry.stamp >= removeBelow) continue;
    Status error = DeleteFile(directory + entry.name);
    if (firstError.ok() && error.error() != kFileNotFound) firstError = error;
  }
  return firstError;
}

}  // namespace platform
