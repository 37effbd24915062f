// The host's renaming without replacing (renameat2 where the build finds
// it, else a hard link, else a claim of the name), its removal of entries,
// and the identities (device and inode) that tell one entry from another.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
#include <sys/random.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>
#include <cstdint>
#include <random>
#include <string>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

// renameat2 through the system call, so that an older C library does not
// matter; -1 with ENOSYS where the kernel or the build lacks it.
int RenameExclusive(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2) && !defined(XFERWAT_PORTABLE_POSIX)
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE of <linux/fs.h>
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace));
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

// For file systems without renameat2: a new link fails when the name exists.
// -1 when no link was made, -2 when the link was made and taken back. A
// link that can be taken back no more (an append-only directory) stands:
// the file has its new name, and keeps the old one beside it.
int LinkThenUnlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  if (unlink(from.c_str()) == 0) return 0;
  int error = errno;
  if (unlink(to.c_str()) != 0) return 0;
  errno = error;
  return -2;
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// For file systems with neither: the name is claimed by an exclusive create,
// and the plain rename replaces only that claim, looked at once more right
// before, so another program's entry is never replaced. Meanwhile the name
// holds an empty file; the requests to end the process wait until it holds
// the file renamed or nothing, so that no run leaves an empty claim.
int RenameOntoClaim(const std::string& from, const std::string& to) {
  EndingRequestsDeferred deferred;
  int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (claim < 0) return -1;
  // Held open until the rename is done, the claim keeps its identity: no
  // entry set in its place can be taken for it.
  struct stat claimed;
  bool known = fstat(claim, &claimed) == 0;
  struct stat standing;
  bool ours = known && lstat(to.c_str(), &standing) == 0 && SameEntry(standing, claimed);
  int error = EEXIST;
  if (ours) error = rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (error != 0 && ours && lstat(to.c_str(), &standing) == 0 && SameEntry(standing, claimed)) unlink(to.c_str());
  close(claim);
  errno = error;
  return error == 0 ? 0 : -1;
}

// A link refused as such, not for the names: the file system has none.
bool NoLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

Status RenameError(const std::string& from, const std::string& to, int hostError) {
  if (hostError == EEXIST || hostError == ENOTEMPTY) return HostFailure(kFileExists, std::strerror(EEXIST));
  if (hostError != ENOENT) return DosErrorFromErrno(hostError);
  Status error = DosErrorForPath(from, ENOENT);
  return error.error() == kPathNotFound ? error : DosErrorForPath(to, ENOENT);
}

// Renames without replacing, by link and unlink where renameat2 is missing,
// onto a claim of the name where links are missing too.
int MoveExclusive(const std::string& from, const std::string& to) {
  if (RenameExclusive(from, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  int linked = LinkThenUnlink(from, to);
  if (linked == 0) return 0;
  // A link was made: the file system has links, and the failure is the unlink's.
  if (linked == -2 || !NoLinks(errno)) return -1;
  return RenameOntoClaim(from, to);
}

EntryIdentity IdentityOf(const struct stat& info) {
  return EntryIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                       PackedStamp(info.st_mtime)};
}

}  // namespace

Status NativeHost::RenameNoReplace(std::string_view, const std::string& from, std::string_view, const std::string& to) {
  if (MoveExclusive(from, to) == 0) return Status::Ok();
  return RenameError(from, to, errno);
}

// Without renameat2 a link and an unlink would leave a moment in which the
// old name may be set anew by another, and the unlink would take that new
// entry: a fresh hidden name is claimed instead, and the rename onto the
// claim moves the old name in one step.
Status NativeHost::MoveToFreshName(const std::string& from, const std::string& to) {
  if (RenameExclusive(from, to) == 0) return Status::Ok();
  int hostError = errno;
  if (hostError == EINVAL || hostError == ENOSYS) {
    if (RenameOntoClaim(from, to) == 0) return Status::Ok();
    hostError = errno;
  }
  return RenameError(from, to, hostError);
}

Status NativeHost::DeleteFile(std::string_view, const std::string& hostPath) {
  if (unlink(hostPath.c_str()) != 0) return DosErrorForPath(hostPath, errno);
  return Status::Ok();
}

Status PosixFile::OpenedIdentity(EntryIdentity& identity) {
  if (linkIdentity) {
    identity = *linkIdentity;
    return Status::Ok();
  }
  struct stat info;
  if (fstat(handle_, &info) != 0) return DosErrorFromErrno(errno);
  identity = IdentityOf(info);
  return Status::Ok();
}

bool NativeHost::IdentityAt(const std::string& hostPath, EntryIdentity& identity) {
  struct stat info;
  if (lstat(hostPath.c_str(), &info) != 0) return false;
  identity = IdentityOf(info);
  return true;
}

// Random, not the process number alone: getrandom where the build finds it,
// else the standard library's source of random numbers.
std::uint64_t NativeHost::RandomNumber(unsigned) {
  std::uint64_t random = 0;
#if defined(__linux__) && !defined(XFERWAT_PORTABLE_POSIX)
  if (getrandom(&random, sizeof random, 0) == static_cast<ssize_t>(sizeof random)) return random;
#endif
  try {
    std::random_device device;
    random = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    random = (static_cast<std::uint64_t>(getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&random);
  }
  return random;
}

}  // namespace platform
