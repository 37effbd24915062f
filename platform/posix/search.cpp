// Directory search by wild-card pattern and attribute mask, in one pass over
// the directory, with the DOS attributes and packed time stamps; and the
// names alone, once per held directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "dos/packed_stamps.h"
#include "dos/wildcard.h"
#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::uint8_t AttributesOf(std::string_view name, const struct stat& info) {
  std::uint8_t attributes = S_ISDIR(info.st_mode) ? kDirectory : kArchive;
  if (ModeIsReadOnly(info.st_mode)) attributes |= kReadOnly;
  if (name.front() == '.') attributes |= kHidden;
  return attributes;
}

}  // namespace

// Names that pattern matches, in the directory's own order; false when the
// directory could not be read to its end.
bool NativeHost::ListNames(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  for (;;) {
    errno = 0;  // readdir tells its end from its failure only by errno
    const dirent* found = readdir(dir);
    if (found == nullptr) break;
    std::string_view name = found->d_name;
    if (name != "." && name != ".." && dos::MatchesWildcard(name, pattern)) names.emplace_back(name);
  }
  bool whole = errno == 0;
  closedir(dir);
  return whole;
}

std::string TrimmedDirectory(std::string_view directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return std::string(directory);
}

std::string ParentOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name) {
  std::size_t slash = hostPath.find_last_of('/');
  directory = slash == std::string::npos ? "" : hostPath.substr(0, slash == 0 ? 1 : slash);
  name = hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool SameHostName(std::string_view a, std::string_view b) { return a == b; }

std::uint32_t PackedStamp(std::int64_t modifiedTime) {
  std::time_t modified = static_cast<std::time_t>(modifiedTime);
  std::tm local{};
  // A time the host cannot show packs as the earliest stamp.
  if (localtime_r(&modified, &local) == nullptr) return dos::PackStamp(1980, 1, 1, 0, 0, 0);
  DateTime time;
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  return PackDateTime(time);
}

std::vector<DirectoryEntry> NativeHost::SearchDirectory(const std::string& directory, std::string_view pattern,
                                                        std::uint8_t mask) {
  std::vector<DirectoryEntry> entries;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return entries;
  int dirHandle = dirfd(dir);
  while (const dirent* found = readdir(dir)) {
    std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (!dos::MatchesWildcard(name, pattern)) continue;
    // The entry's own kind keeps a directory out without a look at it.
    if (found->d_type == DT_DIR && (mask & kDirectory) == 0) continue;
    struct stat info;
    // An entry removed since readdir saw it is simply not listed.
    if (fstatat(dirHandle, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::uint8_t attributes = AttributesOf(name, info);
    if (!dos::PassesMask(attributes, mask)) continue;
    entries.push_back(DirectoryEntry{std::string(name), PackedStamp(info.st_mtime), attributes});
  }
  closedir(dir);
  return entries;
}

std::vector<DirectoryEntry> NativeHost::SearchNames(const std::string& directory, const std::vector<std::string>& names,
                                                    std::string_view pattern, std::uint8_t mask) {
  std::vector<DirectoryEntry> entries;
  for (const std::string& name : names) {
    if (!dos::MatchesWildcard(name, pattern)) continue;
    struct stat info;
    std::string path = directory.empty() ? name : directory + (directory.back() == '/' ? "" : "/") + name;
    // An entry removed since the listing is simply not listed.
    if (lstat(path.c_str(), &info) != 0) continue;
    std::uint8_t attributes = AttributesOf(name, info);
    if (!dos::PassesMask(attributes, mask)) continue;
    entries.push_back(DirectoryEntry{name, PackedStamp(info.st_mtime), attributes});
  }
  return entries;
}

}  // namespace platform
