// Reading and writing open files: whole records, plain blocks for the
// mailer-log scan, and writes that go out in one piece; the checks of how a
// file was opened and the failure record are here, the host's reads and
// writes the backend's (file_io.cpp there).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

int CheckInput(const File& file) {
  if (!file.IsOpen()) return kFileNotOpen;
  if (!HostFile::forInput(file)) return kNotOpenForInput;
  return kOk;
}

int ReadWholeRecord(File& file, void* buffer, std::size_t size) {
  if (int error = CheckInput(file)) return error;
  char* next = static_cast<char*>(buffer);
  std::size_t missing = size;
  while (missing > 0) {
    std::size_t got = 0;
    if (int error = ReadOnce(file, next, missing, got)) return error;
    if (got == 0) return kReadPastEnd;
    next += got;
    missing -= got;
  }
  return kOk;
}

int ReadSomeBytes(File& file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = CheckInput(file)) return error;
  return ReadOnce(file, buffer, size, got);
}

int ReadBytesAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int error = CheckInput(file)) return error;
  return ReadOnceAt(file, offset, buffer, size, got);
}

}  // namespace

Status ReadRecord(File& file, void* buffer, std::size_t size) {
  return FailedOn(ReadWholeRecord(file, buffer, size), "reading", HostFile::handle(file));
}

Status ReadBlock(File& file, void* buffer, std::size_t size, std::size_t& got) {
  return FailedOn(ReadSomeBytes(file, buffer, size, got), "reading", HostFile::handle(file));
}

Status ReadAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  return FailedOn(ReadBytesAt(file, offset, buffer, size, got), "reading", HostFile::handle(file));
}

Status NextDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
  dataStart = offset;
  dataEnd = std::numeric_limits<std::uint64_t>::max();
  if (!file.IsOpen()) return Failed(kFileNotOpen, "reading", "", "");
  return FailedOn(FindDataRegion(file, offset, dataStart, dataEnd), "reading", HostFile::handle(file));
}

Status WriteBytes(File& file, std::string_view bytes) {
  if (HoldingBack()) return FailedOn(HeldWrite(file, bytes), "writing", HostFile::handle(file));
  if (!file.IsOpen()) return Failed(kFileNotOpen, "writing", "", "");
  if (!HostFile::forOutput(file)) return FailedOn(kNotOpenForOutput, "writing", HostFile::handle(file));
  return FailedOn(WriteHost(file, bytes), "writing", HostFile::handle(file));
}

Status FlushToDisk(File& file) {
  if (HoldingBack()) return FailedOn(HeldFlush(file), "writing", HostFile::handle(file));
  if (!file.IsOpen()) return Failed(kFileNotOpen, "writing", "", "");
  if (HostFile::linkItself(file)) return kOk;
  return FailedOn(FlushHost(file), "writing", HostFile::handle(file));
}

}  // namespace platform
