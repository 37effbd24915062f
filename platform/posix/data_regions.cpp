// The data regions of a sparse file: what lies between them is a hole that
// reads as zero bytes, so a scan for particular bytes may pass over it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/posix/dos_errors.h"
#include "platform/posix/host_files.h"
#include "platform/platform.h"

namespace platform {

int NextDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
  dataStart = offset;
  dataEnd = std::numeric_limits<std::uint64_t>::max();
  if (HostFile::handle(file) < 0) return HostFile::handle(file) == -1 ? kFileNotOpen : kOk;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
  const auto from = static_cast<off_t>(offset);
  off_t data = lseek(HostFile::handle(file), from, SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    // Only a hole, or nothing, from offset to the end.
    off_t length = lseek(HostFile::handle(file), 0, SEEK_END);
    if (length < 0) return DosErrorFromErrno(errno);
    dataStart = dataEnd = std::max(offset, static_cast<std::uint64_t>(length));
    return kOk;
  }
  // A file system that cannot tell: every byte counts as data.
  if (data < 0) return errno == EINVAL ? kOk : DosErrorFromErrno(errno);
  off_t hole = lseek(HostFile::handle(file), data, SEEK_HOLE);
  if (hole < 0) return errno == EINVAL ? kOk : DosErrorFromErrno(errno);
  dataStart = static_cast<std::uint64_t>(data);
  dataEnd = static_cast<std::uint64_t>(hole);
#endif
  return kOk;
}

}  // namespace platform
