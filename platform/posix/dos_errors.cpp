
/*
 * Turns a failed host call's errno into a DOS error number with the host's own words, through one
 * switch whose answer the write variant then adjusts.
 */
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {

namespace {

int DosNumber(int hostError) {
  switch (hostError) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    // Opening a symbolic link with O_NOFOLLOW fails with ELOOP, and the openers in files.cpp test
    // for this number before they check for a link.
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ENXIO:
    case ENOTEMPTY:
    case ETXTBSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENODEV: return kInvalidDrive;
    case EXDEV: return kNotSameDevice;
    case EBUSY:
    case EAGAIN: return kSharingViolation;
    case EEXIST: return kFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteFailure;
    case EIO: return kReadFault;
    case EPIPE: return kWriteFault;
    default: return kAccessDenied;
  }
}

}  // namespace

Status DosErrorFromErrno(int hostError) { return HostFailure(DosNumber(hostError), std::strerror(hostError)); }

Status DosErrorOfWrite(int hostError) {
  // A write that wrote nothing is told in the program's own words.
  if (hostError == 0) return Status::Error(kDiskWriteFailure);
  Status error = DosErrorFromErrno(hostError);
  // The switch cannot tell a read from a write and gives EIO as kReadFault, so here the number is
  // swapped and the words kept.
  return hostError == EIO ? HostFailure(kWriteFault, error.detail()->reason) : error;
}

}  // namespace platform
