// The host's opening, creating and closing of files through the Win32 API
// with the DOS rules: only disk files, the read-only attribute honoured (DOS
// refuses a read-only file even to the administrator), an exclusive create
// that never opens an existing entry. A new file takes its access from its
// directory. The lock of OpenAppend sits on one byte far past any data, since
// LockFileEx locks are mandatory; appends hold it alone, as the cut does.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

// Others may read, write, rename and remove what we hold open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

Status CloseAfterFailure(HANDLE handle, Status error) {
  CloseHandle(handle);
  return error;
}

// Only files on a disk: a device name (CON, NUL, COM1) or a pipe is refused.
Status RefuseNonDisk(HANDLE handle) {
  if (GetFileType(handle) == FILE_TYPE_DISK) return Status::Ok();
  return HostFailure(kAccessDenied, "not a regular file");
}

Status OpenExisting(const std::string& hostPath, DWORD access, bool needWritable, HANDLE& handle,
                    std::uint64_t* size = nullptr, DWORD flags = 0) {
  handle = INVALID_HANDLE_VALUE;
  if (Status error = windows::RefusedByAttributes(windows::AttributesOf(hostPath), needWritable); !error.ok())
    return error;
  handle = CreateFileW(windows::WidePath(hostPath).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
  if (Status error = RefuseNonDisk(handle); !error.ok()) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return error;
  }
  if (size != nullptr) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle, &length)) {
      Status error = windows::DosErrorFromWindows(GetLastError());
      CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
      return error;
    }
    *size = static_cast<std::uint64_t>(length.QuadPart);
  }
  return Status::Ok();
}

bool IsReparsePoint(const std::string& hostPath) {
  DWORD attributes = windows::AttributesOf(hostPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// CREATE_NEW never opens an existing entry. A new file takes its access from
// its directory's inheritable entries; noWiderThan carries nothing.
Status NativeHost::CreateNewFile(std::string_view dosPath, const std::string& hostPath, const FileAccess&,
                                 std::unique_ptr<OpenedFile>& file) {
  HANDLE handle = CreateFileW(windows::WidePath(hostPath).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A directory or a read-only entry of that name is still an entry.
    if (error == ERROR_ACCESS_DENIED && windows::AttributesOf(hostPath) != INVALID_FILE_ATTRIBUTES) {
      error = ERROR_FILE_EXISTS;
    }
    return DosErrorForPath(hostPath, static_cast<int>(error));
  }
  file = std::make_unique<WindowsFile>(dosPath, hostPath, FileMode{.forOutput = true}, handle);
  return Status::Ok();
}

Status NativeHost::OpenToEmpty(std::string_view dosPath, const std::string& hostPath,
                               std::unique_ptr<OpenedFile>& file) {
  if (IsReparsePoint(hostPath)) return HostFailure(kAccessDenied, "a symbolic link, never followed");
  if (Status error = windows::RefusedByAttributes(windows::AttributesOf(hostPath), true); !error.ok()) return error;
  HANDLE handle = CreateFileW(windows::WidePath(hostPath).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
  if (Status error = RefuseNonDisk(handle); !error.ok()) return CloseAfterFailure(handle, error);
  file = std::make_unique<WindowsFile>(dosPath, hostPath, FileMode{.forOutput = true}, handle);
  return Status::Ok();
}

// Windows keeps no handle of the temporary file once it is closed.
Status NativeHost::EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) {
  return Host::EmptyTemporaryFile(dosPath, hostPath);
}

Status WindowsFile::Empty() {
  if (SetEndOfFile(handle_)) return Status::Ok();
  Status error = windows::DosErrorFromWindows(GetLastError(), true);
  CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  return error;
}

// The cut at the end mark goes through a handle of its own: the append-only
// handle can neither be cut nor moved.
void WindowsFile::LockAppends(bool exclusive) {
  HANDLE own;
  if (!OpenExisting(hostPath(), GENERIC_READ | GENERIC_WRITE, true, own).ok()) return;
  windows::LockAppends(own, exclusive);
  cut_ = own;
}

void WindowsFile::UnlockAppends() {
  if (cut_ == INVALID_HANDLE_VALUE) return;
  windows::UnlockAppends(cut_);
  CloseHandle(std::exchange(cut_, INVALID_HANDLE_VALUE));
}

Status WindowsFile::CutAt(std::uint64_t length) {
  bool own = cut_ == INVALID_HANDLE_VALUE;
  HANDLE handle = cut_;
  if (own) {
    if (Status error = OpenExisting(hostPath(), GENERIC_READ | GENERIC_WRITE, true, handle); !error.ok()) return error;
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(length);
  Status error;
  if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    error = windows::DosErrorFromWindows(GetLastError(), true);
  }
  if (own) CloseHandle(handle);
  return error;
}

Status NativeHost::OpenAppendUncut(std::string_view dosPath, const std::string& hostPath,
                                   std::unique_ptr<OpenedFile>& file) {
  // With FILE_APPEND_DATA and no FILE_WRITE_DATA every write lands at the
  // end as one piece, beside other processes appending to the same file.
  HANDLE handle;
  if (Status error =
          OpenExisting(hostPath, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, true, handle);
      !error.ok()) {
    return error;
  }
  file = std::make_unique<WindowsFile>(dosPath, hostPath, FileMode{.forOutput = true, .appending = true}, handle);
  return Status::Ok();
}

namespace windows {

Status RefusedByAttributes(DWORD attributes, bool needWritable) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return Status::Ok();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return HostFailure(kAccessDenied, "Is a directory");
  }
  if (needWritable && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return HostFailure(kAccessDenied, "read-only (the read-only attribute is set)");
  }
  return Status::Ok();
}

bool LockAppends(HANDLE handle, bool exclusive) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  // A file system without such locks still takes the writes, unguarded.
  return LockFileEx(handle, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &at) != 0;
}

