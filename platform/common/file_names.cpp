// Renaming without ever replacing, and removing entries (also only the one a
// run holds open): the order of the steps and what is judged are here, the
// host's moves, removals and identities the backend's (file_names.cpp there).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Moves the entry at hostPath to a fresh hidden name beside it; 2 when
// nothing stands there.
int MoveAside(const std::string& hostPath, std::string& aside) {
  std::string directory;
  std::string name;
  SplitHostPath(hostPath, directory, name);
  int error = kFileExists;
  for (unsigned attempt = 0; attempt < 8 && error == kFileExists; ++attempt) {
    aside = hostPath.substr(0, hostPath.size() - name.size()) + AsideName(RandomNumber(attempt));
    error = MoveToFreshName(hostPath, aside);
  }
  return error == kPathNotFound ? kFileNotFound : error;
}

}  // namespace

Status RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (int error = FileHostPath(fromDosPath, from)) return Failed(error, "renaming", fromDosPath, from);
  // The lookup without case maps the target to any existing entry of that
  // name in another case, so such an entry blocks the rename too.
  if (int error = FileHostPath(toDosPath, to)) return Failed(error, "renaming", toDosPath, to);
  if (HoldingBack()) return Failed(HeldRename(fromDosPath, from, toDosPath, to), "renaming", toDosPath, to);
  if (int error = MoveNoReplace(from, to)) return Failed(error, "renaming", toDosPath, to);
  NoteEntry(from, false);
  NoteEntry(to, true);
  return kOk;
}

Status DeleteFile(std::string_view dosPath) {
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "removing", dosPath, hostPath);
  if (HoldingBack()) return Failed(HeldDelete(dosPath, hostPath), "removing", dosPath, hostPath);
  if (int error = RemoveEntry(hostPath)) return Failed(error, "removing", dosPath, hostPath);
  NoteEntry(hostPath, false);
  return kOk;
}

Status RemoveOpenedEntry(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (!file.IsOpen()) return Failed(kFileNotOpen, "removing", dosPath, "");
  std::string hostPath;
  if (int error = HostPath(dosPath, hostPath)) return Failed(error, "removing", dosPath, "");
  // Held back, a refusal is told as the move to the hidden name would meet it.
  if (HoldingBack()) {
    return Failed(HeldRemoveOpened(file, dosPath, removeBelow), "renaming to a hidden name", dosPath, hostPath);
  }
  EntryIdentity held;
  if (int error = OpenedIdentity(file, held)) return Failed(error, "removing", dosPath, hostPath);
  // A request to end the process waits until the entry is gone or back:
  // ended in between, the run would leave it at its hidden name.
  EndingRequestsHeldBack heldBack;
  std::string aside;
  if (int error = MoveAside(hostPath, aside)) return Failed(error, "renaming to a hidden name", dosPath, hostPath);
  // Only what now stands aside is judged: the opened entry, and still old enough.
  EntryIdentity moved;
  bool remove = IdentityAt(aside, moved) && moved.SameEntry(held) &&
                (removeBelow == kAnyStamp || moved.stamp < removeBelow);
  if (remove) {
    Status removal = Failed(RemoveEntry(aside), "removing", dosPath, hostPath);
    if (removal.ok()) {
      NoteEntry(hostPath, false);
      return kOk;
    }
    // Left as it was: a failed removal leaves no hidden name behind.
    MoveNoReplace(aside, hostPath);
    TakeNotedReason();
    return removal;
  }
  // Someone else's entry goes back; when the name was set again meanwhile,
  // that one stands and this duplicate goes.
  int error = MoveNoReplace(aside, hostPath);
  if (error == kOk) return kFileNotFound;
  if (error != kFileExists) return Failed(error, "renaming back from a hidden name", dosPath, hostPath);
  TakeNotedReason();
  if (int removal = RemoveEntry(aside)) return Failed(removal, "removing", dosPath, hostPath);
  return kFileNotFound;
}

}  // namespace platform
