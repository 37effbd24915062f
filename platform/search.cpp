// Directory search by wild-card pattern and attribute mask, in one pass over
// the directory, with the DOS attributes and packed time stamps.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Lists the entries of one directory whose names match a wild-card pattern and whose attributes
// pass a mask. SearchDirectory splits the pattern into directory and name, tests each name before
// it spends an fstatat on the entry, then derives attributes and a packed stamp and sorts the
// result. A directory that cannot be resolved or opened gives an empty list, just as no match
// does. PackedStamp holds every stamp between the two limits here, with the date in the high 16
// bits and the time in the low.
constexpr std::uint32_t kEarliestStamp = (1u * 32 + 1) << 16;  // 1980-01-01 00:00:00
constexpr std::uint32_t kLatestStamp =
    ((127u * 512 + 12 * 32 + 31) << 16) | (23u * 2048 + 59 * 32 + 29);  // 2107-12-31 23:59:58

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// * matches any run of characters, none included; ? exactly one.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    // The star is tested before the literal, so a name that itself holds a * cannot use it up as
    // an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // Only the last star is retried, letting it take one more character each time. With A*C and
      // ABCC the star first holds B, the second C is left over, and the retry ends with the star
      // holding BC.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::uint8_t AttributesOf(std::string_view name, const struct stat& info) {
  std::uint8_t attributes = S_ISDIR(info.st_mode) ? kDirectory : kArchive;
  if (ModeIsReadOnly(info.st_mode)) attributes |= kReadOnly;
  if (name.front() == '.') attributes |= kHidden;
  return attributes;
}

// DOS lists an entry when it has no attribute outside the mask; read-only
// and archive never keep an entry out.
bool PassesMask(std::uint8_t attributes, std::uint8_t mask) {
  return (attributes & ~(mask | kReadOnly | kArchive)) == 0;
}

}  // namespace

std::uint32_t PackedStamp(std::int64_t modifiedTime) {
  std::time_t modified = static_cast<std::time_t>(modifiedTime);
  std::tm local{};
  if (localtime_r(&modified, &local) == nullptr) return kEarliestStamp;
  int year = local.tm_year + 1900;
  if (year < 1980) return kEarliestStamp;
  if (year > 2107) return kLatestStamp;
  std::uint32_t date = static_cast<std::uint32_t>((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
  // Seconds are stored halved, so odd ones round down: 13:45:31 gives 13 * 2048 + 45 * 32 + 15 =
  // 28079.
  std::uint32_t time = static_cast<std::uint32_t>(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
  return (date << 16) | time;
}

std::vector<DirectoryEntry> SearchDirectory(std::string_view pattern, std::uint8_t mask) {
  std::vector<DirectoryEntry> entries;
  DosPathParts parts = SplitDosPath(pattern);
  std::string directory;
  if (HostPath(parts.directory, directory)) return entries;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return entries;
  // This descriptor belongs to dir and ends with closedir, so it is not closed by itself.
  int dirHandle = dirfd(dir);
  while (const dirent* found = readdir(dir)) {
    std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesPattern(name, parts.name)) continue;
    struct stat info;
    // An entry removed since readdir saw it is simply not listed.
    if (fstatat(dirHandle, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::uint8_t attributes = AttributesOf(name, info);
    if (!PassesMask(attributes, mask)) continue;
    entries.push_back(DirectoryEntry{std::string(name), PackedStamp(info.st_mtime), attributes});
  }
  closedir(dir);
  // readdir promises no order; sorting by byte value makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
