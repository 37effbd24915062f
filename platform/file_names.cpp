// Renaming without ever replacing, and removing entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE of <linux/fs.h>

// renameat2 through the system call, so that an older C library does not
// matter; -1 with ENOSYS where the kernel lacks it.
int RenameExclusive(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// For file systems without renameat2: a new link fails when the name exists.
int LinkThenUnlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  if (unlink(from.c_str()) == 0) return 0;
  int error = errno;
  unlink(to.c_str());
  errno = error;
  return -1;
}

int RenameError(const std::string& from, const std::string& to, int hostError) {
  if (hostError == EEXIST || hostError == ENOTEMPTY) return kAccessDenied;
  if (hostError != ENOENT) return DosErrorFromErrno(hostError);
  int error = DosErrorForPath(from, ENOENT);
  return error == kPathNotFound ? error : DosErrorForPath(to, ENOENT);
}

}  // namespace

int RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (int error = FileHostPath(fromDosPath, from)) return error;
  // The case-insensitive lookup maps the target to any existing entry of
  // that name in another case, so such an entry blocks the rename too.
  if (int error = FileHostPath(toDosPath, to)) return error;
  if (RenameExclusive(from, to) == 0) return kOk;
  if (errno == EINVAL || errno == ENOSYS) {
    if (LinkThenUnlink(from, to) == 0) return kOk;
  }
  return RenameError(from, to, errno);
}

int DeleteFile(std::string_view dosPath) {
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return error;
  if (unlink(hostPath.c_str()) != 0) return DosErrorForPath(hostPath, errno);
  return kOk;
}

}  // namespace platform
