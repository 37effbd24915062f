// Directory search by wild-card pattern and attribute mask, in one pass over
// the directory, with the DOS attributes and packed time stamps; and the
// names alone, once per held directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "dos/stamps.h"
#include "dos/wildcard.h"
#include "platform/posix/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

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

// Names that pattern matches, in the directory's own order; false when the
// directory could not be read to its end.
bool ReadNames(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) {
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

// A directory's path without a trailing separator, so that every spelling compares alike.
std::string_view Trimmed(std::string_view directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
  return directory;
}

struct HeldListing {
  bool held = false;
  bool read = false;
  std::string directory;
  std::vector<std::string> names;
};
HeldListing heldListing;

}  // namespace

const std::vector<std::string>* HeldNames(const std::string& hostDirectory) {
  if (!heldListing.held || Trimmed(hostDirectory) != heldListing.directory) return nullptr;
  // A listing that failed is not held: the next step reads again.
  if (!heldListing.read) heldListing.read = ReadNames(hostDirectory, "*", heldListing.names);
  return &heldListing.names;
}

void NoteEntry(const std::string& hostPath, bool present) {
  if (!heldListing.read) return;
  std::size_t slash = hostPath.find_last_of('/');
  std::string_view directory = slash == std::string::npos ? "" : std::string_view(hostPath).substr(0, slash == 0 ? 1 : slash);
  if (Trimmed(directory) != heldListing.directory) return;
  std::string name = hostPath.substr(slash + 1);
  std::vector<std::string>& names = heldListing.names;
  auto at = std::find(names.begin(), names.end(), name);
  if (present && at == names.end()) names.push_back(name);
  if (!present && at != names.end()) names.erase(at);
}

void HoldDirectoryNames(std::string_view dosDirectory) {
  heldListing = HeldListing{};
  std::string directory;
  if (HostPath(dosDirectory, directory)) return;
  heldListing.held = true;
  heldListing.directory = Trimmed(directory);
}

void ReleaseDirectoryNames() { heldListing = HeldListing{}; }

std::vector<std::string> ListNames(std::string_view pattern) {
  std::vector<std::string> names;
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (HostPath(parts.directory, directory)) return names;
  if (const std::vector<std::string>* held = HeldNames(directory)) {
    for (const std::string& name : *held) {
      if (dos::MatchesWildcard(name, parts.name)) names.push_back(name);
    }
    return names;
  }
  ReadNames(directory, parts.name, names);
  return names;
}

std::uint32_t PackedStamp(std::int64_t modifiedTime) {
  std::time_t modified = static_cast<std::time_t>(modifiedTime);
  std::tm local{};
  // A time the host cannot show packs as the earliest stamp.
  if (localtime_r(&modified, &local) == nullptr) return dos::PackStamp(1980, 1, 1, 0, 0, 0);
  return dos::PackStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec);
}

std::vector<DirectoryEntry> SearchDirectory(std::string_view pattern, std::uint8_t mask) {
  std::vector<DirectoryEntry> entries;
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (HostPath(parts.directory, directory)) return entries;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return entries;
  int dirHandle = dirfd(dir);
  while (const dirent* found = readdir(dir)) {
    std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (!dos::MatchesWildcard(name, parts.name)) continue;
    // The entry's own kind keeps a directory out without a look at it.
    if (found->d_type == DT_DIR && (mask & kDirectory) == 0) continue;
    struct stat info;
    // An entry removed since readdir saw it is simply not listed.
    if (fstatat(dirHandle, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::uint8_t attributes = AttributesOf(name, info);
    if (!PassesMask(attributes, mask)) continue;
    entries.push_back(DirectoryEntry{std::string(name), PackedStamp(info.st_mtime), attributes});
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
