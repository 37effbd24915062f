// Opening, creating, renaming and removing files through the Win32 API with
// the DOS rules: only disk files, the read-only attribute honoured, an
// exclusive create that never opens an existing entry, a rename that never
// replaces one.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

constexpr char kEndOfText = 0x1A;
constexpr DWORD kEndMarkWindow = 128;
// Others may read, write, rename and remove what we hold open, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

std::unordered_map<int, std::string> appendingPaths;

void SetOpen(File& file, HANDLE handle, bool forInput, bool forOutput) {
  HostFile::handle(file) = handle == INVALID_HANDLE_VALUE ? -1 : windows::FromHandle(handle);
  HostFile::forInput(file) = forInput;
  HostFile::forOutput(file) = forOutput;
  HostFile::linkItself(file) = false;
  HostFile::appending(file) = false;
}

int CloseAfterFailure(HANDLE handle, int error) {
  CloseHandle(handle);
  return error;
}

// What the attributes of an existing entry refuse before it is opened: a
// directory, and a read-only file when it is to be written (DOS refuses it
// even to the administrator).
int RefusedByAttributes(DWORD attributes, bool needWritable) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return kOk;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    NoteReason("Is a directory");
    return kAccessDenied;
  }
  if (needWritable && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    NoteReason("read-only (the read-only attribute is set)");
    return kAccessDenied;
  }
  return kOk;
}

// Only files on a disk: a device name (CON, NUL, COM1) or a pipe is refused.
int RefuseNonDisk(HANDLE handle) {
  if (GetFileType(handle) == FILE_TYPE_DISK) return kOk;
  NoteReason("not a regular file");
  return kAccessDenied;
}

int OpenExisting(const std::string& hostPath, DWORD access, bool needWritable, HANDLE& handle,
                 std::uint64_t* size = nullptr, DWORD flags = 0) {
  handle = INVALID_HANDLE_VALUE;
  if (int error = RefusedByAttributes(windows::AttributesOf(hostPath), needWritable)) return error;
  handle = CreateFileW(windows::WidePath(hostPath).c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
  if (int error = RefuseNonDisk(handle)) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return error;
  }
  if (size != nullptr) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(handle, &length)) {
      int error = windows::DosErrorFromWindows(GetLastError());
      CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
      return error;
    }
    *size = static_cast<std::uint64_t>(length.QuadPart);
  }
  return kOk;
}

int ReadTail(HANDLE handle, std::uint64_t size, std::int64_t& mark) {
  mark = -1;
  DWORD window = size < kEndMarkWindow ? static_cast<DWORD>(size) : kEndMarkWindow;
  std::uint64_t start = size - window;
  char tail[kEndMarkWindow];
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(start);
  at.OffsetHigh = static_cast<DWORD>(start >> 32);
  DWORD got = 0;
  if (window > 0 && !ReadFile(handle, tail, window, &got, &at) && GetLastError() != ERROR_HANDLE_EOF) {
    return windows::DosErrorFromWindows(GetLastError());
  }
  for (DWORD i = 0; i < got; ++i) {
    if (tail[i] != kEndOfText) continue;
    mark = static_cast<std::int64_t>(start + i);
    break;
  }
  return kOk;
}

// Cuts the file at the first 0x1A among its last 128 bytes, so that appended
// text follows the old text directly. The cut holds the lock alone and looks
// at the tail again under it: a block that another run appended after its
// own cut is never cut away.
int CutAtEndMark(std::string_view dosPath, const std::string& hostPath) {
  HANDLE handle;
  std::uint64_t size = 0;
  if (int error = OpenExisting(hostPath, GENERIC_READ | GENERIC_WRITE, true, handle, &size)) return error;
  std::int64_t mark;
  if (int error = ReadTail(handle, size, mark)) return CloseAfterFailure(handle, error);
  if (mark < 0) return CloseAfterFailure(handle, kOk);
  if (HoldingBack()) return CloseAfterFailure(handle, HeldCut(dosPath, static_cast<std::uint64_t>(mark)));
  windows::LockAppends(handle, true);
  LARGE_INTEGER length;
  int error = GetFileSizeEx(handle, &length) ? ReadTail(handle, static_cast<std::uint64_t>(length.QuadPart), mark)
                                             : windows::DosErrorFromWindows(GetLastError());
  if (error == kOk && mark >= 0) {
    LARGE_INTEGER to;
    to.QuadPart = mark;
    if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
      error = windows::DosErrorFromWindows(GetLastError(), true);
    }
  }
  windows::UnlockAppends(handle);
  return CloseAfterFailure(handle, error);
}

