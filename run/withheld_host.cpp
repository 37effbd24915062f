// The check's host: a wrapper of the real one that answers every call that
// would change the disk from the real host's looks at the entry and its
// directory, records the change and withholds it. The entries it made,
// moved and removed stand so for the later steps of the run, so that the
// run goes on as the real one would; reading and looking stay real. Its
// console can be muted.
#include <cstdint>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/withheld_host.h"

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace run {
namespace {

using namespace platform;  // the seam's own types, wrapped call for call

// The changes a check withholds, in the order the run made them.
class ChangeLog {
 public:
  const std::vector<WithheldChange>& changes() const { return changes_; }

  WithheldChange& Record(WithheldChange::Kind kind, std::string_view dosPath, std::string_view toDosPath = {}) {
    WithheldChange change;
    change.kind = kind;
    change.dosPath = dosPath;
    change.toDosPath = toDosPath;
    changes_.push_back(change);
    return changes_.back();
  }

  // Every byte written to one file is one change, where its first write stood.
  Status Write(std::string_view dosPath, std::string_view bytes) {
    for (WithheldChange& change : changes_) {
      if (change.kind != WithheldChange::Kind::kWrite || change.dosPath != dosPath) continue;
      change.bytes += bytes;
      return Status::Ok();
    }
    Record(WithheldChange::Kind::kWrite, dosPath).bytes = bytes;
    return Status::Ok();
  }

  Status Empty(std::string_view dosPath) {
    Record(WithheldChange::Kind::kEmpty, dosPath);
    return Status::Ok();
  }

 private:
  std::vector<WithheldChange> changes_;
};

// A real file opened while changes are withheld: its reads and looks stay
// real, its changes are recorded instead of made.
class RecordingFile final : public FileWrapper {
 public:
  RecordingFile(ChangeLog& log, std::unique_ptr<OpenedFile> real) : FileWrapper(std::move(real)), log_(log) {}

  Status WriteBytes(std::string_view bytes) override { return log_.Write(dosPath(), bytes); }
  Status FlushToDisk() override { return Status::Ok(); }
  Status Empty() override { return log_.Empty(dosPath()); }
  // The cut the real call would make, at the end mark found in the same tail.
  Status CutAt(std::uint64_t length) override {
    log_.Record(WithheldChange::Kind::kCut, dosPath()).at = length;
    return Status::Ok();
  }

 private:
  ChangeLog& log_;
};

// A file the check made itself: it stands on no disk, so it is empty and
// new, has no tail to cut, and what is written to it is recorded.
class MadeFile final : public OpenedFile {
 public:
  MadeFile(ChangeLog& log, Host& host, std::string_view dosPath, const std::string& hostPath, bool appending)
      : OpenedFile(dosPath, hostPath, FileMode{.forOutput = true, .appending = appending}), log_(log), host_(host) {}

  // Not open for input: no read reaches it.
  Status ReadBlock(void*, std::size_t, std::size_t&) override { return Status::Ok(); }
  Status ReadAt(std::uint64_t, void*, std::size_t, std::size_t&) override { return Status::Ok(); }
  Status NextDataRegion(std::uint64_t, std::uint64_t&, std::uint64_t&) override { return Status::Ok(); }
  Status AccessOf(FileAccess&) override { return Status::Ok(); }
  Status Length(std::uint64_t& length) override {
    length = 0;
    return Status::Ok();
  }
  Status OpenedIdentity(EntryIdentity& identity) override {
    identity = EntryIdentity{};
    identity.stamp = PackDateTime(host_.Now());
    return Status::Ok();
  }

  Status WriteBytes(std::string_view bytes) override { return log_.Write(dosPath(), bytes); }
  Status FlushToDisk() override { return Status::Ok(); }
  Status Empty() override { return log_.Empty(dosPath()); }
  void LockAppends(bool) override {}
  void UnlockAppends() override {}
  Status CutAt(std::uint64_t) override { return Status::Ok(); }
  Status CloseFile() override { return Status::Ok(); }

 private:
  ChangeLog& log_;
  Host& host_;
};

class WithholdingHost final : public HostWrapper {
 public:
  using HostWrapper::HostWrapper;

  const std::vector<WithheldChange>& changes() const { return log_.changes(); }

  // While muted (MuteConsole), the console takes every write and shows none.
  bool muted = false;
  Status ConsoleWrite(std::string_view t, std::string_view e) override {
    return muted ? Status::Ok() : inner().ConsoleWrite(t, e);
  }
  Status ShowAttribute(std::uint8_t a) override { return muted ? Status::Ok() : inner().ShowAttribute(a); }
  Status ClearScreen(std::uint8_t a) override { return muted ? Status::Ok() : inner().ClearScreen(a); }

  Status OpenRecordFile(std::string_view dosPath, const std::string& hostPath,
                        std::unique_ptr<OpenedFile>& file) override {
    return Wrapped(inner().OpenRecordFile(dosPath, hostPath, file), file);
  }
  Status OpenReadOnly(std::string_view dosPath, const std::string& hostPath,
                      std::unique_ptr<OpenedFile>& file) override {
    return Wrapped(inner().OpenReadOnly(dosPath, hostPath, file), file);
  }

  Status OpenEntryForRemoval(std::string_view dosPath, const std::string& hostPath,
                             std::unique_ptr<OpenedFile>& file) override {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return Wrapped(inner().OpenEntryForRemoval(dosPath, hostPath, file), file);
    if (!at->second) return MissingHere(hostPath);
    file = Made(dosPath, hostPath, false);
    return Status::Ok();
  }

  Status OpenToEmpty(std::string_view dosPath, const std::string& hostPath,
                     std::unique_ptr<OpenedFile>& file) override {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return Wrapped(inner().OpenToEmpty(dosPath, hostPath, file), file);
    if (!at->second) return Status::Error(kFileNotFound);
    file = Made(dosPath, hostPath, false);
    return Status::Ok();
  }

  Status OpenAppendUncut(std::string_view dosPath, const std::string& hostPath,
                         std::unique_ptr<OpenedFile>& file) override {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return Wrapped(inner().OpenAppendUncut(dosPath, hostPath, file), file);
    if (!at->second) return Status::Error(kFileNotFound);
    file = Made(dosPath, hostPath, true);
    return Status::Ok();
  }

  Status CreateNewFile(std::string_view dosPath, const std::string& hostPath, const FileAccess&,
                       std::unique_ptr<OpenedFile>& file) override {
    if (Stands(hostPath)) return inner().NameTaken();
    if (Status refused = inner().DirectoryRefuses(hostPath); !refused.ok()) return refused;
    log_.Record(WithheldChange::Kind::kCreate, dosPath);
    entries_[hostPath] = true;
    file = Made(dosPath, hostPath, false);
    return Status::Ok();
  }

  // The run's temporary file is withheld like any other; no request to end
  // the process can find a file on the disk to remove.
  Status CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath, const FileAccess& noWiderThan,
                             std::unique_ptr<OpenedFile>& file) override {
    return CreateNewFile(dosPath, hostPath, noWiderThan, file);
  }
  void ReleaseTemporaryFile() override {}
  void StartStoringTemporaryFile() override {}
  void EndStoringTemporaryFile(bool) override {}

  Status RenameNoReplace(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                         const std::string& to) override {
    if (!Stands(from)) return MissingHere(from);
    if (from != to && Stands(to)) return inner().NameTaken();
    if (Status refused = Refuses(to); !refused.ok()) return refused;
    log_.Record(WithheldChange::Kind::kRename, fromDosPath, toDosPath);
    entries_[from] = false;
    entries_[to] = true;
    return Status::Ok();
  }

  Status DeleteFile(std::string_view dosPath, const std::string& hostPath) override {
    if (!Stands(hostPath)) return MissingHere(hostPath);
    if (Status refused = Refuses(hostPath); !refused.ok()) return refused;
    log_.Record(WithheldChange::Kind::kRemove, dosPath);
    entries_[hostPath] = false;
    return Status::Ok();
  }

  Status EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) override {
    if (!Stands(hostPath)) return MissingHere(hostPath);
    return log_.Empty(dosPath);
  }

  // Judged as the real removal judges: still there, still old enough, in a
  // directory that may be written. A file the run made itself is new.
  // A refusal is told as the move to the hidden name would meet it.
  Status RemoveOpenedEntry(OpenedFile& file, std::string_view dosPath, const std::string& hostPath,
                           std::uint32_t removeBelow) override {
    return Failed(JudgeRemoval(file, dosPath, hostPath, removeBelow), "renaming to a hidden name", dosPath, hostPath);
  }

 private:
  Status JudgeRemoval(OpenedFile& file, std::string_view dosPath, const std::string& hostPath,
                      std::uint32_t removeBelow) {
    if (!Stands(hostPath)) return Status::Error(kFileNotFound);
    EntryIdentity identity;
    if (Status known = file.OpenedIdentity(identity); !known.ok()) return known;
    if (removeBelow != kAnyStamp && identity.stamp >= removeBelow) return Status::Error(kFileNotFound);
    // An entry the run made itself it may move; any other the host may bar.
    bool own = entries_.count(hostPath) != 0;
    if (Status refused = own ? Refuses(hostPath) : inner().RemovalRefused(hostPath); !refused.ok()) return refused;
    log_.Record(WithheldChange::Kind::kRemove, dosPath);
    entries_[hostPath] = false;
    return Status::Ok();
  }

  // A real file just opened, its changes withheld from now on.
  Status Wrapped(const Status& opened, std::unique_ptr<OpenedFile>& file) {
    if (opened.ok()) file = std::make_unique<RecordingFile>(log_, std::move(file));
    return opened;
  }

  std::unique_ptr<OpenedFile> Made(std::string_view dosPath, const std::string& hostPath, bool appending) {
    return std::make_unique<MadeFile>(log_, *this, dosPath, hostPath, appending);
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

  // What a missing entry fails with: 3 when its directory is missing too.
  Status MissingHere(const std::string& hostPath) {
    Status refused = inner().DirectoryRefuses(hostPath);
    return refused.error() == kPathNotFound ? refused : Status::Error(kFileNotFound);
  }

  ChangeLog log_;
  std::map<std::string, bool> entries_;  // host path: present as the withholding run left it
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

}  // namespace run
