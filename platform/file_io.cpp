// Reading and writing open files: whole records, plain blocks for the
// mailer-log scan, and writes that go out in one piece.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_errors.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

int CheckInput(const File& file) {
  if (file.handle == -1) return kFileNotOpen;
  if (!file.forInput) return kNotOpenForInput;
  return kOk;
}

// A line that a full disk cut short is taken back from a file opened for
// appending, so that it never ends in half a line; only while the file still
// ends with that part, so that nothing appended since by another is touched.
void TakeBackPart(int handle, std::size_t part) {
  int flags = fcntl(handle, F_GETFL);
  if (part == 0 || flags < 0 || (flags & O_APPEND) == 0) return;
  off_t end = lseek(handle, 0, SEEK_CUR);
  struct stat info;
  if (end < static_cast<off_t>(part) || fstat(handle, &info) != 0 || info.st_size != end) return;
  (void)!ftruncate(handle, end - static_cast<off_t>(part));
}

int WriteFailure(int handle, std::size_t part, int error) {
  TakeBackPart(handle, part);
  return error;
}

}  // namespace

int ReadRecord(File& file, void* buffer, std::size_t size) {
  if (int error = CheckInput(file)) return error;
  char* next = static_cast<char*>(buffer);
  std::size_t missing = size;
  while (missing > 0) {
    ssize_t got = read(file.handle, next, missing);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) return kReadPastEnd;
    next += got;
    missing -= static_cast<std::size_t>(got);
  }
  return kOk;
}

int ReadBlock(File& file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = CheckInput(file)) return error;
  ssize_t result;
  do {
    result = read(file.handle, buffer, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(result);
  return kOk;
}

int ReadAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = CheckInput(file)) return error;
  ssize_t result;
  do {
    result = pread(file.handle, buffer, size, static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(result);
  return kOk;
}

int FileLength(File& file, std::uint64_t& length) {
  length = 0;
  if (file.handle == -1) return kFileNotOpen;
  struct stat info;
  if (fstat(file.handle, &info) != 0) return DosErrorFromErrno(errno);
  length = static_cast<std::uint64_t>(info.st_size);
  return kOk;
}

int WriteBytes(File& file, std::string_view bytes) {
  if (file.handle == -1) return kFileNotOpen;
  if (!file.forOutput) return kNotOpenForOutput;
  std::size_t done = 0;
  while (!bytes.empty()) {
    ssize_t written = write(file.handle, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EIO) return WriteFailure(file.handle, done, kWriteFault);
    if (written < 0) return WriteFailure(file.handle, done, DosErrorFromErrno(errno));
    if (written == 0) return WriteFailure(file.handle, done, kDiskWriteFailure);
    done += static_cast<std::size_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return kOk;
}

int FlushToDisk(File& file) {
  if (file.handle == -1) return kFileNotOpen;
  if (file.linkItself) return kOk;
  if (fsync(file.handle) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

}  // namespace platform
