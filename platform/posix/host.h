// What the POSIX backend's files share. Only this folder and its tests
// include it.
//
// A call that POSIX lacks is used only where the build finds it, each with
// a portable fallback beside it; -DXFERWAT_PORTABLE_POSIX=ON builds the
// fallbacks alone, as a port to another POSIX system would run them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {

// The host of POSIX systems: every call of the seam's Host, each with the
// host's own calls (paths.cpp, files.cpp, file_io.cpp, file_names.cpp,
// data_regions.cpp, search.cpp, probe.cpp, failures.cpp, interrupts.cpp).
class PosixHost final : public Host {
 public:
  Status MapPath(const dos::DosPath& path, bool lookUpLast, std::string& hostPath) override;
  Status MissingEntry(const std::string& hostPath) override;
  std::string ExplainMissing(std::string_view dosPath, const std::string& hostPath, const std::string& words) override;
  bool ReadNames(const std::string& hostDirectory, std::string_view pattern, std::vector<std::string>& names) override;
  std::vector<DirectoryEntry> ListEntries(const std::string& hostDirectory, std::string_view pattern, std::uint8_t mask) override;
  Status OpenExistingFile(const std::string& hostPath, File& file) override;
  Status OpenForReading(const std::string& hostPath, File& file) override;
  Status OpenEntry(const std::string& hostPath, File& file) override;
  Status OpenToEmpty(const std::string& hostPath, File& file) override;
  Status OpenAppend(const std::string& hostPath, File& file) override;
  Status CreateExclusive(std::string_view dosPath, const std::string& hostPath, File& file, const FileAccess& noWiderThan) override;
  Status CreateTemporary(std::string_view dosPath, const std::string& hostPath, File& file, const FileAccess& noWiderThan) override;
  void ReleaseTemporary() override;
  Status Empty(File& file) override;
  Status CutAtEndMark(File& file) override;
  Status Close(File& file) override;
  Status ReadOnce(File& file, void* buffer, std::size_t size, std::size_t& got) override;
  Status ReadOnceAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override;
  Status Write(File& file, std::string_view bytes) override;
  Status Flush(File& file) override;
  Status Length(File& file, std::uint64_t& length) override;
  Status FindDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) override;
  Status AccessOf(File& file, FileAccess& access) override;
  Status OpenedIdentity(File& file, EntryIdentity& identity) override;
  bool IdentityAt(const std::string& hostPath, EntryIdentity& identity) override;
  Status Move(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath, const std::string& to) override;
  Status MoveToFreshName(const std::string& from, const std::string& to) override;
  Status Remove(std::string_view dosPath, const std::string& hostPath) override;
  std::uint64_t RandomNumber(unsigned attempt) override;
  void DeferEndingRequests() override;
  void ResumeEndingRequests() override;
  void LookAt(PathProbe& probe) override;
  bool EntryStands(const std::string& hostPath) override;
  Status DirectoryRefuses(const std::string& hostPath) override;
  Status DirectoryKeepsEntries(const std::string& hostPath) override;
  Status RemovalRefused(const std::string& hostPath) override;
  Status NameTaken() override;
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
// to root. On success file.handle holds the descriptor, still O_NONBLOCK,
// which regular files ignore, and size (when given) its length.
Status OpenRegularFile(const std::string& hostPath, int flags, bool needWriteBit, File& file,
                    std::uint64_t* size = nullptr);

// The identity that a link opened as itself was seen with, where the host
// holds no descriptor of the link itself; false for any other file.
bool LinkIdentity(const File& file, EntryIdentity& identity);

}  // namespace platform
