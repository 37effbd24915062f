// Looking at what stands at a path without opening it, and what making or
// removing an entry there would meet: nothing is changed.
#include <fcntl.h>
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool May(const std::string& hostPath, int mode) {
  return faccessat(AT_FDCWD, hostPath.c_str(), mode, AT_EACCESS) == 0;
}

std::string ParentOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace

void PosixHost::LookAt(PathProbe& probe) {
  std::string parent = ParentOf(probe.hostPath);
  struct stat info;
  probe.parentExists = stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  probe.parentWritable = probe.parentExists && May(parent, W_OK | X_OK);
  probe.exists = lstat(probe.hostPath.c_str(), &info) == 0;
  if (!probe.exists) return;
  if (stat(probe.hostPath.c_str(), &info) != 0) return;
  probe.isFile = S_ISREG(info.st_mode);
  probe.isDirectory = S_ISDIR(info.st_mode);
  probe.isDevice = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
  probe.readOnly = ModeIsReadOnly(info.st_mode);
  probe.readable = May(probe.hostPath, probe.isDirectory ? R_OK | X_OK : R_OK);
  probe.writable = May(probe.hostPath, probe.isDirectory ? W_OK | X_OK : W_OK) && (probe.isDirectory || !probe.readOnly);
}

}  // namespace platform

namespace platform {

bool PosixHost::EntryStands(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0;
}

Status PosixHost::DirectoryRefuses(const std::string& hostPath) {
  std::string parent = ParentOf(hostPath);
  struct stat info;
  if (stat(parent.c_str(), &info) != 0) return DosErrorForPath(hostPath, ENOENT);
  if (!S_ISDIR(info.st_mode)) return HostFailure(kPathNotFound, std::strerror(ENOTDIR));
  if (faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return DosErrorFromErrno(errno);
  return Status::Ok();
}

// An append-only or immutable directory takes new entries at most: Linux
// refuses to rename or remove any there. Elsewhere no look tells it.
Status PosixHost::DirectoryKeepsEntries(const std::string& hostPath) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS) && !defined(XFERWAT_PORTABLE_POSIX)
  int handle = open(ParentOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return Status::Ok();
  int flags = 0;
  bool known = ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
  close(handle);
  if (known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) return HostFailure(kAccessDenied, std::strerror(EPERM));
#else
  (void)hostPath;
#endif
  return Status::Ok();
}

Status PosixHost::NameTaken() { return HostFailure(kFileExists, std::strerror(EEXIST)); }

}  // namespace platform
