// The host's renaming without replacing (MoveFileExW without
// MOVEFILE_REPLACE_EXISTING), its removal of entries, and the identities
// (volume serial and file index) that tell one entry from another.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

EntryIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return EntryIdentity{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                       windows::PackedFileTime(info.ftLastWriteTime)};
}

}  // namespace

// An entry of the target name in any case of its letters stays; the file
// system compares without case.
Status NativeHost::RenameNoReplace(std::string_view, const std::string& from, std::string_view, const std::string& to) {
  if (MoveFileExW(windows::WidePath(from).c_str(), windows::WidePath(to).c_str(), 0)) return Status::Ok();
  DWORD hostError = GetLastError();
  if (hostError == ERROR_ALREADY_EXISTS || hostError == ERROR_FILE_EXISTS) {
    return HostFailure(kFileExists, "File exists");
  }
  if (hostError == ERROR_FILE_NOT_FOUND || hostError == ERROR_PATH_NOT_FOUND) {
    Status error = DosErrorForPath(from, ERROR_FILE_NOT_FOUND);
    return error.error() == kPathNotFound ? error : DosErrorForPath(to, ERROR_FILE_NOT_FOUND);
  }
  return windows::DosErrorFromWindows(hostError);
}

// MoveFileExW moves the old name in one step.
Status NativeHost::MoveToFreshName(const std::string& from, const std::string& to) {
  return RenameNoReplace("", from, "", to);
}

Status NativeHost::DeleteFile(std::string_view, const std::string& hostPath) {
  if (Status error = windows::RefusedByAttributes(windows::AttributesOf(hostPath), false); !error.ok()) return error;
  if (!DeleteFileW(windows::WidePath(hostPath).c_str())) {
    return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
  }
  return Status::Ok();
}

Status WindowsFile::OpenedIdentity(EntryIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_, &info)) {
    return windows::DosErrorFromWindows(GetLastError());
  }
  identity = IdentityOf(info);
  return Status::Ok();
}

bool NativeHost::IdentityAt(const std::string& hostPath, EntryIdentity& identity) {
  HANDLE look = CreateFileW(windows::WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (look == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(look, &info) != 0;
  CloseHandle(look);
  if (known) identity = IdentityOf(info);
  return known;
}

// The process number and the performance counter, mixed anew for each attempt.
std::uint64_t NativeHost::RandomNumber(unsigned attempt) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^
         static_cast<unsigned long long>(counter.QuadPart) ^ (attempt * 0x9E3779B97F4A7C15ull);
}

}  // namespace platform
