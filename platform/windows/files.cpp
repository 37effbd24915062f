// The host's opening, creating and closing of files through the Win32 API
// with the DOS rules: only disk files, the read-only attribute honoured (DOS
// refuses a read-only file even to the administrator), an exclusive create
// that never opens an existing entry. A new file takes its access from its
// directory. The lock of OpenAppend sits on one byte far past any data, since
// LockFileEx locks are mandatory; appends hold it alone, as the cut does.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

// Others may read, write, rename and remove what we hold open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

void SetOpen(File& file, HANDLE handle, bool forInput, bool forOutput) {
  HostFile::handle(file) = handle == INVALID_HANDLE_VALUE ? -1 : windows::FromHandle(handle);
  HostFile::forInput(file) = forInput;
  HostFile::forOutput(file) = forOutput;
  HostFile::linkItself(file) = false;
  HostFile::appending(file) = false;
}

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

// The handle of its own on which a file's cut holds the lock, from
// LockAppends to UnlockAppends: the handle opened for appending can cut
// nothing. Main thread only.
std::unordered_map<std::intptr_t, HANDLE> cutHandles;

bool IsReparsePoint(const std::string& hostPath) {
  DWORD attributes = windows::AttributesOf(hostPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// CREATE_NEW never opens an existing entry. A new file takes its access from
// its directory's inheritable entries; noWiderThan carries nothing.
Status NativeHost::CreateNewFile(std::string_view, const std::string& hostPath, File& file, const FileAccess&) {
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
  SetOpen(file, handle, false, true);
  return Status::Ok();
}

Status NativeHost::OpenToEmpty(const std::string& hostPath, File& file) {
  if (IsReparsePoint(hostPath)) return HostFailure(kAccessDenied, "a symbolic link, never followed");
  if (Status error = windows::RefusedByAttributes(windows::AttributesOf(hostPath), true); !error.ok()) return error;
  HANDLE handle = CreateFileW(windows::WidePath(hostPath).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
  if (Status error = RefuseNonDisk(handle); !error.ok()) return CloseAfterFailure(handle, error);
  SetOpen(file, handle, false, true);
  return Status::Ok();
}

// Windows keeps no handle of the temporary file once it is closed.
Status NativeHost::EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) {
  return Host::EmptyTemporaryFile(dosPath, hostPath);
}

Status NativeHost::Empty(File& file) {
  HANDLE handle = windows::ToHandle(HostFile::handle(file));
  if (SetEndOfFile(handle)) return Status::Ok();
  Status error = windows::DosErrorFromWindows(GetLastError(), true);
  CloseHandle(handle);
  SetOpen(file, INVALID_HANDLE_VALUE, false, false);
  return error;
}

// The cut at the end mark goes through a handle of its own: the append-only
// handle can neither be cut nor moved.
void NativeHost::LockAppends(File& file, bool exclusive) {
  HANDLE own;
  if (!OpenExisting(HostFile::hostPath(file), GENERIC_READ | GENERIC_WRITE, true, own).ok()) return;
  windows::LockAppends(own, exclusive);
  cutHandles[HostFile::handle(file)] = own;
}

void NativeHost::UnlockAppends(File& file) {
  auto at = cutHandles.find(HostFile::handle(file));
  if (at == cutHandles.end()) return;
  windows::UnlockAppends(at->second);
  CloseHandle(at->second);
  cutHandles.erase(at);
}

Status NativeHost::CutAt(File& file, std::uint64_t length) {
  auto at = cutHandles.find(HostFile::handle(file));
  HANDLE handle;
  if (at != cutHandles.end()) {
    handle = at->second;
  } else if (Status error = OpenExisting(HostFile::hostPath(file), GENERIC_READ | GENERIC_WRITE, true, handle);
             !error.ok()) {
    return error;
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(length);
  Status error;
  if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    error = windows::DosErrorFromWindows(GetLastError(), true);
  }
  if (at == cutHandles.end()) CloseHandle(handle);
  return error;
}

Status NativeHost::OpenAppendUncut(const std::string& hostPath, File& file) {
  // With FILE_APPEND_DATA and no FILE_WRITE_DATA every write lands at the
  // end as one piece, beside other processes appending to the same file.
  HANDLE handle;
  if (Status error =
          OpenExisting(hostPath, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, true, handle);
      !error.ok()) {
    return error;
  }
  SetOpen(file, handle, false, true);
  HostFile::appending(file) = true;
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

Status NativeHost::OpenReadOnly(const std::string& hostPath, File& file) {
  HANDLE handle;
  if (Status error = OpenExisting(hostPath, GENERIC_READ, false, handle); !error.ok()) return error;
  SetOpen(file, handle, true, false);
  return Status::Ok();
}

Status NativeHost::OpenRecordFile(const std::string& hostPath, File& file) {
  HANDLE handle;
  if (Status error = OpenExisting(hostPath, GENERIC_READ | GENERIC_WRITE, true, handle); !error.ok()) return error;
  SetOpen(file, handle, true, true);
  return Status::Ok();
}

Status NativeHost::OpenEntryForRemoval(const std::string& hostPath, File& file) {
  HANDLE handle;
  // A symbolic link is the entry itself; nothing is read through it.
  if (IsReparsePoint(hostPath)) {
    handle = CreateFileW(windows::WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
    SetOpen(file, handle, false, false);
    HostFile::linkItself(file) = true;
    return Status::Ok();
  }
  return OpenRecordFile(hostPath, file);
}

// A new file takes its access from its directory's inheritable entries; a
// file's list of who may do what is not carried over.
Status NativeHost::AccessOf(File&, FileAccess&) { return Status::Ok(); }

Status NativeHost::CloseFile(File& file) {
  std::intptr_t handle = HostFile::handle(file);
  SetOpen(file, INVALID_HANDLE_VALUE, false, false);
  if (!CloseHandle(windows::ToHandle(handle))) return windows::DosErrorFromWindows(GetLastError());
  return Status::Ok();
}

}  // namespace platform
