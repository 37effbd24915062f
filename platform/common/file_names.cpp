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
Status MoveAside(const std::string& hostPath, std::string& aside) {
  std::string directory;
  std::string name;
  SplitHostPath(hostPath, directory, name);
  Status moved = Status::Error(kFileExists);
  for (unsigned attempt = 0; attempt < 8 && moved.error() == kFileExists; ++attempt) {
    aside = hostPath.substr(0, hostPath.size() - name.size()) + AsideName(RandomNumber(attempt));
    moved = MoveToFreshName(hostPath, aside);
  }
  return moved.error() == kPathNotFound ? Status::Error(kFileNotFound) : moved;
}

Status RemoveJudged(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (!file.IsOpen()) return Status::Error(kFileNotOpen);
  std::string hostPath;
  if (Status mapped = HostPath(dosPath, hostPath); !mapped.ok()) return mapped;
  EntryIdentity held;
  if (Status known = OpenedIdentity(file, held); !known.ok()) return known;
  // A request to end the process waits until the entry is gone or back:
  // ended in between, the run would leave it at its hidden name.
  EndingRequestsHeldBack heldBack;
  std::string aside;
  if (Status moved = MoveAside(hostPath, aside); !moved.ok()) return moved;
  // Only what now stands aside is judged: the opened entry, and still old enough.
  EntryIdentity moved;
  bool remove = IdentityAt(aside, moved) && moved.SameEntry(held) &&
                (removeBelow == kAnyStamp || moved.stamp < removeBelow);
  if (remove) {
    Status removed = RemoveEntry(aside);
    if (removed.ok()) {
      NoteEntry(hostPath, false);
      return removed;
    }
    // Left as it was: a failed removal leaves no hidden name behind.
    (void)MoveNoReplace(aside, hostPath);
    return removed;
  }
  // Someone else's entry goes back; when the name was set again meanwhile,
  // that one stands and this duplicate goes.
  Status back = MoveNoReplace(aside, hostPath);
  if (back.ok()) return Status::Error(kFileNotFound);
  if (back.error() != kFileExists) return back;
  if (Status removal = RemoveEntry(aside); !removal.ok()) return removal;
  return Status::Error(kFileNotFound);
}

}  // namespace

Status RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (Status mapped = FileHostPath(fromDosPath, from); !mapped.ok()) return Failed(mapped, "renaming", fromDosPath, from);
  // The lookup without case maps the target to any existing entry of that
  // name in another case, so such an entry blocks the rename too.
  if (Status mapped = FileHostPath(toDosPath, to); !mapped.ok()) return Failed(mapped, "renaming", toDosPath, to);
  if (HoldingBack()) return Failed(HeldRename(fromDosPath, from, toDosPath, to), "renaming", toDosPath, to);
  if (Status moved = MoveNoReplace(from, to); !moved.ok()) return Failed(moved, "renaming", toDosPath, to);
  NoteEntry(from, false);
  NoteEntry(to, true);
  return Status::Ok();
}

Status DeleteFile(std::string_view dosPath) {
  std::string hostPath;
  if (Status mapped = FileHostPath(dosPath, hostPath); !mapped.ok()) return Failed(mapped, "removing", dosPath, hostPath);
  if (HoldingBack()) return Failed(HeldDelete(dosPath, hostPath), "removing", dosPath, hostPath);
  if (Status removed = RemoveEntry(hostPath); !removed.ok()) return Failed(removed, "removing", dosPath, hostPath);
  NoteEntry(hostPath, false);
  return Status::Ok();
}

Status RemoveOpenedEntry(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (HoldingBack()) return Bare(HeldRemoveOpened(file, dosPath, removeBelow));
  return Bare(RemoveJudged(file, dosPath, removeBelow));
}

}  // namespace platform
