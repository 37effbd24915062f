// What the Windows backend's files share: wide text, handles kept in the
// int of File, and the DOS error numbers of Windows error codes.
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

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::windows {

// Host paths, variables and arguments are held as UTF-8 and given to the
// wide calls of Windows.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// A host path for the wide file calls: with the \\?\ prefix once it is too
// long for the plain form.
std::wstring WidePath(const std::string& hostPath);

// Windows handles fit in 32 bits (sign-extended), so File keeps them in its
// int; -1 stays the mark of a closed file.
inline HANDLE ToHandle(int handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
inline int FromHandle(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

// The DOS error for a failed Windows call (GetLastError), noting the
// system's words for it as the reason; writing picks the numbers of a
// failed write (a full disk is 101).
int DosErrorFromWindows(DWORD error, bool writing = false);

// The Windows message text of an error code, without its line end.
std::string SystemMessage(DWORD error);

// The attributes of a host path; INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD AttributesOf(const std::string& hostPath);

// The directory part of a host path ("." for a bare name).
std::string ParentOf(const std::string& hostPath);

// The packed DOS stamp of a file time, in local time.
std::uint32_t PackedFileTime(const FILETIME& time);

// Whether standard output is a real console (GetConsoleMode succeeds).
bool OutputIsConsole();

}  // namespace platform::windows

namespace platform::windows {

// Byte-range locks on Windows are mandatory, so the lock that orders appends
// and the cut at the end mark sits on one byte far past any data.
bool LockAppends(HANDLE handle, bool exclusive);
void UnlockAppends(HANDLE handle);

// The host path of a file opened for appending, for taking back a half line.
const std::string* AppendingPath(int handle);

}  // namespace platform::windows
