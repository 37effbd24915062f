// The host's opening, creating and closing of files with the DOS rules: only
// regular files; a file without any write bit is read-only, refused even to
// root; no symbolic link at a created name; a link at a name opened for
// appending followed only by Linux's protected_symlinks rule, in every
// directory. A new file no wider than another gets what access.cpp allows.
// The lock of OpenAppend is flock, advisory: appends hold it shared, the cut
// at 0x1A alone.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "dos/access_lists.h"
#include "platform/posix/host.h"
#include "platform/platform.h"

// O_PATH holds a link itself open; elsewhere its identity is what it is held by.
#if defined(O_PATH) && !defined(XFERWAT_PORTABLE_POSIX)
#define XFERWAT_LINK_HANDLES 1
#else
#define XFERWAT_LINK_HANDLES 0
#endif

namespace platform {
namespace {

bool IsDirectory(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsSymbolicLink(const std::string& hostPath) {
  struct stat info;
  return lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The link itself, held by a descriptor that can only name it (or, without
// O_PATH, by its identity seen at opening): its identity is what a later
// removal checks. 2 when something else stands there by now.
Status OpenLinkItself(std::string_view dosPath, const std::string& hostPath, std::unique_ptr<OpenedFile>& file) {
#if XFERWAT_LINK_HANDLES
  int handle = open(hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return DosErrorForPath(hostPath, errno);
  struct stat info;
  if (fstat(handle, &info) != 0 || !S_ISLNK(info.st_mode)) {
    close(handle);
    return Status::Error(kFileNotFound);
  }
#else
  struct stat info;
  if (lstat(hostPath.c_str(), &info) != 0) return DosErrorForPath(hostPath, errno);
  if (!S_ISLNK(info.st_mode)) return Status::Error(kFileNotFound);
  int handle = open(ParentOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return DosErrorForPath(hostPath, errno);
#endif
  auto link = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.linkItself = true}, handle);
#if !XFERWAT_LINK_HANDLES
  // Without O_PATH no descriptor names a link: the file holds what it was.
  link->linkIdentity = EntryIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                     PackedStamp(info.st_mtime)};
#endif
  file = std::move(link);
  return Status::Ok();
}

Status CloseAfterFailure(int handle, Status error) {
  close(handle);
  return error;
}

}  // namespace

void PosixFile::LockAppends(bool exclusive) { platform::LockAppends(handle_, exclusive ? LOCK_EX : LOCK_SH); }

void PosixFile::UnlockAppends() { platform::LockAppends(handle_, LOCK_UN); }

Status PosixFile::CutAt(std::uint64_t length) {
  lengthAtOpening.reset();
  int result;
  do {
    result = ftruncate(handle_, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? Status::Ok() : DosErrorFromErrno(errno);
}
Status DosErrorForPath(const std::string& hostPath, int hostError) {
  if (hostError == ENOENT && !IsDirectory(ParentOf(hostPath))) return HostFailure(kPathNotFound, std::strerror(ENOENT));
  return DosErrorFromErrno(hostError);
}

Status NativeHost::MissingEntry(const std::string& hostPath) { return DosErrorForPath(hostPath, ENOENT); }

void LockAppends(int handle, int operation) {
  // A file system without these locks still takes the writes, unguarded.
  while (flock(handle, operation) != 0 && errno == EINTR) {
  }
}

bool ModeIsReadOnly(unsigned mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

Status OpenRegularFile(const std::string& hostPath, int flags, bool needWriteBit, int& handle, std::uint64_t* size) {
  // Non-blocking first, so that a FIFO or a device can never hang the run.
  handle = open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle < 0) return DosErrorForPath(hostPath, errno);
  struct stat info;
  if (fstat(handle, &info) != 0) return CloseAfterFailure(handle, DosErrorFromErrno(errno));
  if (!S_ISREG(info.st_mode)) {
    return CloseAfterFailure(
        handle, HostFailure(kAccessDenied, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  }
  if (needWriteBit && ModeIsReadOnly(info.st_mode)) {
    return CloseAfterFailure(handle, HostFailure(kAccessDenied, "read-only (nobody has write permission)"));
  }
  // O_NONBLOCK stays: Linux ignores it for regular files.
  if (size != nullptr) *size = static_cast<std::uint64_t>(info.st_size);
  return Status::Ok();
}

Status NativeHost::OpenRecordFile(std::string_view dosPath, const std::string& hostPath,
                                  std::unique_ptr<OpenedFile>& file) {
  int handle;
  if (Status error = OpenRegularFile(hostPath, O_RDWR, true, handle); !error.ok()) return error;
  file = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.forInput = true, .forOutput = true}, handle);
  return Status::Ok();
}

Status NativeHost::OpenReadOnly(std::string_view dosPath, const std::string& hostPath,
                                std::unique_ptr<OpenedFile>& file) {
  int handle;
  if (Status error = OpenRegularFile(hostPath, O_RDONLY, false, handle); !error.ok()) return error;
  file = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.forInput = true}, handle);
  return Status::Ok();
}

Status NativeHost::OpenEntryForRemoval(std::string_view dosPath, const std::string& hostPath,
                                       std::unique_ptr<OpenedFile>& file) {
  int handle;
  Status error = OpenRegularFile(hostPath, O_RDWR | O_NOFOLLOW, true, handle);
  // The link itself is the entry; nothing is read through it.
  if (error.error() == kPathNotFound && IsSymbolicLink(hostPath)) return OpenLinkItself(dosPath, hostPath, file);
  if (!error.ok()) return error;
  file = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.forInput = true, .forOutput = true}, handle);
  return Status::Ok();
}

Status NativeHost::OpenToEmpty(std::string_view dosPath, const std::string& hostPath,
                               std::unique_ptr<OpenedFile>& file) {
  int handle;
  Status error = OpenRegularFile(hostPath, O_WRONLY | O_NOFOLLOW, true, handle);
  if (error.error() == kPathNotFound && IsSymbolicLink(hostPath)) {
    return HostFailure(kAccessDenied, "a symbolic link, never followed");
  }
  if (!error.ok()) return error;
  file = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.forOutput = true}, handle);
  return Status::Ok();
}

