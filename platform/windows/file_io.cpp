// The host's reads and writes of open files: ReadFile at the position or at
// an offset, writes that land as one piece, appends under the lock far past
// any data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

constexpr DWORD kLargestCall = 1u << 30;

DWORD CallSize(std::size_t size) { return size < kLargestCall ? static_cast<DWORD>(size) : kLargestCall; }

// Reads once; a pipe's or a file's end both count as the end.
Status ReadHandle(HANDLE handle, void* buffer, std::size_t size, std::size_t& got, OVERLAPPED* at) {
  DWORD read = 0;
  got = 0;
  if (!ReadFile(handle, buffer, CallSize(size), &read, at)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return Status::Ok();
    return windows::DosErrorFromWindows(error);
  }
  got = read;
  return Status::Ok();
}

// A line that a full disk cut short is taken back from a file opened for
// appending, so that it never ends in half a line (the lines written whole
// before it stay); only while the file still ends with that part, looked at
// and cut under the lock held alone.
void TakeBackPart(const std::string& hostPath, std::string_view part) {
  if (part.empty() || hostPath.empty()) return;
  HANDLE cut = CreateFileW(windows::WidePath(hostPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (cut == INVALID_HANDLE_VALUE) return;
  windows::LockAppends(cut, true);
  LARGE_INTEGER length;
  if (GetFileSizeEx(cut, &length) && static_cast<std::uint64_t>(length.QuadPart) >= part.size()) {
    std::uint64_t start = static_cast<std::uint64_t>(length.QuadPart) - part.size();
    std::string tail(part.size(), '\0');
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(start);
    at.OffsetHigh = static_cast<DWORD>(start >> 32);
    DWORD got = 0;
    if (ReadFile(cut, tail.data(), static_cast<DWORD>(tail.size()), &got, &at) && got == tail.size() && tail == part) {
      LARGE_INTEGER to;
      to.QuadPart = static_cast<LONGLONG>(start);
      if (SetFilePointerEx(cut, to, nullptr, FILE_BEGIN)) SetEndOfFile(cut);
    }
  }
  windows::UnlockAppends(cut);
  CloseHandle(cut);
}

Status WriteAll(HANDLE handle, std::string_view bytes, std::size_t& done) {
  done = 0;
  while (!bytes.empty()) {
    DWORD written = 0;
    Status error;
    if (!WriteFile(handle, bytes.data(), CallSize(bytes.size()), &written, nullptr)) {
      error = windows::DosErrorFromWindows(GetLastError(), true);
    } else if (written == 0) {
      error = Status::Error(kDiskWriteFailure);
    }
    if (!error.ok()) return error;
    done += written;
    bytes.remove_prefix(written);
  }
  return Status::Ok();
}

}  // namespace

Status WindowsFile::ReadBlock(void* buffer, std::size_t size, std::size_t& got) {
  return ReadHandle(handle_, buffer, size, got, nullptr);
}

Status WindowsFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  HANDLE handle = handle_;
  // A read at an offset moves the file pointer on Windows: it is put back.
  LARGE_INTEGER zero{};
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return windows::DosErrorFromWindows(GetLastError());
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  Status error = ReadHandle(handle, buffer, size, got, &at);
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return error;
}

Status WindowsFile::WriteBytes(std::string_view bytes) {
  std::size_t done = 0;
  if (!mode().appending) return WriteAll(handle_, bytes, done);
  // Held alone: Wine finds the end of an append-only handle and writes
  // there in two steps, so two appenders at once could write at one end.
  bool locked = windows::LockAppends(handle_, true);
  Status error = WriteAll(handle_, bytes, done);
  if (locked) windows::UnlockAppends(handle_);
  if (!error.ok()) {
    std::string_view written = bytes.substr(0, done);
    TakeBackPart(hostPath(), written.substr(written.rfind('\n') + 1));
  }
  return error;
}

Status WindowsFile::Length(std::uint64_t& length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return windows::DosErrorFromWindows(GetLastError());
  length = static_cast<std::uint64_t>(size.QuadPart);
  return Status::Ok();
}

Status WindowsFile::FlushToDisk() {
  if (!FlushFileBuffers(handle_)) {
    return windows::DosErrorFromWindows(GetLastError(), true);
  }
  return Status::Ok();
}

}  // namespace platform
