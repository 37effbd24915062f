// What the Windows backend's files share: wide text and paths, the file
// open on a HANDLE, and the DOS error numbers of Windows error codes. Only
// this folder includes it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The names of platform.h, not the ANSI-or-wide macros of windows.h.
#undef CreateFile
#undef DeleteFile

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/native_host.h"
#include "platform/platform.h"

namespace platform::windows {

// Host paths, variables and arguments are held as UTF-8 and given to the
// wide calls of Windows.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// A host path for the wide file calls: with the \\?\ prefix once it is too
// long for the plain form.
std::wstring WidePath(const std::string& hostPath);

// The failure of a Windows call (GetLastError): its DOS number with the
// system's words for it as the reason; writing picks the numbers of a
// failed write (a full disk is 101).
Status DosErrorFromWindows(DWORD error, bool writing = false);

// The Windows message text of an error code, without its line end.
std::string SystemMessage(DWORD error);

// The attributes of a host path; INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD AttributesOf(const std::string& hostPath);

// The packed DOS stamp of a file time, in local time.
std::uint32_t PackedFileTime(const FILETIME& time);

}  // namespace platform::windows

namespace platform::windows {

// Byte-range locks on Windows are mandatory, so the lock that orders appends
// and the cut at the end mark sits on one byte far past any data.
bool LockAppends(HANDLE handle, bool exclusive);
void UnlockAppends(HANDLE handle);

// What the attributes of an existing entry refuse before it is opened: a
// directory, and a read-only file when it is to be written (DOS refuses it
// even to the administrator).
Status RefusedByAttributes(DWORD attributes, bool needWritable);

}  // namespace platform::windows

namespace platform {

// A file open on a HANDLE. Its calls are defined beside the host's
// (files.cpp, file_io.cpp, data_regions.cpp, file_names.cpp).
class WindowsFile final : public OpenedFile {
 public:
  WindowsFile(std::string_view dosPath, const std::string& hostPath, FileMode mode, HANDLE handle)
      : OpenedFile(dosPath, hostPath, mode), handle_(handle) {}

  Status ReadBlock(void* buffer, std::size_t size, std::size_t& got) override;
  Status ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override;
  Status NextDataRegion(std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) override;
  Status WriteBytes(std::string_view bytes) override;
  Status FlushToDisk() override;
  Status Length(std::uint64_t& length) override;
  Status OpenedIdentity(EntryIdentity& identity) override;
  Status AccessOf(FileAccess& access) override;
  Status Empty() override;
  void LockAppends(bool exclusive) override;
  void UnlockAppends() override;
  Status CutAt(std::uint64_t length) override;
  Status CloseFile() override;

 private:
  HANDLE handle_;
  // The handle of its own on which the cut holds the lock, from LockAppends
  // to UnlockAppends: the handle opened for appending can cut nothing.
  HANDLE cut_ = INVALID_HANDLE_VALUE;
};

// The DOS error for a failed call on hostPath (a Windows error code): a
// missing entry counts as "path not found" (3) when the directory that
// should hold it is missing.
Status DosErrorForPath(const std::string& hostPath, int hostError);

}  // namespace platform
