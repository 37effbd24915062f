// What every backend of the seam shares that needs no host call, and the
// few host answers it asks of the backend. Only platform/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

// The backend's view into a File: its host handle (a descriptor or a
// HANDLE, kNoHandle when closed) and how it was opened; and into a
// FileAccess, the host's bits of who may read and write and the group they
// name.
struct HostFile {
  static std::intptr_t& handle(File& file) { return file.handle_; }
  static std::intptr_t handle(const File& file) { return file.handle_; }
  static bool& forInput(File& file) { return file.forInput_; }
  static bool& forOutput(File& file) { return file.forOutput_; }
  static bool& linkItself(File& file) { return file.linkItself_; }
  static bool& appending(File& file) { return file.appending_; }
  static bool forInput(const File& file) { return file.forInput_; }
  static bool forOutput(const File& file) { return file.forOutput_; }
  static bool linkItself(const File& file) { return file.linkItself_; }
  static bool appending(const File& file) { return file.appending_; }
  static std::uint32_t& accessBits(FileAccess& access) { return access.bits_; }
  static std::uint32_t accessBits(const FileAccess& access) { return access.bits_; }
  static std::uint32_t& accessGroup(FileAccess& access) { return access.group_; }
  static std::uint32_t accessGroup(const FileAccess& access) { return access.group_; }
};

// ---------------------------------------------------------------- given by the backend
//
// Only host calls: every rule the backends share is in platform/common.

// The host path that a DOS path text names (the backend's mapping); 3 when
// it names none, the reason noted.
int HostPath(std::string_view dosPath, std::string& hostPath);

// HostPath with the last name taken as given: no entry of it in another
// case is looked for, so its directory is not read.
int HostPathAsGiven(std::string_view dosPath, std::string& hostPath);

// The DOS error of a missing entry at hostPath, the host's words noted: 3
// when the directory that should hold it is missing, else 2.
int MissingEntry(const std::string& hostPath);

// The host's words for the failure that the next Failed makes: the text
// of the host's own error code (words of our own go to NoteReason below).
void NoteReason(int hostError);

// The reason to record for a missing entry at hostPath (error 2 or 3), given
// the host's words: the first directory on its way that is missing, or a
// drive whose directory does not exist, where the host can tell.
std::string ExplainMissing(std::string_view dosPath, const std::string& hostPath, const std::string& words);

// Names in hostDirectory that pattern matches, in the directory's own
// order; false when the directory could not be read to its end.
bool ReadNames(const std::string& hostDirectory, std::string_view pattern, std::vector<std::string>& names);

// A directory's host path without a trailing separator, so that every
// spelling of it compares alike.
std::string TrimmedDirectory(std::string_view hostDirectory);

// hostPath split into its directory (empty for none) and its last name.
void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name);

// Whether the host's file system takes the two names for one entry.
bool SameHostName(std::string_view a, std::string_view b);

// The host's opening of files, each on a host path already checked; each
// returns a DOS error with the host's words noted, and on success leaves
// file open with its handle and how it was opened. OpenExistingFile: an
// existing regular file for reading and writing, refused when read-only.
// OpenEntryHost: the same, or a symbolic link at the name as itself
// (linkItself). CreateOrEmptyHost: CreateFile's rules. CreateExclusive: a
// new entry only, no wider than noWiderThan. OpenAppendHost: OpenAppend's
// rules, the cut at 0x1A included. OpenForReading: an existing regular
// file for reading only, a read-only one too. CloseHost: closes and marks file closed.
int OpenExistingFile(const std::string& hostPath, File& file);
int OpenForReading(const std::string& hostPath, File& file);
int OpenEntryHost(const std::string& hostPath, File& file);
int CreateOrEmptyHost(std::string_view dosPath, const std::string& hostPath, File& file);
int CreateExclusive(std::string_view dosPath, const std::string& hostPath, File& file,
                    const FileAccess& noWiderThan = {});
int OpenAppendHost(std::string_view dosPath, const std::string& hostPath, File& file);
int CloseHost(File& file);

// The host's reads and writes on a file open for them: one read from the
// current position or at offset (got 0 at the end), all bytes written (a
// file opened for appending under its lock, a part cut short taken back),
// the written bytes made durable; each returns a DOS error.
int ReadOnce(File& file, void* buffer, std::size_t size, std::size_t& got);
int ReadOnceAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);
int WriteHost(File& file, std::string_view bytes);
int FlushHost(File& file);

// Where the host's file system says the data lie at or after offset;
// dataStart and dataEnd come in as "all data" and stay so where the host
// cannot tell.
int FindDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd);

// What names an entry whatever path leads to it, and its modification time
// packed as SearchDirectory packs it.
struct EntryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint32_t stamp = 0;
  bool SameEntry(const EntryIdentity& other) const { return volume == other.volume && index == other.index; }
};
// The identity of the entry an open file holds (a link opened as itself
// too), and of what stands at hostPath now, a link itself and never its
// target (false when nothing does).
int OpenedIdentity(File& file, EntryIdentity& identity);
bool IdentityAt(const std::string& hostPath, EntryIdentity& identity);

// The years taken from every year that the process packs into a stamp
// (dos::ClockYearShift of the clock's year at the first call): 0 while the
// clock is within the DOS years.
int StampYearShift();