bool IsReparsePoint(const std::string& hostPath) {
  DWORD attributes = windows::AttributesOf(hostPath);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// CREATE_NEW never opens an existing entry.
int CreateExclusive(std::string_view dosPath, const std::string& hostPath, File& file) {
  if (HoldingBack()) return HeldCreate(dosPath, hostPath, file);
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
  NoteEntry(hostPath, true);
  SetOpen(file, handle, false, true);
  return kOk;
}

int CreateOrEmpty(std::string_view dosPath, std::string& hostPath, File& file) {
  if (int error = FileHostPath(dosPath, hostPath)) return error;
  if (std::optional<int> held = HeldReopen(dosPath, hostPath, file, false)) return *held;
  if (HoldingBack() && !EntryStands(hostPath)) return CreateExclusive(dosPath, hostPath, file);
  if (IsReparsePoint(hostPath)) {
    NoteReason("a symbolic link, never followed");
    return kAccessDenied;
  }
  if (int error = RefusedByAttributes(windows::AttributesOf(hostPath), true)) return error;
  HANDLE handle = CreateFileW(windows::WidePath(hostPath).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              HoldingBack() ? OPEN_EXISTING : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (int error = RefuseNonDisk(handle)) return CloseAfterFailure(handle, error);
  if (HoldingBack()) HeldEmpty(dosPath);
  else if (!SetEndOfFile(handle)) return CloseAfterFailure(handle, windows::DosErrorFromWindows(GetLastError(), true));
  if (!existed) NoteEntry(hostPath, true);
  SetOpen(file, handle, false, true);
  return kOk;
}

int OpenForAppending(std::string_view dosPath, std::string& hostPath, File& file) {
  if (int error = FileHostPath(dosPath, hostPath)) return error;
  if (std::optional<int> held = HeldReopen(dosPath, hostPath, file, true)) return *held;
  // With FILE_APPEND_DATA and no FILE_WRITE_DATA every write lands at the
  // end as one piece, beside other processes appending to the same file.
  HANDLE handle;
  if (int error = OpenExisting(hostPath, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               true, handle)) {
    return error;
  }
  if (int error = CutAtEndMark(dosPath, hostPath)) return CloseAfterFailure(handle, error);
  SetOpen(file, handle, false, true);
  HostFile::appending(file) = true;
  appendingPaths[HostFile::handle(file)] = hostPath;
  return kOk;
}

// The volume and index that name a file whatever path leads to it.
bool Identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) { return GetFileInformationByHandle(handle, &info) != 0; }

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A hidden name beside hostPath that no other run picks.
std::string AsideNameBeside(const std::string& hostPath, unsigned attempt) {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  unsigned long long random = (static_cast<unsigned long long>(GetCurrentProcessId()) << 40) ^
                              static_cast<unsigned long long>(counter.QuadPart) ^ (attempt * 0x9E3779B97F4A7C15ull);
  std::size_t cut = hostPath.find_last_of("\\/");
  return (cut == std::string::npos ? std::string() : hostPath.substr(0, cut + 1)) + AsideName(random);
}

bool MoveExclusive(const std::string& from, const std::string& to) {
  return MoveFileExW(windows::WidePath(from).c_str(), windows::WidePath(to).c_str(), 0) != 0;
}

}  // namespace

namespace windows {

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

const std::string* AppendingPath(std::intptr_t handle) {
  auto found = appendingPaths.find(handle);
  return found == appendingPaths.end() ? nullptr : &found->second;
}

}  // namespace windows

int OpenForReading(const std::string& hostPath, File& file) {
  HANDLE handle;
  if (int error = OpenExisting(hostPath, GENERIC_READ, false, handle)) return error;
  SetOpen(file, handle, true, false);
  return kOk;
}

int OpenRecordFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  HANDLE handle;
  if (int error = OpenExisting(hostPath, GENERIC_READ | GENERIC_WRITE, true, handle)) {
    return Failed(error, "opening", dosPath, hostPath);
  }
  SetOpen(file, handle, true, true);
  NameHandle(HostFile::handle(file), dosPath, hostPath);
  return kOk;
}

int OpenEntryForRemoval(std::string_view dosPath, File& file) {
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return error;
  HANDLE handle;
  // A symbolic link is the entry itself; nothing is read through it.
  if (IsReparsePoint(hostPath)) {
    handle = CreateFileW(windows::WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return DosErrorForPath(hostPath, static_cast<int>(GetLastError()));
    SetOpen(file, handle, false, false);
    HostFile::linkItself(file) = true;
    return kOk;
  }
  if (int error = OpenExisting(hostPath, GENERIC_READ | GENERIC_WRITE, true, handle)) return error;
  SetOpen(file, handle, true, true);
  NameHandle(HostFile::handle(file), dosPath, hostPath);
  return kOk;
}

int CreateFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = CreateOrEmpty(dosPath, hostPath, file);
  if (error == kOk) NameHandle(HostFile::handle(file), dosPath, hostPath);
  return Failed(error, "creating", dosPath, hostPath);
}

int CreateNewFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = FileHostPath(dosPath, hostPath);
  if (error == kOk) error = CreateExclusive(dosPath, hostPath, file);
  if (error == kOk) NameHandle(HostFile::handle(file), dosPath, hostPath);
  return Failed(error, "creating", dosPath, hostPath);
}

// A new file takes its access from its directory's inheritable entries; a
// file's list of who may do what is not carried over.
int AccessOf(File& file, FileAccess&) {
  if (HostFile::handle(file) == -1) return Failed(kFileNotOpen, "reading", "", "");
  return kOk;
}

