// The host's words for a failure on Linux, and the line on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool Exists(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0;
}

// A missing entry is told by the first directory on its way that is missing:
// a drive whose directory does not exist names its variable.
std::string MissingReason(std::string_view dosPath, const std::string& hostPath) {
  std::string missing = hostPath;
  while (!missing.empty() && missing != "/" && missing != "." && !Exists(ParentOf(missing))) {
    missing = ParentOf(missing);
  }
  if (missing == hostPath) return "No such file or directory";
  std::string root;
  bool onDrive = dosPath.size() >= 2 && dosPath[1] == ':';
  if (onDrive && SystemHost().HostPath(dosPath.substr(0, 2), root).ok() && !Exists(root)) {
    char letter = static_cast<char>(dosPath[0] & ~0x20);
    return std::string("XFERWAT_DRIVE_") + letter + " names " + root + ", which does not exist";
  }
  return "No such file or directory (" + missing + " is missing)";
}

}  // namespace

std::string NativeHost::ExplainMissing(std::string_view dosPath, const std::string& hostPath,
                                       const std::string& words) {
  return words == std::strerror(ENOENT) ? MissingReason(dosPath, hostPath) : words;
}

void ErrorLine(std::string_view text) {
  std::string line = "xferwat: ";
  line += text;
  line += '\n';
  // Standard error is only told; a failure to tell it changes nothing.
  for (std::string_view rest = line; !rest.empty();) {
    ssize_t written = write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace platform
