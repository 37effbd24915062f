// DOS path texts to host paths: drives through the environment, both
// separators, and names looked up without regard to the case of A to Z.
#include <dirent.h>
#include <sys/stat.h>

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

// The spelling under which directory holds name: the exact name when it
// exists, else the first entry in byte order that equals it ignoring case.
// False when no entry matches; listingError then holds the errno of a
// listing that could not be read (0 when none, or when the directory is
// missing or may not be read, where the name as given is all there is).
bool FindEntry(const std::string& directory, std::string_view name, std::string& found, int& listingError) {
  listingError = 0;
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
  if (const std::vector<std::string>* held = KeptNames(directory)) {
    for (const std::string& entryName : *held) consider(entryName);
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
  // Below the first component that is missing nothing is looked up.
  bool missing = false;
  Status unread = Status::Ok();
  for (std::size_t i = 0; i < path.components.size(); ++i) {
    std::string_view component = path.components[i];
    std::string spelling(component);
    bool dots = component == "." || component == "..";
    if (!lookUpLast && i + 1 == path.components.size()) missing = true;
    int listingError = 0;
    if (!dots && !missing && !FindEntry(hostPath, component, spelling, listingError)) {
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
  }
  return unread;
}

HostKind ThisHostKind() { return HostKind::kPosix; }

Host& SystemHost() {
  static NativeHost host;
  return host;
}

}  // namespace platform
