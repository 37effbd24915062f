// DOS path texts to host paths: drives through the environment, both
// separators, and names looked up without regard to the case of A to Z.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':') return false;
  char c = dosPath[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// The host directory that a drive letter stands for; false when unmapped.
bool DriveRoot(char letter, std::string& root) {
  std::string name = "XFERWAT_DRIVE_";
  name += FoldCase(letter);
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
// False when no entry matches (or the directory cannot be read).
bool FindEntry(const std::string& directory, std::string_view name, std::string& found) {
  std::string exact = directory;
  AppendComponent(exact, name);
  struct stat info;
  if (lstat(exact.c_str(), &info) == 0) {
    found = name;
    return true;
  }
  if (const std::vector<std::string>* held = HeldNames(directory)) {
    bool any = false;
    for (const std::string& entryName : *held) {
      if (!EqualIgnoringCase(entryName, name)) continue;
      if (!any || entryName < found) found = entryName;
      any = true;
    }
    return any;
  }
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (!EqualIgnoringCase(entryName, name)) continue;
    if (!any || entryName < found) found = entryName;
    any = true;
  }
  closedir(dir);
  return any;
}

}  // namespace

DosPathParts SplitDosPath(std::string_view dosPath) {
  std::size_t start = HasDrive(dosPath) ? 2 : 0;
  std::size_t cut = start;
  for (std::size_t i = start; i < dosPath.size(); ++i) {
    if (IsSeparator(dosPath[i])) cut = i + 1;
  }
  return DosPathParts{dosPath.substr(0, cut), dosPath.substr(cut)};
}

int HostPath(std::string_view dosPath, std::string& hostPath) {
  hostPath.clear();
  // A NUL would silently cut the path short at the host's call.
  if (dosPath.find('\0') != std::string_view::npos) {
    NoteReason("the path holds a NUL character");
    return kPathNotFound;
  }
  std::size_t position = 0;
  bool onDrive = HasDrive(dosPath);
  if (onDrive) {
    if (!DriveRoot(dosPath[0], hostPath)) {
      NoteReason(std::string("XFERWAT_DRIVE_") + FoldCase(dosPath[0]) + " is not set");
      return kPathNotFound;
    }
    position = 2;
  } else if (!dosPath.empty() && IsSeparator(dosPath[0])) {
    hostPath = "/";
  }
  // On a drive "." and ".." are taken as DOS takes them, and ".." at the
  // root stays there: no path leaves the directory that the drive maps.
  std::vector<std::size_t> starts;  // where each component begins in hostPath
  std::size_t firstMissing = std::string::npos;  // nothing below it exists
  while (position < dosPath.size()) {
    if (IsSeparator(dosPath[position])) {
      ++position;
      continue;
    }
    std::size_t end = position;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    std::string_view component = dosPath.substr(position, end - position);
    position = end;
    bool dots = component == "." || component == "..";
    if (onDrive && dots) {
      if (component == ".." && !starts.empty()) {
        hostPath.resize(starts.back());
        starts.pop_back();
        if (firstMissing != std::string::npos && firstMissing >= starts.size()) firstMissing = std::string::npos;
      }
      continue;
    }
    std::string spelling(component);
    if (!dots && firstMissing == std::string::npos && !FindEntry(hostPath, component, spelling)) {
      spelling = component;
      firstMissing = starts.size();
    }
    starts.push_back(hostPath.size());
    AppendComponent(hostPath, spelling);
  }
  return kOk;
}

}  // namespace platform
