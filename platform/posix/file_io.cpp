// The host's reads and writes of open files: read and pread through EINTR,
// writes that land as one piece, appends under a shared flock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

// A line that a full disk cut short is taken back from a file opened for
// appending, so that it never ends in half a line (the lines written whole
// before it stay); only while the file still ends with that part, so that
// nothing appended since by another is touched.
// The lock is held alone for it: no other append lands between the look and
// the cut.
void TakeBackPart(int handle, std::size_t part) {
  if (part == 0) return;
  LockAppends(handle, LOCK_EX);
  off_t end = lseek(handle, 0, SEEK_CUR);
  struct stat info;
  if (end < static_cast<off_t>(part) || fstat(handle, &info) != 0 || info.st_size != end) return;
  int result;
  do {
    result = ftruncate(handle, end - static_cast<off_t>(part));
  } while (result != 0 && errno == EINTR);
}

Status WriteAll(int handle, std::string_view bytes, bool appending) {
  const std::string_view whole = bytes;
  std::size_t done = 0;
  while (!bytes.empty()) {
    ssize_t written = write(handle, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    Status error;
    if (written < 0) error = DosErrorOfWrite(errno);
    if (written == 0) error = DosErrorOfWrite(0);
    if (!error.ok()) {
      if (appending) TakeBackPart(handle, done - (whole.substr(0, done).rfind('\n') + 1));
      return error;
    }
    done += static_cast<std::size_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Status::Ok();
}

}  // namespace

Status PosixFile::ReadBlock(void* buffer, std::size_t size, std::size_t& got) {
  ssize_t result;
  do {
    result = read(handle_, buffer, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(result);
  return Status::Ok();
}

Status PosixFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  ssize_t result;
  do {
    result = pread(handle_, buffer, size, static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(result);
  return Status::Ok();
}

Status PosixFile::WriteBytes(std::string_view bytes) {
  lengthAtOpening.reset();
  if (!mode().appending) return WriteAll(handle_, bytes, false);
  // Shared with other appenders; only a cut at the end mark waits for it.
  platform::LockAppends(handle_, LOCK_SH);
  Status error = WriteAll(handle_, bytes, true);
  platform::LockAppends(handle_, LOCK_UN);
  return error;
}

Status PosixFile::Length(std::uint64_t& length) {
  if (lengthAtOpening) {
    length = *std::exchange(lengthAtOpening, std::nullopt);
    return Status::Ok();
  }
  struct stat info;
  if (fstat(handle_, &info) != 0) return DosErrorFromErrno(errno);
  length = static_cast<std::uint64_t>(info.st_size);
  return Status::Ok();
}

Status PosixFile::FlushToDisk() {
  if (fsync(handle_) != 0) return DosErrorFromErrno(errno);
  return Status::Ok();
}

}  // namespace platform
