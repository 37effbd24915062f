// Reading and writing open files: whole records, plain blocks for the
// mailer-log scan, and writes that go out in one piece; the checks of how a
// file was opened and the failure's value are here, the host's reads and
// writes the backend's (file_io.cpp there).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

Status CheckInput(const File& file) {
  if (!file.IsOpen()) return Status::Error(kFileNotOpen);
  if (!file.object()->mode().forInput) return Status::Error(kNotOpenForInput);
  return Status::Ok();
}

// The failure of a call on file, with the names it was opened by; a closed
// file has none.
Status FailedOn(const Status& failure, std::string_view operation, const File& file) {
  if (!file.IsOpen()) return Failed(failure, operation, "", "");
  return FailedOn(failure, operation, *file.object());
}

Status ReadWholeRecord(File& file, void* buffer, std::size_t size) {
  if (Status checked = CheckInput(file); !checked.ok()) return checked;
  char* next = static_cast<char*>(buffer);
  std::size_t missing = size;
  while (missing > 0) {
    std::size_t got = 0;
    if (Status read = file.object()->ReadBlock(next, missing, got); !read.ok()) return read;
    if (got == 0) return Status::Error(kReadPastEnd);
    next += got;
    missing -= got;
  }
  return Status::Ok();
}

Status ReadSomeBytes(File& file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (Status checked = CheckInput(file); !checked.ok()) return checked;
  return file.object()->ReadBlock(buffer, size, got);
}

Status ReadBytesAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (Status checked = CheckInput(file); !checked.ok()) return checked;
  return file.object()->ReadAt(offset, buffer, size, got);
}

}  // namespace

Status ReadRecord(File& file, void* buffer, std::size_t size) {
  return FailedOn(ReadWholeRecord(file, buffer, size), "reading", file);
}

Status ReadBlock(File& file, void* buffer, std::size_t size, std::size_t& got) {
  return FailedOn(ReadSomeBytes(file, buffer, size, got), "reading", file);
}

Status ReadAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  return FailedOn(ReadBytesAt(file, offset, buffer, size, got), "reading", file);
}

Status NextDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
  dataStart = offset;
  dataEnd = std::numeric_limits<std::uint64_t>::max();
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "reading", "", "");
  return FailedOn(file.object()->NextDataRegion(offset, dataStart, dataEnd), "reading", file);
}

Status WriteBytes(File& file, std::string_view bytes) {
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "writing", "", "");
  if (!file.object()->mode().forOutput) return FailedOn(Status::Error(kNotOpenForOutput), "writing", file);
  return FailedOn(file.object()->WriteBytes(bytes), "writing", file);
}

Status FlushToDisk(File& file) {
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "writing", "", "");
  if (file.object()->mode().linkItself) return Status::Ok();
  return FailedOn(file.object()->FlushToDisk(), "writing", file);
}

}  // namespace platform
