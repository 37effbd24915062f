// Looking at what stands at a path, and what making or removing an entry
// there would meet: entries are opened only to ask for access, never changed.
#include <string>
#include <string_view>

#include "dos/paths.h"
#include "platform/common/backend.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

// CON, NUL, AUX, PRN, COM1 to COM9, LPT1 to LPT9 (with any extension) are
// the names that Windows takes for devices in every directory; CLOCK$, a
// device of DOS, is a plain file's name there.
std::string DeviceName(const std::string& hostPath) {
  std::size_t cut = hostPath.find_last_of("\\/");
  std::string name = hostPath.substr(cut == std::string::npos ? 0 : cut + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && (name.back() == ' ')) name.pop_back();
  for (std::string_view device : {"CON", "NUL", "AUX", "PRN"}) {
    if (dos::EqualIgnoringCase(name, device)) return std::string(device);
  }
  if (name.size() != 4 || name[3] < '1' || name[3] > '9') return "";
  if (dos::EqualIgnoringCase(name.substr(0, 3), "COM") || dos::EqualIgnoringCase(name.substr(0, 3), "LPT")) {
    return name;
  }
  return "";
}

// Whether the device that a device name names is there: a port that the
// machine lacks opens as no file at all (2). Asked of the device names,
// following each alias (PRN to LPT1), never by opening a port.
bool DeviceThere(const std::string& device) {
  if (dos::EqualIgnoringCase(device, "CON") || dos::EqualIgnoringCase(device, "NUL")) return true;
  std::wstring name = windows::WidePath(device);
  constexpr std::wstring_view kAlias = L"\\DosDevices\\";
  for (int step = 0; step < 4; ++step) {
    wchar_t target[1024];
    if (QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof target[0]) == 0) return false;
    std::wstring_view found(target);
    if (!found.starts_with(kAlias)) return true;
    name = std::wstring(found.substr(kAlias.size()));
  }
  return true;
}

// Whether this process may open the entry with that access: a real check,
// which opens with OPEN_EXISTING only and changes nothing.
DWORD MayOpen(const std::string& hostPath, DWORD access) {
  HANDLE handle =
      CreateFileW(windows::WidePath(hostPath).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(handle);
  return ERROR_SUCCESS;
}

constexpr DWORD kChangeEntries = FILE_ADD_FILE | FILE_DELETE_CHILD;

}  // namespace

void NativeHost::Probe(PathProbe& probe) {
  std::string parent = ParentOf(probe.hostPath);
  DWORD parentAttributes = windows::AttributesOf(parent);
  probe.parentExists =
      parentAttributes != INVALID_FILE_ATTRIBUTES && (parentAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  probe.parentWritable = probe.parentExists && MayOpen(parent, kChangeEntries) == ERROR_SUCCESS;
  if (std::string device = DeviceName(probe.hostPath); !device.empty()) {
    probe.exists = DeviceThere(device);
    probe.isDevice = true;
    return;
  }
  DWORD attributes = windows::AttributesOf(probe.hostPath);
  probe.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!probe.exists) return;
  probe.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  probe.isDevice = (attributes & FILE_ATTRIBUTE_DEVICE) != 0;
  probe.isFile = !probe.isDirectory && !probe.isDevice;
  probe.readOnly = !probe.isDirectory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  probe.readable = MayOpen(probe.hostPath, probe.isDirectory ? FILE_LIST_DIRECTORY : GENERIC_READ) == ERROR_SUCCESS;
  probe.writable =
      !probe.readOnly && MayOpen(probe.hostPath, probe.isDirectory ? kChangeEntries : GENERIC_WRITE) == ERROR_SUCCESS;
}

bool NativeHost::EntryStands(const std::string& hostPath) {
  std::string device = DeviceName(hostPath);
  if (!device.empty()) return DeviceThere(device);
  return windows::AttributesOf(hostPath) != INVALID_FILE_ATTRIBUTES;
}

// A device name whose device is missing takes no file either: its create
// fails as its open does.
Status NativeHost::DirectoryRefuses(const std::string& hostPath) {
  if (std::string device = DeviceName(hostPath); !device.empty() && !DeviceThere(device)) {
    return windows::DosErrorFromWindows(ERROR_FILE_NOT_FOUND);
  }
  std::string parent = ParentOf(hostPath);
  DWORD attributes = windows::AttributesOf(parent);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return DosErrorForPath(hostPath, ERROR_FILE_NOT_FOUND);
  }
  DWORD error = MayOpen(parent, kChangeEntries);
  return windows::DosErrorFromWindows(error);
}

// Windows has no directory that takes new entries but refuses to let any go.
Status NativeHost::DirectoryKeepsEntries(const std::string&) { return Status::Ok(); }

// Beyond the directory's own, another program that holds the entry without
// sharing its deletion bars moving it: asked by opening it (a link as
// itself) for deletion, which changes nothing.
Status NativeHost::RemovalRefused(const std::string& hostPath) {
  if (Status refused = DirectoryRefuses(hostPath); !refused.ok()) return refused;
  HANDLE handle =
      CreateFileW(windows::WidePath(hostPath).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? Status::Ok() : windows::DosErrorFromWindows(error);
  }
  CloseHandle(handle);
  return Status::Ok();
}

Status NativeHost::NameTaken() { return HostFailure(kFileExists, windows::SystemMessage(ERROR_FILE_EXISTS)); }

}  // namespace platform
