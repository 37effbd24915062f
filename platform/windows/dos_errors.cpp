// Windows error codes to DOS error numbers, in one place.
#include <string>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform::windows {

// Turns a Windows error code into a Status that carries a DOS error number and the system's own
// words. DosErrorFromWindows is the way in: DosNumber picks the number, SystemMessage fetches the
// text, and HostFailure joins them. Several Windows codes share one DOS number, so the words keep
// what the number loses.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) message = Narrow(std::wstring_view(text, length));
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and the caller must release
  // it with LocalFree.
  if (text != nullptr) LocalFree(text);
  // System messages usually end in a full stop and a line break; without them the words fit inside
  // a longer line.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // Codes without a system text still get words, such as "Windows error 12345" for 12345.
  if (message.empty()) message = "Windows error " + std::to_string(error);
  return message;
}

namespace {

int DosNumber(DWORD error, bool writing) {
  switch (error) {
    case ERROR_SUCCESS: return kOk;
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_DELETE_PENDING: return kAccessDenied;
    // Another process holds the file without sharing it: DOS with file
    // sharing loaded answers such an open with 32.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kSharingViolation;
    case ERROR_INVALID_HANDLE: return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kInvalidDrive;
    case ERROR_NOT_SAME_DEVICE: return kNotSameDevice;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kFileExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case ERROR_NOT_ENOUGH_QUOTA: return kDiskWriteFailure;
    // A reader that went away: the write fails as a broken pipe does.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return kWriteFault;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    // The device codes do not tell the direction, so the caller's flag decides: 29 when writing,
    // 30 when reading.
    case ERROR_IO_DEVICE: return writing ? kWriteFault : kReadFault;
    case ERROR_WRITE_FAULT: return kWriteFault;
    case ERROR_READ_FAULT: return kReadFault;
    // A code not listed above counts as access denied, 5; its message still tells what happened.
    default: return kAccessDenied;
  }
}

}  // namespace

Status DosErrorFromWindows(DWORD error, bool writing) {
  // Success leaves here, before a message is looked up or a failure built.
  if (error == ERROR_SUCCESS) return Status::Ok();
  return HostFailure(DosNumber(error, writing), SystemMessage(error));
}

}  // namespace platform::windows
