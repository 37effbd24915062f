// Directory search by wild-card pattern and attribute mask with
// FindFirstFileExW, with the DOS attributes and packed stamps from the local
// file time; and the names alone, once per held directory.
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "dos/paths.h"
#include "dos/wildcard.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

std::uint8_t AttributesOf(std::string_view name, DWORD host) {
  std::uint8_t attributes = (host & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kDirectory : kArchive;
  if ((host & FILE_ATTRIBUTE_READONLY) != 0) attributes |= kReadOnly;
  // A dot name is hidden as on the POSIX host, besides the attribute.
  if ((host & FILE_ATTRIBUTE_HIDDEN) != 0 || name.front() == '.') attributes |= kHidden;
  if ((host & FILE_ATTRIBUTE_SYSTEM) != 0) attributes |= kSystem;
  return attributes;
}

// Calls found for every entry of directory but "." and ".."; false when
// the directory could not be read to its end (a missing one included).
template <typename Found>
bool EachEntry(const std::string& directory, Found found) {
  std::string all = directory.empty() ? std::string(".") : directory;
  if (all.back() != '\\' && all.back() != '/' && !(all.size() == 2 && all[1] == ':')) all += '\\';
  all += '*';
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileExW(windows::WidePath(all).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name = windows::Narrow(data.cFileName);
    if (name == "." || name == ".." || name.empty()) continue;
    found(name, data);
  } while (FindNextFileW(search, &data));
  bool whole = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return whole;
}

}  // namespace

bool NativeHost::ListNames(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) {
  names.clear();
  return EachEntry(directory, [&](const std::string& name, const WIN32_FIND_DATAW&) {
    if (dos::MatchesWildcard(name, pattern)) names.push_back(name);
  });
}

std::string TrimmedDirectory(std::string_view directory) {
  while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/') &&
         !(directory.size() == 3 && directory[1] == ':')) {
    directory.remove_suffix(1);
  }
  return std::string(directory);
}

std::string ParentOf(const std::string& hostPath) {
  std::size_t cut = hostPath.find_last_of("\\/");
  if (cut == std::string::npos) return hostPath.size() >= 2 && hostPath[1] == ':' ? hostPath.substr(0, 2) : ".";
  // The root keeps its separator: "C:\" and "\".
  if (cut == 0 || (cut == 2 && hostPath[1] == ':')) return hostPath.substr(0, cut + 1);
  return hostPath.substr(0, cut);
}

void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name) {
  std::size_t cut = hostPath.find_last_of("\\/");
  directory = cut == std::string::npos ? std::string() : ParentOf(hostPath);
  name = cut == std::string::npos ? hostPath : hostPath.substr(cut + 1);
}

// The file system compares without case, and so does the held listing.
bool SameHostName(std::string_view a, std::string_view b) { return dos::EqualIgnoringCase(a, b); }

std::vector<DirectoryEntry> NativeHost::SearchDirectory(const std::string& directory, std::string_view pattern,
                                                        std::uint8_t mask) {
  std::vector<DirectoryEntry> entries;
  EachEntry(directory, [&](const std::string& name, const WIN32_FIND_DATAW& data) {
    if (!dos::MatchesWildcard(name, pattern)) return;
    std::uint8_t attributes = AttributesOf(name, data.dwFileAttributes);
    if (!dos::PassesMask(attributes, mask)) return;
    entries.push_back(DirectoryEntry{name, windows::PackedFileTime(data.ftLastWriteTime), attributes});
  });
  return entries;
}

std::vector<DirectoryEntry> NativeHost::SearchNames(const std::string& directory, const std::vector<std::string>& names,
                                                    std::string_view pattern, std::uint8_t mask) {
  std::vector<DirectoryEntry> entries;
  std::string prefix = directory.empty() ? std::string(".") : directory;
  if (prefix.back() != '\\' && prefix.back() != '/' && !(prefix.size() == 2 && prefix[1] == ':')) prefix += '\\';
  for (const std::string& name : names) {
    if (!dos::MatchesWildcard(name, pattern)) continue;
    WIN32_FIND_DATAW data;
    // An entry removed since the listing is simply not listed.
    HANDLE search = FindFirstFileExW(windows::WidePath(prefix + name).c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) continue;
    FindClose(search);
    std::uint8_t attributes = AttributesOf(name, data.dwFileAttributes);
    if (!dos::PassesMask(attributes, mask)) continue;
    entries.push_back(DirectoryEntry{name, windows::PackedFileTime(data.ftLastWriteTime), attributes});
  }
  return entries;
}

}  // namespace platform