int OpenAppend(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = OpenForAppending(dosPath, hostPath, file);
  if (error == kOk) NameHandle(HostFile::handle(file), dosPath, hostPath);
  return Failed(error, "opening", dosPath, hostPath);
}

int CloseFile(File& file) {
  if (std::optional<int> held = HeldClose(file)) return *held;
  std::intptr_t handle = HostFile::handle(file);
  if (handle == -1) return Failed(kFileNotOpen, "closing", "", "");
  SetOpen(file, INVALID_HANDLE_VALUE, false, false);
  int error = kOk;
  if (!CloseHandle(windows::ToHandle(handle))) {
    error = FailedOn(windows::DosErrorFromWindows(GetLastError()), "closing", handle);
  }
  ForgetHandle(handle);
  appendingPaths.erase(handle);
  return error;
}

int RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (int error = FileHostPath(fromDosPath, from)) return Failed(error, "renaming", fromDosPath, from);
  if (int error = FileHostPath(toDosPath, to)) return Failed(error, "renaming", toDosPath, to);
  if (HoldingBack()) return Failed(HeldRename(fromDosPath, from, toDosPath, to), "renaming", toDosPath, to);
  // Without MOVEFILE_REPLACE_EXISTING an entry of the target name in any
  // case of its letters stays; the file system compares without case.
  if (!MoveExclusive(from, to)) {
    DWORD hostError = GetLastError();
    int error;
    if (hostError == ERROR_ALREADY_EXISTS || hostError == ERROR_FILE_EXISTS) {
      NoteReason("File exists");
      error = kFileExists;
    } else if (hostError == ERROR_FILE_NOT_FOUND || hostError == ERROR_PATH_NOT_FOUND) {
      error = DosErrorForPath(from, ERROR_FILE_NOT_FOUND);
      if (error != kPathNotFound) error = DosErrorForPath(to, ERROR_FILE_NOT_FOUND);
    } else {
      error = windows::DosErrorFromWindows(hostError);
    }
    return Failed(error, "renaming", toDosPath, to);
  }
  NoteEntry(from, false);
  NoteEntry(to, true);
  return kOk;
}

int DeleteFile(std::string_view dosPath) {
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "removing", dosPath, hostPath);
  if (HoldingBack()) return Failed(HeldDelete(dosPath, hostPath), "removing", dosPath, hostPath);
  if (int error = RefusedByAttributes(windows::AttributesOf(hostPath), false)) {
    return Failed(error, "removing", dosPath, hostPath);
  }
  if (!DeleteFileW(windows::WidePath(hostPath).c_str())) {
    return Failed(DosErrorForPath(hostPath, static_cast<int>(GetLastError())), "removing", dosPath, hostPath);
  }
  NoteEntry(hostPath, false);
  return kOk;
}

int RemoveOpenedEntry(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (HoldingBack()) return HeldRemoveOpened(file, dosPath, removeBelow);
  if (HostFile::handle(file) < 0) return kFileNotOpen;
  std::string hostPath;
  if (int error = HostPath(dosPath, hostPath)) return error;
  BY_HANDLE_FILE_INFORMATION held;
  if (!Identity(windows::ToHandle(HostFile::handle(file)), held)) return windows::DosErrorFromWindows(GetLastError());
  // A console event that ends the process waits until the entry is gone or
  // back: ended in between, the run would leave it at its hidden name.
  windows::EndingEventsHeldBack heldBack;
  std::string aside;
  bool moved = false;
  for (unsigned attempt = 0; attempt < 8 && !moved; ++attempt) {
    aside = AsideNameBeside(hostPath, attempt);
    moved = MoveExclusive(hostPath, aside);
    if (!moved && GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (!moved) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kFileNotFound : windows::DosErrorFromWindows(error);
  }
  // Only what now stands aside is judged: the opened entry, and still old enough.
  HANDLE look = CreateFileW(windows::WidePath(aside).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION now;
  bool remove = false;
  if (look != INVALID_HANDLE_VALUE) {
    remove = Identity(look, now) && SameFile(now, held) &&
             (removeBelow == kAnyStamp || windows::PackedFileTime(now.ftLastWriteTime) < removeBelow);
    CloseHandle(look);
  }
  if (remove) {
    if (DeleteFileW(windows::WidePath(aside).c_str())) {
      NoteEntry(hostPath, false);
      return kOk;
    }
    // Left as it was: a failed removal leaves no hidden name behind.
    DWORD error = GetLastError();
    MoveExclusive(aside, hostPath);
    return windows::DosErrorFromWindows(error);
  }
  // Someone else's entry goes back; when the name was set again meanwhile,
  // that one stands and this duplicate goes.
  if (MoveExclusive(aside, hostPath)) return kFileNotFound;
  DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return windows::DosErrorFromWindows(error);
  if (!DeleteFileW(windows::WidePath(aside).c_str())) return windows::DosErrorFromWindows(GetLastError());
  return kFileNotFound;
}

}  // namespace platform
