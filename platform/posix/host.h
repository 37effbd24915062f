// What the POSIX backend's files share. Only this folder and its tests
// include it.
//
// A call that POSIX lacks is used only where the build finds it, each with
// a portable fallback beside it; -DXFERWAT_PORTABLE_POSIX=ON builds the
// fallbacks alone, as a port to another POSIX system would run them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/common/native_host.h"
#include "platform/platform.h"

namespace platform {

// A file open on a descriptor. Its calls are defined beside the host's
// (files.cpp, file_io.cpp, data_regions.cpp, access.cpp, file_names.cpp).
class PosixFile final : public OpenedFile {
 public:
  PosixFile(std::string_view dosPath, const std::string& hostPath, FileMode mode, int handle)
      : OpenedFile(dosPath, hostPath, mode), handle_(handle) {}
  int handle() const { return handle_; }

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

  // Where no descriptor can name a link itself: its identity at opening.
  std::optional<EntryIdentity> linkIdentity;

  // The length the opening saw, for the first Length alone: what the
  // file opened as, with nothing written or cut through it since.
  std::optional<std::uint64_t> lengthAtOpening;

 private:
  int handle_;
};

// The failure of a host call by its errno: the DOS number and the host's words.
Status DosErrorFromErrno(int hostError);

// The failure of a write by its errno, with its words: an I/O error
// is a write fault (29); 0, a write that wrote nothing, is a full disk (101)
// in the program's own words.
Status DosErrorOfWrite(int hostError);

// The DOS error for a failed call on hostPath: a missing entry counts as
// "path not found" (3) when the directory that should hold it is missing.
Status DosErrorForPath(const std::string& hostPath, int hostError);

// A modification time as a packed DOS stamp of the local time (dos::PackStamp).
std::uint32_t PackedStamp(std::int64_t modified);

// flock on the handle (LOCK_SH, LOCK_EX or LOCK_UN), waiting for it and
// through EINTR. Appends share the lock; the cut at the end mark holds it
// alone. Where the file system has no such locks, it goes on without.
void LockAppends(int handle, int operation);

// True when the mode gives nobody write permission: read-only as DOS sees it.
bool ModeIsReadOnly(unsigned mode);

// Opens hostPath with flags (O_NONBLOCK, O_CLOEXEC and O_NOCTTY added), then
// refuses anything but a regular file (5), and a read-only one too when
// needWriteBit is set (5): DOS refuses a read-only file to every user, also
// to root. On success handle is the descriptor, still O_NONBLOCK, which
// regular files ignore, and size (when given) its length.
Status OpenRegularFile(const std::string& hostPath, int flags, bool needWriteBit, int& handle,
                       std::uint64_t* size = nullptr);

// Gives a new file, open as handle at hostPath and so far its owner's
// alone, what noWiderThan (another file's AccessOf) allows: the other
// file's group where the host lets it be taken, and then no user or group
// more than the other file grants them, the directory's default list and
// the umask applied as to any new file. Where that cannot be decided or
// given, the file stays its owner's alone.
void FitToAccess(int handle, const std::string& hostPath, const HostAccess& noWiderThan);

}  // namespace platform
