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
// FileAccess, the host's bits of who may read and write.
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
  static std::string& dosPath(File& file) { return file.dosPath_; }
  static std::string& hostPath(File& file) { return file.hostPath_; }
  static const std::string& dosPath(const File& file) { return file.dosPath_; }
  static const std::string& hostPath(const File& file) { return file.hostPath_; }
  static std::uint64_t& linkVolume(File& file) { return file.linkVolume_; }
  static std::uint64_t& linkIndex(File& file) { return file.linkIndex_; }
  static std::uint32_t& linkStamp(File& file) { return file.linkStamp_; }
  static std::uint64_t linkVolume(const File& file) { return file.linkVolume_; }
  static std::uint64_t linkIndex(const File& file) { return file.linkIndex_; }
  static std::uint32_t linkStamp(const File& file) { return file.linkStamp_; }
  static std::uint32_t& accessBits(FileAccess& access) { return access.bits_; }
  static std::uint32_t accessBits(const FileAccess& access) { return access.bits_; }
};

// ---------------------------------------------------------------- given by the backend
//
// Only host calls: every rule the backends share is in platform/common.

// The host path that a DOS path text names (the backend's mapping); 3 when
// it names none, with the reason.
Status HostPath(std::string_view dosPath, std::string& hostPath);

// HostPath with the last name taken as given: no entry of it in another
// case is looked for, so its directory is not read.
Status HostPathAsGiven(std::string_view dosPath, std::string& hostPath);

// The failure of a missing entry at hostPath, with the host's words: 3
// when the directory that should hold it is missing, else 2.
Status MissingEntry(const std::string& hostPath);

// The failure of a host call: its DOS number and the host's words for it
// (its own error code's text, or words of our own), made where the call
// failed; Failed adds the operation and the paths.
Status HostFailure(int error, std::string_view words);

// The failure's number alone, for a call that tells no detail.
Status Bare(const Status& failure);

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
// returns a Status with the host's words, and on success leaves
// file open with its handle and how it was opened. OpenExistingFile: an
// existing regular file for reading and writing, refused when read-only.
// OpenEntryHost: the same, or a symbolic link at the name as itself
// (linkItself). CreateOrEmptyHost: CreateFile's rules. CreateExclusive: a
// new entry only, no wider than noWiderThan. OpenAppendHost: OpenAppend's
// rules, the cut at 0x1A included. OpenForReading: an existing regular
// file for reading only, a read-only one too. CloseHost: closes and marks file closed.
Status OpenExistingFile(const std::string& hostPath, File& file);
Status OpenForReading(const std::string& hostPath, File& file);
Status OpenEntryHost(const std::string& hostPath, File& file);
Status CreateOrEmptyHost(std::string_view dosPath, const std::string& hostPath, File& file);
Status CreateExclusive(std::string_view dosPath, const std::string& hostPath, File& file,
                    const FileAccess& noWiderThan = {});
Status OpenAppendHost(std::string_view dosPath, const std::string& hostPath, File& file);
Status CloseHost(File& file);

// The host's reads and writes on a file open for them: one read from the
// current position or at offset (got 0 at the end), all bytes written (a
// file opened for appending under its lock, a part cut short taken back),
// the written bytes made durable.
Status ReadOnce(File& file, void* buffer, std::size_t size, std::size_t& got);
Status ReadOnceAt(File& file, std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got);
Status WriteHost(File& file, std::string_view bytes);
Status FlushHost(File& file);

// Where the host's file system says the data lie at or after offset;
// dataStart and dataEnd come in as "all data" and stay so where the host
// cannot tell.
Status FindDataRegion(File& file, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd);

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
Status OpenedIdentity(File& file, EntryIdentity& identity);
bool IdentityAt(const std::string& hostPath, EntryIdentity& identity);

// Renames without ever replacing an entry; 80 when the name is taken. Removes the entry at hostPath, never a directory.
Status MoveNoReplace(const std::string& from, const std::string& to);
// MoveNoReplace to a name that nobody else uses (a hidden name just made
// up), in one step for the old name: an entry set anew there by another is
// never the one moved, nor removed.
Status MoveToFreshName(const std::string& from, const std::string& to);
Status RemoveEntry(const std::string& hostPath);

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
// 3 when it is missing, 5 when this process may not write there, with the
// host's words); the failure of a name that is taken, in the host's words;
// the packed modification stamp of the entry an open file holds is its
// OpenedIdentity.
bool EntryStands(const std::string& hostPath);
Status DirectoryRefuses(const std::string& hostPath);
Status NameTaken();

// ---------------------------------------------------------------- shared, in platform/common

// HostPath for a path that is to name a file. A DOS path that ends in a
// separator names a directory and is refused as one: 5, or 3 when the
// directory that would hold it is missing.
Status FileHostPath(std::string_view dosPath, std::string& hostPath);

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

// The Status of a failed operation ("opening", "reading", ...) on dosPath,
// which resolved to hostPath (empty: to none): the failure's number with the
// host's words that it carries (words of our own where it carries none);
// success stays success. FailedOn takes the paths the open file was named by.
Status Failed(const Status& failure, std::string_view operation, std::string_view dosPath, const std::string& hostPath);
Status FailedOn(const Status& failure, std::string_view operation, const File& file);

// ---------------------------------------------------------------- held-back changes, in platform/common
//
// Each backend operation that changes the disk asks here first, with one
// line. A guard that returns nothing lets the backend go on for real.

// Whether the console is muted.
bool ConsoleMuted();

// A file to be made at hostPath: free (else 80) in a directory that may be
// written; file becomes a held file that records its writes.
Status HeldCreate(std::string_view dosPath, const std::string& hostPath, File& file);

// Opening for writing (emptying) or appending an entry that the held-back
// run made itself: a held file. Nothing for any other entry, which the
// backend opens for real.
std::optional<Status> HeldReopen(std::string_view dosPath, const std::string& hostPath, File& file, bool appending);

// The emptying of, or the cut at length of, a file opened for real.
void HeldEmpty(std::string_view dosPath);
Status HeldCut(std::string_view dosPath, std::uint64_t length);

// Writing, flushing and closing in held-back mode; HeldClose gives nothing
// for a host file, which the backend closes.
Status HeldWrite(File& file, std::string_view bytes);
Status HeldFlush(File& file);
std::optional<Status> HeldClose(File& file);

// Renaming, removing, and removing the entry an open file holds, judged.
Status HeldRename(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath, const std::string& to);
Status HeldDelete(std::string_view dosPath, const std::string& hostPath);
Status HeldRemoveOpened(File& file, std::string_view dosPath, std::uint32_t removeBelow);

}  // namespace platform
