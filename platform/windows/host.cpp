// Wide text for the Windows calls, and small looks at host paths.
#include <string>

#include "dos/packed_stamps.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform::windows {

std::wstring Wide(std::string_view text) {
  // The conversion call fails on a length of zero, so empty text returns before it.
  if (text.empty()) return {};
  // The first call only measures. The length is passed explicitly, so no terminator is counted or
  // written.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring WidePath(const std::string& hostPath) {
  std::wstring wide = Wide(hostPath);
  // Below MAX_PATH the plain form also takes relative paths and '/'.
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\", 0) == 0) return wide;
  bool absolute = wide.size() >= 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
  if (!absolute) return wide;
  // The prefix turns off Windows' own path parsing, so '/' would no longer count as a separator.
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + wide;
}

DWORD AttributesOf(const std::string& hostPath) {
  // An empty path asks about the current directory. A link yields its own attributes, not its
  // target's, which IsReparsePoint relies on.
  return GetFileAttributesW(WidePath(hostPath.empty() ? "." : hostPath).c_str());
}

std::uint32_t PackedFileTime(const FILETIME& time) {
  SYSTEMTIME universal;
  SYSTEMTIME local;
  // The zone's rule at that time, as localtime gives it on POSIX.
  if (!FileTimeToSystemTime(&time, &universal) || !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
    // A time that cannot be converted becomes the earliest DOS date.
    return dos::PackStamp(1980, 1, 1, 0, 0, 0);
  }
  // SYSTEMTIME holds the full year and counts months from 1, so no offsets are needed.
  DateTime packed;
  packed.year = local.wYear;
  packed.month = local.wMonth;
  packed.day = local.wDay;
  packed.hour = local.wHour;
  packed.minute = local.wMinute;
  packed.second = local.wSecond;
  return PackDateTime(packed);
}

}  // namespace platform::windows
