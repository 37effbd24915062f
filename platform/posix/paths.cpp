// DOS path texts to host paths: drives through the environment, both
// separators, and names looked up without regard to the case of A to Z.
//
// A directory whose names the run keeps (KeepDirectoryNames) is looked up
// in them, and its own path once: the lookup is no guard, as the kernel
// follows the directories on the way at every call anyway; O_NOFOLLOW and
// the checks on the open handle are the guards (files.cpp).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The host directory that a drive letter stands for; false when unmapped.
bool DriveRoot(char letter, std::string& root) {
  std::string name = "XFERWAT_DRIVE_";
  name += dos::UpperCase(letter);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return false;
  root = value;
  return true;
}

void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

// Kept names this few are gone through faster than the host looks a name
// up; a crowded directory is asked for the exact name first.
constexpr std::size_t kFewNames = 256;

// The spelling of name among names, as FindEntry gives it.
bool FindAmong(const std::vector<std::string>& names, std::string_view name, std::string& found) {
  bool any = false;
  for (const std::string& entryName : names) {
    if (entryName == name) {
      found = name;
      return true;
    }
    if (!dos::EqualIgnoringCase(entryName, name) || (any && entryName >= found)) continue;
    found = entryName;
    any = true;
  }
  return any;
}

// The spelling under which directory holds name: the exact name when it
// exists, else the first entry in byte order that equals it ignoring case.
// False when no entry matches; listingError then holds the errno of a
// listing that could not be read (0 when none, or when the directory is
// missing or may not be read, where the name as given is all there is).
// asked tells whether the host was asked, not the kept names alone.
bool FindEntry(const std::string& directory, std::string_view name, std::string& found, int& listingError,
               bool& asked) {
  listingError = 0;
  // Kept names are the run's own view of the directory, read once and kept
  // true to what the program itself makes there.
  const std::vector<std::string>* kept = KeptNames(directory);
  asked = kept == nullptr || kept->size() > kFewNames;
  if (!asked) return FindAmong(*kept, name, found);
  std::string exact = directory;
  AppendComponent(exact, name);
  struct stat info;
  if (lstat(exact.c_str(), &info) == 0) {
    found = name;
    return true;
  }
  bool any = false;
  auto consider = [&](std::string_view entryName) {
    if (!dos::EqualIgnoringCase(entryName, name) || (any && entryName >= found)) return;
    found = entryName;
    any = true;
  };
  if (kept != nullptr) {
    for (const std::string& entryName : *kept) consider(entryName);
    return any;
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) listingError = errno;
    return false;
  }
  for (;;) {
    errno = 0;  // readdir tells its end from its failure only by errno
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") consider(entryName);
  }
  // A listing cut short may have missed the very entry: no answer is given.
  listingError = errno;
  closedir(dir);
  return any && listingError == 0;
}

// A directory found on the way: from root, by the DOS components that led
// there, as given, to hostPath.
struct FoundDirectory {
  std::string root;
  std::vector<std::string> components;
  std::string hostPath;
};
// A run goes through a few directories. A path looked up whole may be a
// file's: the oldest of those goes first, a kept directory last.
constexpr std::size_t kFoundDirectories = 8;
std::vector<FoundDirectory> foundDirectories;

bool Leads(const FoundDirectory& found, const std::string& root, const dos::DosPath& path, std::size_t count) {
  return found.root == root && found.components.size() == count &&
         std::equal(found.components.begin(), found.components.end(), path.components.begin());
}

// The most leading components of path, at most limit, that lead from root
// to a directory found before whose names are still kept; hostPath becomes
// that directory. 0 when none does.
std::size_t KnownWay(const dos::DosPath& path, std::size_t limit, std::string& hostPath) {
  const FoundDirectory* best = nullptr;
  for (const FoundDirectory& found : foundDirectories) {
    std::size_t count = found.components.size();
    if ((best != nullptr && count <= best->components.size()) || count > limit) continue;
    if (Leads(found, hostPath, path, count) && NamesKept(found.hostPath)) best = &found;
  }
  if (best == nullptr) return 0;
  hostPath = best->hostPath;
  return best->components.size();
}

void RememberWay(const std::string& root, const dos::DosPath& path, std::size_t count, const std::string& hostPath) {
  auto same = std::find_if(foundDirectories.begin(), foundDirectories.end(),
                           [&](const FoundDirectory& found) { return Leads(found, root, path, count); });
  if (same != foundDirectories.end()) {
    same->hostPath = hostPath;
    return;
  }
  if (foundDirectories.size() == kFoundDirectories) {
    auto unkept = std::find_if(foundDirectories.begin(), foundDirectories.end(),
                               [](const FoundDirectory& found) { return !NamesKept(found.hostPath); });
    foundDirectories.erase(unkept != foundDirectories.end() ? unkept : foundDirectories.begin());
  }
  foundDirectories.push_back(FoundDirectory{
      root, std::vector<std::string>(path.components.begin(), path.components.begin() + count), hostPath});
}

}  // namespace

// Without lookUpLast the last component stays as given.
Status NativeHost::MapPath(const dos::DosPath& path, bool lookUpLast, std::string& hostPath) {
  if (path.onDrive) {
    if (!DriveRoot(path.drive, hostPath)) {
      return HostFailure(kPathNotFound, std::string("XFERWAT_DRIVE_") + dos::UpperCase(path.drive) + " is not set");
    }
  } else if (path.fromRoot) {
    hostPath = "/";
  }
  // Only a way from a fixed root is the same way at the next call.
  const bool rooted = path.onDrive || path.fromRoot;
  const std::string root = rooted ? hostPath : std::string();
  // Without lookUpLast the last component is not looked up, so no way ends there.
  const std::size_t lookedUp = path.components.size() - (!lookUpLast && !path.components.empty() ? 1 : 0);
  std::size_t first = rooted ? KnownWay(path, lookedUp, hostPath) : 0;
  // Below the first component that is missing nothing is looked up.
  bool missing = false;
  Status unread = Status::Ok();
  for (std::size_t i = first; i < path.components.size(); ++i) {
    std::string_view component = path.components[i];
    std::string spelling(component);
    bool dots = component == "." || component == "..";
    if (!lookUpLast && i + 1 == path.components.size()) missing = true;
    int listingError = 0;
    bool asked = false;
    if (!dots && !missing && !FindEntry(hostPath, component, spelling, listingError, asked)) {
      spelling = component;
      missing = true;
      // A directory that cannot be listed is the host's failure, not a missing name.
      if (listingError != 0) {
        unread = HostFailure(DosErrorFromErrno(listingError).error(),
                             std::string(std::strerror(listingError)) + " (reading the directory " +
                                 (hostPath.empty() ? std::string(".") : hostPath) + ")");
      }
    }
    AppendComponent(hostPath, spelling);
    // What the kept names told is as quickly told again.
    if (rooted && asked && !missing) RememberWay(root, path, i + 1, hostPath);
  }
  return unread;
}

HostKind ThisHostKind() { return HostKind::kPosix; }

Host& SystemHost() {
  static NativeHost host;
  return host;
}

}  // namespace platform
