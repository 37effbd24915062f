// Renaming without ever replacing, and removing entries (also only the one a
// run holds open): the order of the steps and what is judged are here, the
// host's moves, removals and identities the backend's (file_names.cpp there).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Moves the entry at hostPath to a fresh hidden name beside it; 2 when
// nothing stands there.
Status MoveAside(Host& host, const std::string& hostPath, std::string& aside) {
  std::string directory;
  std::string name;
  SplitHostPath(hostPath, directory, name);
  Status moved = Status::Error(kFileExists);
  for (unsigned attempt = 0; attempt < 8 && moved.error() == kFileExists; ++attempt) {
    aside = hostPath.substr(0, hostPath.size() - name.size()) + AsideName(host.RandomNumber(attempt));
    moved = host.MoveToFreshName(hostPath, aside);
  }
  return moved.error() == kPathNotFound ? Status::Error(kFileNotFound) : moved;
}

}  // namespace

// Opened again by its name to be cut, where the host keeps no handle of it.
Status Host::EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) {
  std::unique_ptr<OpenedFile> file;
  if (Status opened = OpenToEmpty(dosPath, hostPath, file); !opened.ok()) return opened;
  // An emptying that fails has closed the file.
  if (Status emptied = file->Empty(); !emptied.ok()) return emptied;
  return file->CloseFile();
}

// The same on every host: moved to a hidden name, judged there by the
// identity the open file holds and by its stamp, then removed or put back.
Status Host::RemoveOpenedEntry(OpenedFile& file, std::string_view dosPath, const std::string& hostPath,
                               std::uint32_t removeBelow) {
  EntryIdentity held;
  if (Status known = file.OpenedIdentity(held); !known.ok()) return Failed(known, "removing", dosPath, hostPath);
  // A request to end the process waits until the entry is gone or back:
  // ended in between, the run would leave it at its hidden name.
  EndingRequestsDeferred deferred(*this);
  std::string aside;
  if (Status moved = MoveAside(*this, hostPath, aside); !moved.ok()) {
    return Failed(moved, "renaming to a hidden name", dosPath, hostPath);
  }
  // Only what now stands aside is judged: the opened entry, and still old enough.
  EntryIdentity moved;
  bool remove =
      IdentityAt(aside, moved) && moved.SameEntry(held) && (removeBelow == kAnyStamp || moved.stamp < removeBelow);
  if (remove) {
    Status removed = DeleteFile("", aside);
    if (removed.ok()) return removed;
    // Left as it was: a failed removal leaves no hidden name behind.
    (void)RenameNoReplace("", aside, "", hostPath);
    return Failed(removed, "removing", dosPath, hostPath);
  }
  // Someone else's entry goes back; when the name was set again meanwhile,
  // that one stands and this duplicate goes.
  Status back = RenameNoReplace("", aside, "", hostPath);
  if (back.ok()) return Status::Error(kFileNotFound);
  if (back.error() != kFileExists) return Failed(back, "renaming back from a hidden name", dosPath, hostPath);
  if (Status removal = DeleteFile("", aside); !removal.ok()) return Failed(removal, "removing", dosPath, hostPath);
  return Status::Error(kFileNotFound);
}

Status Host::StoreTemporaryFile(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                                const std::string& to) {
  StartStoringTemporaryFile();
  Status stored = RenameNoReplace(fromDosPath, from, toDosPath, to);
  EndStoringTemporaryFile(stored.ok());
  return stored;
}

Status StoreTemporaryFile(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (Status mapped = FileHostPath(fromDosPath, from); !mapped.ok())
    return Failed(mapped, "renaming", fromDosPath, from);
  if (Status mapped = FileHostPath(toDosPath, to); !mapped.ok()) return Failed(mapped, "renaming", toDosPath, to);
  if (Status moved = TheHost().StoreTemporaryFile(fromDosPath, from, toDosPath, to); !moved.ok()) {
    return Failed(moved, "renaming", toDosPath, to);
  }
  NoteEntry(from, false);
  NoteEntry(to, true);
  return Status::Ok();
}

Status RenameNoReplace(std::string_view fromDosPath, std::string_view toDosPath) {
  std::string from;
  std::string to;
  if (Status mapped = FileHostPath(fromDosPath, from); !mapped.ok())
    return Failed(mapped, "renaming", fromDosPath, from);
  // The lookup without case maps the target to any existing entry of that
  // name in another case, so such an entry blocks the rename too.
  if (Status mapped = FileHostPath(toDosPath, to); !mapped.ok()) return Failed(mapped, "renaming", toDosPath, to);
  if (Status moved = TheHost().RenameNoReplace(fromDosPath, from, toDosPath, to); !moved.ok()) {
    return Failed(moved, "renaming", toDosPath, to);
  }
  NoteEntry(from, false);
  NoteEntry(to, true);
  return Status::Ok();
}

Status DeleteFile(std::string_view dosPath) {
  std::string hostPath;
  if (Status mapped = FileHostPath(dosPath, hostPath); !mapped.ok())
    return Failed(mapped, "removing", dosPath, hostPath);
  if (Status removed = TheHost().DeleteFile(dosPath, hostPath); !removed.ok()) {
    return Failed(removed, "removing", dosPath, hostPath);
  }
  NoteEntry(hostPath, false);
  return Status::Ok();
}

Status RemoveOpenedEntry(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "removing", dosPath, "");
  std::string hostPath;
  if (Status mapped = TheHost().HostPath(dosPath, hostPath); !mapped.ok()) {
    return Failed(mapped, "removing", dosPath, "");
  }
  Status removed = TheHost().RemoveOpenedEntry(*file.object(), dosPath, hostPath, removeBelow);
  if (removed.ok()) NoteEntry(hostPath, false);
  return removed;
}

}  // namespace platform
