// Looking at what stands at a path without opening it, and what making or
// removing an entry there would meet: nothing is changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool May(const std::string& hostPath, int mode) { return faccessat(AT_FDCWD, hostPath.c_str(), mode, AT_EACCESS) == 0; }

}  // namespace

void NativeHost::Probe(PathProbe& probe) {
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
  probe.writable =
      May(probe.hostPath, probe.isDirectory ? W_OK | X_OK : W_OK) && (probe.isDirectory || !probe.readOnly);
}

}  // namespace platform

namespace platform {

bool NativeHost::EntryStands(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0;
}

Status NativeHost::DirectoryRefuses(const std::string& hostPath) {
  std::string parent = ParentOf(hostPath);
  struct stat info;
  if (stat(parent.c_str(), &info) != 0) return DosErrorForPath(hostPath, ENOENT);
  if (!S_ISDIR(info.st_mode)) return HostFailure(kPathNotFound, std::strerror(ENOTDIR));
  if (faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return DosErrorFromErrno(errno);
  return Status::Ok();
}

namespace {

// Whether the file system keeps hostPath append-only or immutable, so that
// no entry of it (or it itself) may be moved or removed, whoever asks.
// Elsewhere than Linux no look tells it.
bool Unchangeable(const std::string& hostPath) {
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
  int handle = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (handle < 0) return false;
  int flags = 0;
  bool unchangeable = ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  close(handle);
  return unchangeable;
#else
  (void)hostPath;
  return false;
#endif
}

}  // namespace

// An append-only or immutable directory takes new entries at most.
Status NativeHost::DirectoryKeepsEntries(const std::string& hostPath) {
  return Unchangeable(ParentOf(hostPath)) ? DosErrorFromErrno(EPERM) : Status::Ok();
}

Status NativeHost::RemovalRefused(const std::string& hostPath) {
  if (Status refused = DirectoryRefuses(hostPath); !refused.ok()) return refused;
  std::string parent = ParentOf(hostPath);
  struct stat directory;
  struct stat entry;
  if (stat(parent.c_str(), &directory) != 0 || lstat(hostPath.c_str(), &entry) != 0) return Status::Ok();
  // In a sticky directory only the entry's owner, the directory's and root may move it.
  uid_t user = geteuid();
  bool sticky = (directory.st_mode & S_ISVTX) != 0 && user != 0 && entry.st_uid != user && directory.st_uid != user;
  if (sticky || Unchangeable(parent) || (S_ISREG(entry.st_mode) && Unchangeable(hostPath))) {
    return DosErrorFromErrno(EPERM);
  }
  return Status::Ok();
}

Status NativeHost::NameTaken() { return HostFailure(kFileExists, std::strerror(EEXIST)); }

}  // namespace platform
