// Held-back changes, the same for every backend: each operation that would
// change the disk is judged here instead, by the backend's real looks at the
// entry and its directory, and recorded. The entries the held-back run made,
// moved and removed stand so for its later steps, so that it goes on as the
// real run would.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Below every handle a host gives (descriptors are positive, Windows' pseudo
// handles small negatives): a held file's handle names no host object.
constexpr std::intptr_t kFirstHeldHandle = -0x10000;

struct HeldFile {
  std::string dosPath;
  std::string hostPath;
};

// Everything the held-back run knows, shared by all the functions below. The map entries lies over
// the real disk: a path found there is answered from the map, any other by a look at the disk.
struct HeldBack {
  bool on = false;
  bool consoleMuted = false;
  std::vector<HeldChange> changes;
  std::map<std::string, bool> entries;  // host path: present as the held-back run left it
  // Being in this map is what tells a held file from one the host really opened; HeldClose and
  // HeldRemoveOpened both decide by it.
  std::map<std::intptr_t, HeldFile> files;
  std::intptr_t nextHandle = kFirstHeldHandle;
};
HeldBack held;

// The run's own record goes before the disk: a file it removed is still on the disk but counts as
// gone, and one it created counts as present though the disk has none.
bool Stands(const std::string& hostPath) {
  auto at = held.entries.find(hostPath);
  return at != held.entries.end() ? at->second : EntryStands(hostPath);
}

// Both records have to change together, or a listing of the directory's names would disagree with
// what Stands answers.
void Leave(const std::string& hostPath, bool present) {
  held.entries[hostPath] = present;
  NoteEntry(hostPath, present);
}

void Record(HeldChange::Kind kind, std::string_view dosPath, std::string_view toDosPath = {}) {
  HeldChange change;
  change.kind = kind;
  change.dosPath = dosPath;
  change.toDosPath = toDosPath;
  held.changes.push_back(change);
}

// Handles count down from -0x10000, so the second held file gets -0x10001. None is used twice, and
// none can become -1, the value that marks a closed file in HeldWrite and HeldFlush.
void OpenHeld(File& file, std::string_view dosPath, const std::string& hostPath, bool appending) {
  std::intptr_t handle = held.nextHandle--;
  HostFile::handle(file) = handle;
  HostFile::forInput(file) = false;
  HostFile::forOutput(file) = true;
  HostFile::linkItself(file) = false;
  HostFile::appending(file) = appending;
  held.files[handle] = HeldFile{std::string(dosPath), hostPath};
  HostFile::dosPath(file) = dosPath;
  HostFile::hostPath(file) = hostPath;
}

// What a missing entry fails with: 3 when its directory is missing too.
Status MissingHere(const std::string& hostPath) {
  Status refused = DirectoryRefuses(hostPath);
  return refused.error() == kPathNotFound ? refused : Status::Error(kFileNotFound);
}

}  // namespace

void HoldBackChanges() { held.on = true; }

bool HoldingBack() { return held.on; }

const std::vector<HeldChange>& HeldChanges() { return held.changes; }

void MuteConsole(bool muted) { held.consoleMuted = muted; }

bool ConsoleMuted() { return held.consoleMuted; }

// All refusals come before Record, so a create that fails leaves neither a change nor an entry
// behind. HeldDelete and HeldRename keep the same order.
Status HeldCreate(std::string_view dosPath, const std::string& hostPath, File& file) {
  if (Stands(hostPath)) return NameTaken();
  if (Status refused = DirectoryRefuses(hostPath); !refused.ok()) return refused;
  Record(HeldChange::Kind::kCreate, dosPath);
  Leave(hostPath, true);
  OpenHeld(file, dosPath, hostPath, false);
  return Status::Ok();
}

// An empty optional means that this run has not touched the path, or that nothing is being held
// back, and the opening is left to the caller. A Status is the final answer.
std::optional<Status> HeldReopen(std::string_view dosPath, const std::string& hostPath, File& file, bool appending) {
  if (!held.on) return std::nullopt;
  auto at = held.entries.find(hostPath);
  if (at == held.entries.end()) return std::nullopt;
  // The run itself removed this entry: appending finds no file, while opening to empty makes it
  // anew and is recorded as a create, not as an emptying.
  if (!at->second) return appending ? Status::Error(kFileNotFound) : HeldCreate(dosPath, hostPath, file);
  if (!appending) Record(HeldChange::Kind::kEmpty, dosPath);
  OpenHeld(file, dosPath, hostPath, appending);
  return Status::Ok();
}