// Renames without ever replacing an entry; 80 when the name is taken, the
// host's words noted. Removes the entry at hostPath, never a directory.
int MoveNoReplace(const std::string& from, const std::string& to);
// MoveNoReplace to a name that nobody else uses (a hidden name just made
// up), in one step for the old name: an entry set anew there by another is
// never the one moved, nor removed.
int MoveToFreshName(const std::string& from, const std::string& to);
int RemoveEntry(const std::string& hostPath);

// A number no other process is likely to pick, for a hidden name.
std::uint64_t RandomNumber(unsigned attempt);

// Holds back the requests to end the process (signals, console events)
// until released, for a step that must not be left half done; nests.
void HoldEndingRequests();
void ReleaseEndingRequests();
class EndingRequestsHeldBack {
 public:
  EndingRequestsHeldBack() { HoldEndingRequests(); }
  ~EndingRequestsHeldBack() { ReleaseEndingRequests(); }
  EndingRequestsHeldBack(const EndingRequestsHeldBack&) = delete;
  EndingRequestsHeldBack& operator=(const EndingRequestsHeldBack&) = delete;
};

// Fills in what stands at probe.hostPath, a resolved path, as Probe tells
// it, without opening for more than a look or changing anything.
void LookAt(PathProbe& probe);

// For held-back changes, looked at without changing anything: whether any
// entry stands at hostPath (a device name counts); the DOS error that making
// or removing an entry in the directory that holds hostPath would meet (0,
// 3 when it is missing, 5 when this process may not write there; the host's
// words noted); the host's words for a name that is taken, noted; the
// packed modification stamp of the entry an open file holds is its
// OpenedIdentity.
bool EntryStands(const std::string& hostPath);
int DirectoryRefuses(const std::string& hostPath);
// The DOS error that moving or removing the entry at hostPath would meet:
// DirectoryRefuses, and the host's own bars to touching that entry there
// (another user's entry in a shared directory, an append-only one), the
// host's words noted.
int RemovalRefused(const std::string& hostPath);
void NoteNameTaken();

// ---------------------------------------------------------------- shared, in platform/common

// HostPath for a path that is to name a file. A DOS path that ends in a
// separator names a directory and is refused as one: 5, or 3 when the
// directory that would hold it is missing.
int FileHostPath(std::string_view dosPath, std::string& hostPath);

// CreateNewFile of a name of the program's own (HostPathAsGiven), no wider
// than noWiderThan.
Status CreateOwnFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan);

// The hidden name to which RemoveOpenedEntry moves an entry before it judges
// it: ".xferwat-", the random number as 16 small hexadecimal digits, ".del";
// no search for "*.NOT" matches it. IsAsideName tells that form exactly.
std::string AsideName(std::uint64_t random);
bool IsAsideName(std::string_view name);

// The held names of hostDirectory (read on the first call) when it is the
// directory that HoldDirectoryNames holds; nullptr for any other.
const std::vector<std::string>* HeldNames(const std::string& hostDirectory);

// Keeps the held names true to what the program itself did: the entry at
// hostPath is now there (present) or gone.
void NoteEntry(const std::string& hostPath, bool present);

// The host's words for the failure that the next Failed makes (the
// backend's NoteReason(int) turns its error code into words).
void NoteReason(std::string_view words);

// The words noted last, taken away: a probe's, never a failure's.
std::string TakeNotedReason();

// The Status of a failed operation ("opening", "reading", ...) on dosPath,
// which resolved to hostPath (empty: to none), its detail with the noted
// host's words; a bare 0 for 0. FailedOn takes the paths that NameHandle gave
// the open handle.
Status Failed(int error, std::string_view operation, std::string_view dosPath, const std::string& hostPath);
Status FailedOn(int error, std::string_view operation, std::intptr_t handle);
void NameHandle(std::intptr_t handle, std::string_view dosPath, const std::string& hostPath);
void ForgetHandle(std::intptr_t handle);

// The DOS path that NameHandle gave the handle; empty for none.
std::string HandleDosPath(std::intptr_t handle);

// ---------------------------------------------------------------- held-back changes, in platform/common
//
// Each backend operation that changes the disk asks here first, with one
// line. A guard that returns nothing lets the backend go on for real.

// Whether the console is muted.
bool ConsoleMuted();

// A file to be made at hostPath: free (else 80) in a directory that may be
// written; file becomes a held file that records its writes.
int HeldCreate(std::string_view dosPath, const std::string& hostPath, File& file);

// Opening for writing (emptying) or appending an entry that the held-back
// run made itself: a held file. Nothing for any other entry, which the
// backend opens for real.
std::optional<int> HeldReopen(std::string_view dosPath, const std::string& hostPath, File& file, bool appending);

// The emptying of, or the cut at length of, a file opened for real.
void HeldEmpty(std::string_view dosPath);
int HeldCut(std::string_view dosPath, std::uint64_t length);

// Writing, flushing and closing in held-back mode; HeldClose gives nothing
// for a host file, which the backend closes.
int HeldWrite(File& file, std::string_view bytes);
int HeldFlush(File& file);
std::optional<int> HeldClose(File& file);

// Renaming, removing, and removing the entry an open file holds, judged.
int HeldRename(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath, const std::string& to);
int HeldDelete(std::string_view dosPath, const std::string& hostPath);
int HeldRemoveOpened(File& file, std::string_view dosPath, std::uint32_t removeBelow);

}  // namespace platform
