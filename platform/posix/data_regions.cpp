// The data regions of a sparse file: what lies between them is a hole that
// reads as zero bytes, so a scan for particular bytes may pass over it.
// SEEK_DATA and SEEK_HOLE are not POSIX; without them every byte is data.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {

Status PosixFile::NextDataRegion(std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
#if defined(SEEK_DATA) && defined(SEEK_HOLE) && !defined(XFERWAT_PORTABLE_POSIX)
  const int handle = handle_;
  const auto from = static_cast<off_t>(offset);
  off_t data = lseek(handle, from, SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    // Only a hole, or nothing, from offset to the end.
    off_t length = lseek(handle, 0, SEEK_END);
    if (length < 0) return DosErrorFromErrno(errno);
    dataStart = dataEnd = std::max(offset, static_cast<std::uint64_t>(length));
    return Status::Ok();
  }
  // A file system that cannot tell: every byte counts as data.
  if (data < 0) return errno == EINVAL ? Status::Ok() : DosErrorFromErrno(errno);
  off_t hole = lseek(handle, data, SEEK_HOLE);
  if (hole < 0) return errno == EINVAL ? Status::Ok() : DosErrorFromErrno(errno);
  dataStart = static_cast<std::uint64_t>(data);
  dataEnd = static_cast<std::uint64_t>(hole);
#else
  (void)offset;
  (void)dataStart;
  (void)dataEnd;
#endif
  return Status::Ok();
}

}  // namespace platform