void HeldEmpty(std::string_view dosPath) { Record(HeldChange::Kind::kEmpty, dosPath); }

Status HeldCut(std::string_view dosPath, std::uint64_t length) {
  Record(HeldChange::Kind::kCut, dosPath);
  // Record has just appended the change, so back() is the cut that this length belongs to.
  held.changes.back().at = length;
  return Status::Ok();
}

Status HeldWrite(File& file, std::string_view bytes) {
  std::intptr_t handle = HostFile::handle(file);
  if (handle == -1) return Status::Error(kFileNotOpen);
  if (!HostFile::forOutput(file)) return Status::Error(kNotOpenForOutput);
  const std::string& dosPath = HostFile::dosPath(file);
  // Writes under one DOS path gather in a single change that stays where the first was recorded:
  // "ab" and then "cd" leave one change with "abcd". The paths are compared as spelled.
  for (HeldChange& change : held.changes) {
    if (change.kind != HeldChange::Kind::kWrite || change.dosPath != dosPath) continue;
    change.bytes += bytes;
    return Status::Ok();
  }
  Record(HeldChange::Kind::kWrite, dosPath);
  held.changes.back().bytes = bytes;
  return Status::Ok();
}

// Held bytes never reach the disk, so there is nothing to flush; only a closed file fails.
Status HeldFlush(File& file) { return HostFile::handle(file) == -1 ? Status::Error(kFileNotOpen) : Status::Ok(); }

// The erase is also the test: a handle that is not in the map removes nothing, and the empty
// optional tells the caller that this is no held file.
std::optional<Status> HeldClose(File& file) {
  std::intptr_t handle = HostFile::handle(file);
  if (held.files.erase(handle) == 0) return std::nullopt;
  file = File{};
  return Status::Ok();
}

Status HeldRename(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath, const std::string& to) {
  if (!Stands(from)) return MissingHere(from);
  // A rename of a path to itself is let through, since the entry standing at the target is the
  // source.
  if (from != to && Stands(to)) {
    Status taken = NameTaken();
    // The error becomes kAccessDenied, but the reason given by NameTaken is kept.
    return HostFailure(kAccessDenied, taken.detail()->reason);
  }
  if (Status refused = DirectoryRefuses(to); !refused.ok()) return refused;
  Record(HeldChange::Kind::kRename, fromDosPath, toDosPath);
  // The source is cleared before the target is set: when both are the same path, the entry must
  // end up present.
  Leave(from, false);
  Leave(to, true);
  return Status::Ok();
}

Status HeldDelete(std::string_view dosPath, const std::string& hostPath) {
  if (!Stands(hostPath)) return MissingHere(hostPath);
  if (Status refused = DirectoryRefuses(hostPath); !refused.ok()) return refused;
  Record(HeldChange::Kind::kRemove, dosPath);
  Leave(hostPath, false);
  return Status::Ok();
}

Status HeldRemoveOpened(File& file, std::string_view dosPath, std::uint32_t removeBelow) {
  if (HostFile::handle(file) == -1) return Status::Error(kFileNotOpen);
  std::string hostPath;
  if (Status mapped = HostPath(dosPath, hostPath); !mapped.ok()) return mapped;
  if (!Stands(hostPath)) return Status::Error(kFileNotFound);
  // A held file has no host object to ask for a stamp, so it counts as written now; a file that is
  // really open gives its own stamp below.
  std::uint32_t stamp = PackDateTime(Now());
  if (held.files.count(HostFile::handle(file)) == 0) {
    EntryIdentity identity;
    if (Status known = OpenedIdentity(file, identity); !known.ok()) return known;
    stamp = identity.stamp;
  }
  // The limit itself is not below: with removeBelow 500, stamp 499 is removed and 500 stays,
  // reported as not found. kAnyStamp lifts the limit.
  if (removeBelow != kAnyStamp && stamp >= removeBelow) return Status::Error(kFileNotFound);
  if (Status refused = DirectoryRefuses(hostPath); !refused.ok()) return refused;
  Record(HeldChange::Kind::kRemove, dosPath);
  Leave(hostPath, false);
  return Status::Ok();
}

}  // namespace platform
