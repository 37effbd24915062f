// Helpers that the Linux files, text files and directory search share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
// The host path that a DOS path text names: both separators, runs of them as
// one, drive letters through XFERWAT_DRIVE_<LETTER> ("C:" alone is the
// drive's root), every component looked up without regard to the case of A
// to Z (an exact name first, else the first match in byte order), unknown
// components kept as given. On a drive "." is passed over and ".." goes up
// one component, never above the drive's root; without a drive both are kept
// as given. Returns 0, or 3 when the drive has
// no mapping (an empty variable counts as none) or the text holds a NUL.
int HostPath(std::string_view dosPath, std::string& hostPath);

// HostPath with the last name taken as given: no entry of it in another
// case is looked for, so its directory is not read.
int HostPathAsGiven(std::string_view dosPath, std::string& hostPath);

// CreateNewFile of a name of the program's own (HostPathAsGiven), with the
// mode 0666 cut to noWiderThan; the umask still applies.
int CreateOwnFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan);

// The DOS error for a failed call on hostPath: a missing entry counts as
// "path not found" (3) when the directory that should hold it is missing.
int DosErrorForPath(const std::string& hostPath, int hostError);

// A modification time as a packed DOS stamp of the local time (dos::PackStamp).
std::uint32_t PackedStamp(std::int64_t modified);

// HostPath for a path that is to name a file. A DOS path that ends in a
// separator names a directory and is refused as one: 5, or 3 when the
// directory that would hold it is missing.
int FileHostPath(std::string_view dosPath, std::string& hostPath);

// flock on the handle (LOCK_SH, LOCK_EX or LOCK_UN), waiting for it and
// through EINTR. Appends share the lock; the cut at the end mark holds it
// alone. Where the file system has no such locks, it goes on without.
void LockAppends(int handle, int operation);

// True when the mode gives nobody write permission: read-only as DOS sees it.
bool ModeIsReadOnly(unsigned mode);

// Opens hostPath with flags (O_NONBLOCK, O_CLOEXEC and O_NOCTTY added), then
// refuses anything but a regular file (5), and a read-only one too when
// needWriteBit is set (5). On success file.handle holds the descriptor, still
// O_NONBLOCK, which regular files ignore, and size (when given) its length.
int OpenRegularFile(const std::string& hostPath, int flags, bool needWriteBit, File& file,
                    std::uint64_t* size = nullptr);

// The host's words for the failure that the next Failed records: the text
// of an errno value (words of our own go to NoteReason of
// platform/common/backend.h). DosErrorFromErrno
// notes its errno itself.
void NoteReason(int hostError);

}  // namespace platform
