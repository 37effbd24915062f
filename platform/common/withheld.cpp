// The check's host: a wrapper of the real one that answers every call that
// would change the disk from the real host's looks at the entry and its
// directory, records the change and withholds it. The entries it made,
// moved and removed stand so for the later steps of the run, so that the
// run goes on as the real one would; reading and looking stay real. Its
// console can be muted.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Below every handle a host gives (descriptors are positive, Windows' pseudo
// handles small negatives): a withheld file's handle names no host object.
constexpr std::intptr_t kFirstWithheldHandle = -0x10000;

class WithholdingHost final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  const std::vector<WithheldChange>& changes() const { return changes_; }

  // While muted (MuteConsole), the console takes every write and shows none.
  bool muted = false;
  Status ConsoleWrite(std::string_view t, std::string_view e) override {
    return muted ? Status::Ok() : inner().ConsoleWrite(t, e);
  }
  Status ShowAttribute(std::uint8_t a) override { return muted ? Status::Ok() : inner().ShowAttribute(a); }
  Status ClearScreen(std::uint8_t a) override { return muted ? Status::Ok() : inner().ClearScreen(a); }

  Status OpenEntryForRemoval(const std::string& hostPath, File& file) override {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return inner().OpenEntryForRemoval(hostPath, file);
    if (!at->second) return MissingHere(hostPath);
    OpenWithheld(file, false);
    return Status::Ok();
  }

  Status OpenToEmpty(const std::string& hostPath, File& file) override {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return inner().OpenToEmpty(hostPath, file);
    if (!at->second) return Status::Error(kFileNotFound);
    OpenWithheld(file, false);
    return Status::Ok();
  }

  Status OpenAppendUncut(const std::string& hostPath, File& file) override {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return inner().OpenAppendUncut(hostPath, file);
    if (!at->second) return Status::Error(kFileNotFound);
    OpenWithheld(file, true);
    return Status::Ok();
  }

  Status CreateNewFile(std::string_view dosPath, const std::string& hostPath, File& file, const FileAccess&) override {
    if (Stands(hostPath)) return inner().NameTaken();
    if (Status refused = inner().DirectoryRefuses(hostPath); !refused.ok()) return refused;
    Record(WithheldChange::Kind::kCreate, dosPath);
    entries_[hostPath] = true;
    OpenWithheld(file, false);
    return Status::Ok();
  }

  // The run's temporary file is withheld like any other; no request to end
  // the process can find a file on the disk to remove.
  Status CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath, File& file,
                             const FileAccess& noWiderThan) override {
    return CreateNewFile(dosPath, hostPath, file, noWiderThan);
  }
  void ReleaseTemporaryFile() override {}
  void StartStoringTemporaryFile() override {}
  void EndStoringTemporaryFile(bool) override {}

  Status Empty(File& file) override {
    Record(WithheldChange::Kind::kEmpty, HostFile::dosPath(file));
    return Status::Ok();
  }

  // The cut the real call would make, at the end mark found in the same tail;
  // a file of the check's own is empty on the disk and has no tail.
  void LockAppends(File& file, bool exclusive) override {
    if (!IsWithheld(file)) inner().LockAppends(file, exclusive);
  }
  void UnlockAppends(File& file) override {
    if (!IsWithheld(file)) inner().UnlockAppends(file);
  }
  Status CutAt(File& file, std::uint64_t length) override {
    if (IsWithheld(file)) return Status::Ok();
    Record(WithheldChange::Kind::kCut, HostFile::dosPath(file));
    changes_.back().at = length;
    return Status::Ok();
  }
  Status Length(File& file, std::uint64_t& length) override {
    if (!IsWithheld(file)) return inner().Length(file, length);
    length = 0;
    return Status::Ok();
  }

  Status CloseFile(File& file) override {
    if (withheld_.erase(HostFile::handle(file)) == 0) return inner().CloseFile(file);
    HostFile::handle(file) = -1;
    return Status::Ok();
  }

  // Every byte written to one file is one change, where its first write stood.
  Status WriteBytes(File& file, std::string_view bytes) override {
    const std::string& dosPath = HostFile::dosPath(file);
    for (WithheldChange& change : changes_) {
      if (change.kind != WithheldChange::Kind::kWrite || change.dosPath != dosPath) continue;
      change.bytes += bytes;
      return Status::Ok();
    }
    Record(WithheldChange::Kind::kWrite, dosPath);
    changes_.back().bytes = bytes;
    return Status::Ok();
  }

  Status FlushToDisk(File&) override { return Status::Ok(); }

  Status RenameNoReplace(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                         const std::string& to) override {
    if (!Stands(from)) return MissingHere(from);
    if (from != to && Stands(to)) return inner().NameTaken();
    if (Status refused = Refuses(to); !refused.ok()) return refused;
    Record(WithheldChange::Kind::kRename, fromDosPath, toDosPath);
    entries_[from] = false;
    entries_[to] = true;
    return Status::Ok();
  }

  Status DeleteFile(std::string_view dosPath, const std::string& hostPath) override {
    if (!Stands(hostPath)) return MissingHere(hostPath);
    if (Status refused = Refuses(hostPath); !refused.ok()) return refused;
    Record(WithheldChange::Kind::kRemove, dosPath);
    entries_[hostPath] = false;
    return Status::Ok();
  }

  Status EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) override {
    if (!Stands(hostPath)) return MissingHere(hostPath);
    Record(WithheldChange::Kind::kEmpty, dosPath);
    return Status::Ok();
  }

  // Judged as the real removal judges: still there, still old enough, in a
  // directory that may be written. A file the run made itself is new.
  // A refusal is told as the move to the hidden name would meet it.
  Status RemoveOpenedEntry(File& file, std::string_view dosPath, const std::string& hostPath,
                           std::uint32_t removeBelow) override {
    return Failed(JudgeRemoval(file, dosPath, hostPath, removeBelow), "renaming to a hidden name", dosPath, hostPath);
  }

 private:
  Status JudgeRemoval(File& file, std::string_view dosPath, const std::string& hostPath, std::uint32_t removeBelow) {
    if (!Stands(hostPath)) return Status::Error(kFileNotFound);
    std::uint32_t stamp = PackDateTime(Now());
    if (!IsWithheld(file)) {
      EntryIdentity identity;
      if (Status known = inner().OpenedIdentity(file, identity); !known.ok()) return known;
      stamp = identity.stamp;
    }
    if (removeBelow != kAnyStamp && stamp >= removeBelow) return Status::Error(kFileNotFound);
    // An entry the run made itself it may move; any other the host may bar.
    bool own = entries_.count(hostPath) != 0;
    if (Status refused = own ? Refuses(hostPath) : inner().RemovalRefused(hostPath); !refused.ok()) return refused;
    Record(WithheldChange::Kind::kRemove, dosPath);
    entries_[hostPath] = false;
    return Status::Ok();
  }

  bool Stands(const std::string& hostPath) {
    auto at = entries_.find(hostPath);
    return at != entries_.end() ? at->second : inner().EntryStands(hostPath);
  }

  // What renaming or removing an entry at hostPath would meet.
  Status Refuses(const std::string& hostPath) {
    if (Status refused = inner().DirectoryRefuses(hostPath); !refused.ok()) return refused;
    return inner().DirectoryKeepsEntries(hostPath);
  }

  bool IsWithheld(const File& file) const { return withheld_.count(HostFile::handle(file)) != 0; }

  // What a missing entry fails with: 3 when its directory is missing too.
  Status MissingHere(const std::string& hostPath) {
    Status refused = inner().DirectoryRefuses(hostPath);
    return refused.error() == kPathNotFound ? refused : Status::Error(kFileNotFound);
  }

  void Record(WithheldChange::Kind kind, std::string_view dosPath, std::string_view toDosPath = {}) {
    WithheldChange change;
    change.kind = kind;
    change.dosPath = dosPath;
    change.toDosPath = toDosPath;
    changes_.push_back(change);
  }

  void OpenWithheld(File& file, bool appending) {
    std::intptr_t handle = nextHandle_--;
    HostFile::handle(file) = handle;
    HostFile::forInput(file) = false;
    HostFile::forOutput(file) = true;
    HostFile::linkItself(file) = false;
    HostFile::appending(file) = appending;
    withheld_.insert(handle);
  }

  std::vector<WithheldChange> changes_;
  std::map<std::string, bool> entries_;  // host path: present as the withholding run left it
  std::set<std::intptr_t> withheld_;     // the handles of withheld files
  std::intptr_t nextHandle_ = kFirstWithheldHandle;
};

WithholdingHost* withholding = nullptr;

}  // namespace

void WithholdChanges() {
  static WithholdingHost host(TheHost());
  withholding = &host;
  UseHost(&host);
}

void MuteConsole(bool muted) {
  if (withholding != nullptr) withholding->muted = muted;
}

const std::vector<WithheldChange>& WithheldChanges() {
  static const std::vector<WithheldChange> none;
  return withholding != nullptr ? withholding->changes() : none;
}

}  // namespace platform
