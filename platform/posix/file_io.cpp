// Reading and writing open files: whole records, plain blocks for the
// mailer-log scan, and writes that go out in one piece.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/posix/dos_errors.h"
#include "platform/posix/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

int CheckInput(const File& file) {
  if (HostFile::handle(file) == -1) return kFileNotOpen;
  if (!HostFile::forInput(file)) return kNotOpenForInput;
  return kOk;
}

// A line that a full disk cut short is taken back from a file opened for
// appending, so that it never ends in half a line; only while the file still
// ends with that part, so that nothing appended since by another is touched.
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

int WriteAll(int handle, std::string_view bytes, bool appending) {
  std::size_t done = 0;
  while (!bytes.empty()) {
    ssize_t written = write(handle, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    int error = kOk;
    if (written < 0) error = errno == EIO ? kWriteFault : DosErrorFromErrno(errno);
    if (written == 0) error = kDiskWriteFailure;
    if (error) {
      if (appending) TakeBackPart(handle, done);
      return error;
    }
    done += static_cast<std::size_t>(written);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return kOk;
}

int ReadWholeRecord(File& file, void* buffer, std::size_t size) {
  if (int error = CheckInput(file)) return error;
  char* next = static_cast<char*>(buffer);
  std::size_t missing = size;
  while (missing > 0) {
    ssize_t got = read(HostFile::handle(file), next, missing);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) return kReadPastEnd;
    next += got;
    missing -= static_cast<std::size_t>(got);
  }
  return kOk;
}

int ReadSomeBytes(File& file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = CheckInput(file)) return error;
  ssize_t result;
  do {
    result = read(HostFile::handle(file), buffer, size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(result);
  return kOk;
}

int ReadBytesAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = CheckInput(file)) return error;
  ssize_t result;
  do {
    result = pread(HostFile::handle(file), buffer, size, static_cast<off_t>(offset));
  } while (result < 0 && errno == EINTR);
  if (result < 0) return DosErrorFromErrno(errno);
  got = static_cast<std::size_t>(result);
  return kOk;
}

}  // namespace

int ReadRecord(File& file, void* buffer, std::size_t size) {
  return FailedOn(ReadWholeRecord(file, buffer, size), "reading", HostFile::handle(file));
}

int ReadBlock(File& file, void* buffer, std::size_t size, std::size_t& got) {
  return FailedOn(ReadSomeBytes(file, buffer, size, got), "reading", HostFile::handle(file));
}

int ReadAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  return FailedOn(ReadBytesAt(file, offset, buffer, size, got), "reading", HostFile::handle(file));
}

int WriteBytes(File& file, std::string_view bytes) {
  if (HoldingBack()) return HeldWrite(file, bytes);
  if (HostFile::handle(file) == -1) return kFileNotOpen;
  if (!HostFile::forOutput(file)) return kNotOpenForOutput;
  if (!HostFile::appending(file)) return FailedOn(WriteAll(HostFile::handle(file), bytes, false), "writing", HostFile::handle(file));
  // Shared with other appenders; only a cut at the end mark waits for it.
  LockAppends(HostFile::handle(file), LOCK_SH);
  int error = WriteAll(HostFile::handle(file), bytes, true);
  LockAppends(HostFile::handle(file), LOCK_UN);
  return FailedOn(error, "writing", HostFile::handle(file));
}

int FlushToDisk(File& file) {
  if (HoldingBack()) return HeldFlush(file);
  if (HostFile::handle(file) == -1) return kFileNotOpen;
  if (HostFile::linkItself(file)) return kOk;
  if (fsync(HostFile::handle(file)) != 0) return FailedOn(DosErrorFromErrno(errno), "writing", HostFile::handle(file));
  return kOk;
}

}  // namespace platform
