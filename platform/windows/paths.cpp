// DOS path texts to Windows paths: a drive letter names the real drive
// unless XFERWAT_DRIVE_<LETTER> maps it to a directory; both separators.
// Windows looks names up without regard to case itself.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "dos/paths.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

void AppendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && !(path.size() == 2 && path[1] == ':')) {
    path += '\\';
  }
  path += component;
}

}  // namespace

// Windows looks the last name up without regard to case itself: it is
// taken as given either way.
Status NativeHost::MapPath(const dos::DosPath& path, bool, std::string& hostPath) {
  if (path.onDrive) {
    char letter = dos::UpperCase(path.drive);
    std::string mapped;
    // A drive mapped to a directory, as a node in an emulator mounts it;
    // else the Windows drive of that letter.
    std::string variable = "XFERWAT_DRIVE_";
    variable += letter;
    if (GetEnvironment(variable, mapped) && !mapped.empty()) {
      hostPath = mapped;
    } else {
      hostPath.assign(1, letter);
      hostPath += ":\\";
    }
  } else if (path.fromRoot) {
    hostPath.push_back('\\');
  }
  // On a drive ".." at the root stays there: no path leaves the directory
  // that the drive maps.
  for (std::string_view component : path.components) AppendComponent(hostPath, component);
  return Status::Ok();
}

Status DosErrorForPath(const std::string& hostPath, int hostError) {
  DWORD error = static_cast<DWORD>(hostError);
  if (error == ERROR_FILE_NOT_FOUND) {
    DWORD parent = windows::AttributesOf(ParentOf(hostPath));
    if (parent == INVALID_FILE_ATTRIBUTES || (parent & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_PATH_NOT_FOUND;
  }
  return windows::DosErrorFromWindows(error);
}

Status NativeHost::MissingEntry(const std::string& hostPath) { return DosErrorForPath(hostPath, ERROR_FILE_NOT_FOUND); }

HostKind ThisHostKind() { return HostKind::kWindows; }

Host& SystemHost() {
  static NativeHost host;
  return host;
}

}  // namespace platform
