// Renaming without ever replacing, and removing entries (also only the one a run holds open).
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/dos_errors.h"
#include "platform/posix/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE of <linux/fs.h>

// renameat2 through the system call, so that an older C library does not
// matter; -1 with ENOSYS where the kernel lacks it.
int RenameExclusive(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// For file systems without renameat2: a new link fails when the name exists.
int LinkThenUnlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  if (unlink(from.c_str()) == 0) return 0;
  int error = errno;
  unlink(to.c_str());
  errno = error;
  return -1;
}

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// For file systems with neither: the name is claimed by an exclusive create,
// and the plain rename replaces only that claim, looked at once more first,
// so another program's entry is never replaced. Meanwhile the name holds an
// empty file.
int RenameOntoClaim(const std::string& from, const std::string& to) {
  int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (claim < 0) return -1;
  struct stat claimed;
  bool known = fstat(claim, &claimed) == 0;
  close(claim);
  struct stat standing;
  bool ours = known && lstat(to.c_str(), &standing) == 0 && SameEntry(standing, claimed);
  if (ours && rename(from.c_str(), to.c_str()) == 0) return 0;
  int error = ours ? errno : EEXIST;
  if (ours && lstat(to.c_str(), &standing) == 0 && SameEntry(standing, claimed)) unlink(to.c_str());
  errno = error;
  return -1;
}

// A link refused as such, not for the names: the file system has none.
bool NoLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

int RenameError(const std::string& from, const std::string& to, int hostError) {
  if (hostError == EEXIST || hostError == ENOTEMPTY) return kFileExists;
  if (hostError != ENOENT) return DosErrorFromErrno(hostError);
  int error = DosErrorForPath(from, ENOENT);
  return error == kPathNotFound ? error : DosErrorForPath(to, ENOENT);
}

// Renames without replacing, by link and unlink where renameat2 is missing,
// onto a claim of the name where links are missing too.
int MoveExclusive(const std::string& from, const std::string& to) {
  if (RenameExclusive(from, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (LinkThenUnlink(from, to) == 0) return 0;
  if (!NoLinks(errno)) return -1;
  return RenameOntoClaim(from, to);
}

// A hidden name beside hostPath that no other run picks: random, not the
// process number alone.
std::string AsideNameBeside(const std::string& hostPath) {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    random = (static_cast<std::uint64_t>(getpid()) << 32) ^ reinterpret_cast<std::uintptr_t>(&random);
  }
  std::size_t slash = hostPath.find_last_of('/');
  return (slash == std::string::npos ? std::string() : hostPath.substr(0, slash + 1)) + AsideName(random);
}

// Moves the entry at hostPath to a fresh hidden name; ENOENT when none is there.
int MoveAside(const std::string& hostPath, std::string& aside) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    aside = AsideNameBeside(hostPath);
    if (MoveExclusive(hostPath, aside) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (int error = FileHostPath(fromDosPath, from)) return Failed(error, "renaming", fromDosPath, from);
  // The case-insensitive lookup maps the target to any existing entry of
  // that name in another case, so such an entry blocks the rename too.
  if (int error = FileHostPath(toDosPath, to)) return Failed(error, "renaming", toDosPath, to);
  if (HoldingBack()) return Failed(HeldRename(fromDosPath, from, toDosPath, to), "renaming", toDosPath, to);
  if (MoveExclusive(from, to) != 0) {
    int hostError = errno;
    int error = RenameError(from, to, hostError);
    if (hostError == EEXIST || hostError == ENOTEMPTY) NoteReason(EEXIST);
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
  if (unlink(hostPath.c_str()) != 0) return Failed(DosErrorForPath(hostPath, errno), "removing", dosPath, hostPath);
  NoteEntry(hostPath, false);
  return kOk;
}

int RemoveOpenedEntry(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (HoldingBack()) return HeldRemoveOpened(file, dosPath, removeBelow);
  if (HostFile::handle(file) < 0) return kFileNotOpen;
  std::string hostPath;
  if (int error = HostPath(dosPath, hostPath)) return error;
  struct stat held;
  if (fstat(HostFile::handle(file), &held) != 0) return DosErrorFromErrno(errno);
  // A signal waits until the entry is gone or back: ended in between, the
  // run would leave it at its hidden name.
  EndingSignalsHeldBack heldBack;
  std::string aside;
  if (MoveAside(hostPath, aside) != 0) return errno == ENOENT ? kFileNotFound : DosErrorFromErrno(errno);
  // Only what now stands aside is judged: the opened entry, and still old enough.
  struct stat moved;
  bool remove = lstat(aside.c_str(), &moved) == 0 && moved.st_dev == held.st_dev &&
                moved.st_ino == held.st_ino &&
                (removeBelow == kAnyStamp || PackedStamp(moved.st_mtime) < removeBelow);
  if (remove) {
    if (unlink(aside.c_str()) == 0) {
      NoteEntry(hostPath, false);
      return kOk;
    }
    // Left as it was: a failed removal leaves no hidden name behind.
    int error = errno;
    MoveExclusive(aside, hostPath);
    return DosErrorFromErrno(error);
  }
  // Someone else's entry goes back; when the name was set again meanwhile,
  // that one stands and this duplicate goes.
  if (MoveExclusive(aside, hostPath) == 0) return kFileNotFound;
  if (errno != EEXIST) return DosErrorFromErrno(errno);
  if (unlink(aside.c_str()) != 0) return DosErrorFromErrno(errno);
  return kFileNotFound;
}

}  // namespace platform