void UnlockAppends(HANDLE handle) {
  OVERLAPPED at{};
  at.Offset = kLockOffsetLow;
  at.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(handle, 0, 1, 0, &at);
}

}  // namespace windows

Status NativeHost::OpenReadOnly(std::string_view dosPath, const std::string& hostPath,
                                std::unique_ptr<OpenedFile>& file) {
  HANDLE handle;
  if (Status error = OpenExisting(hostPath, GENERIC_READ, false, handle); !error.ok()) return error;
  file = std::make_unique<WindowsFile>(dosPath, hostPath, FileMode{.forInput = true}, handle);
  return Status::Ok();
}

Status NativeHost::OpenRecordFile(std::string_view dosPath, const std::string& hostPath,
                                  std::unique_ptr<OpenedFile>& file) {
  HANDLE handle;
  if (Status error = OpenExisting(hostPath, GENERIC_READ | GENERIC_WRITE, true, handle); !error.ok()) return error;
  file = std::make_unique<WindowsFile>(dosPath, hostPath, FileMode{.forInput = true, .forOutput = true}, handle);
  return Status::Ok();
}

Status NativeHost::OpenEntryForRemoval(std::string_view dosPath, const std::string& hostPath,
                                       std::unique_ptr<OpenedFile>& file) {
  // A symbolic link is the entry itself; nothing is read through it.
  if (IsReparsePoint(hostPath)) {
    HANDLE handle = CreateFileW(windows::WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
    file = std::make_unique<WindowsFile>(dosPath, hostPath, FileMode{.linkItself = true}, handle);
    return Status::Ok();
  }
  return OpenRecordFile(dosPath, hostPath, file);
}

// A new file takes its access from its directory's inheritable entries; a
// file's list of who may do what is not carried over.
Status WindowsFile::AccessOf(FileAccess&) { return Status::Ok(); }

Status WindowsFile::CloseFile() {
  if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) return windows::DosErrorFromWindows(GetLastError());
  return Status::Ok();
}

}  // namespace platform