Status PosixFile::Empty() {
  lengthAtOpening.reset();
  if (ftruncate(handle_, 0) != 0) return CloseAfterFailure(std::exchange(handle_, -1), DosErrorFromErrno(errno));
  return Status::Ok();
}

namespace {

// A link followed only as MayFollowLink allows. Sets target to where the
// link points, taken from the very link whose owner was judged.
Status FollowOwnedLink(const std::string& linkPath, std::string& target) {
  struct stat link;
  struct stat directory;
  const std::string parent = ParentOf(linkPath);
#if XFERWAT_LINK_HANDLES
  int handle = open(linkPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (handle < 0) return DosErrorForPath(linkPath, errno);
  bool looked = fstat(handle, &link) == 0;
#else
  // Without O_PATH the link is read by its name and then looked at again:
  // another entry set there meanwhile is a replacement, as with O_PATH.
  bool looked = lstat(linkPath.c_str(), &link) == 0;
  if (!looked) return DosErrorForPath(linkPath, errno);
#endif
  Status error;
  if (!looked || stat(parent.c_str(), &directory) != 0) {
    error = DosErrorFromErrno(errno);
  } else if (!S_ISLNK(link.st_mode)) {
    error = Status::Error(kFileExists);  // replaced meanwhile: look again
  } else if (!dos::access_lists::MayFollowLink(link.st_uid, geteuid(), directory.st_uid)) {
    error = HostFailure(kAccessDenied, "a symbolic link that belongs to neither this user nor the directory's owner");
  } else {
    char text[4096];
#if XFERWAT_LINK_HANDLES
    ssize_t length = readlinkat(handle, "", text, sizeof text);
#else
    ssize_t length = readlink(linkPath.c_str(), text, sizeof text);
    struct stat again;
    if (length >= 0 &&
        (lstat(linkPath.c_str(), &again) != 0 || again.st_dev != link.st_dev || again.st_ino != link.st_ino)) {
      return Status::Error(kFileExists);
    }
#endif
    if (length < 0 || static_cast<std::size_t>(length) == sizeof text) {
      error = length < 0 ? DosErrorFromErrno(errno) : Status::Error(kPathNotFound);
    } else {
      target.assign(text, static_cast<std::size_t>(length));
      if (target.empty() || target.front() != '/') target = parent + "/" + target;
    }
  }
#if XFERWAT_LINK_HANDLES
  close(handle);
#endif
  return error;
}

// Opens a regular file for appending, through symbolic links at its name
// only as FollowOwnedLink allows, each hop judged by itself.
Status OpenThroughOwnedLinks(const std::string& hostPath, int& handle, std::uint64_t& size) {
  std::string path = hostPath;
  // As many hops as the kernel itself follows.
  for (int hop = 0; hop <= 40; ++hop) {
    Status error = OpenRegularFile(path, O_RDWR | O_APPEND | O_NOFOLLOW, true, handle, &size);
    if (error.error() != kPathNotFound || !IsSymbolicLink(path)) return error;
    std::string target;
    error = FollowOwnedLink(path, target);
    if (error.error() == kFileExists) continue;
    if (!error.ok()) return error;
    path = target;
  }
  return HostFailure(kPathNotFound, std::strerror(ELOOP));
}

}  // namespace

Status NativeHost::OpenAppendUncut(std::string_view dosPath, const std::string& hostPath,
                                   std::unique_ptr<OpenedFile>& file) {
  // O_APPEND makes every write land at the end as one piece, beside other
  // processes appending to the same file.
  std::uint64_t size = 0;
  int handle;
  if (Status error = OpenThroughOwnedLinks(hostPath, handle, size); !error.ok()) return error;
  auto opened = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.forOutput = true, .appending = true}, handle);
  // The first look for the end mark is the one outside the lock: the length
  // just seen serves it; the look under the lock asks again.
  opened->lengthAtOpening = size;
  file = std::move(opened);
  return Status::Ok();
}

// A file no wider than another opens to its owner alone, from the first
// moment (a directory's default list then grants no one else anything);
// only then does it get what the other file allows (FitToAccess).
Status NativeHost::CreateNewFile(std::string_view dosPath, const std::string& hostPath, const FileAccess& noWiderThan,
                                 std::unique_ptr<OpenedFile>& file) {
  const HostAccess* limit = noWiderThan.host();
  auto mode = static_cast<mode_t>(limit != nullptr ? 0666 & limit->bits : 0666);
  mode_t first = limit != nullptr ? mode & 0600 : mode;
  // O_EXCL never opens an existing entry, nor follows a link at the name.
  int handle = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, first);
  if (handle < 0) return DosErrorForPath(hostPath, errno);
  file = std::make_unique<PosixFile>(dosPath, hostPath, FileMode{.forOutput = true}, handle);
  if (limit != nullptr) FitToAccess(handle, hostPath, *limit);
  return Status::Ok();
}

Status PosixFile::CloseFile() {
  int handle = std::exchange(handle_, -1);
  // On Linux the descriptor is gone even when close reports EINTR.
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return Status::Ok();
}

}  // namespace platform
