// The host object that every backend implements and every wrapper wraps,
// and what platform/common shares on top of it. Only platform/ and the
// tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/paths.h"
#include "platform/platform.h"

namespace platform {

// What a FileAccess holds: the host's bits of who may read and write, the
// group they name and the owner, and the host's list of who may do what,
// where it keeps one.
struct HostAccess {
  std::uint32_t bits = 0;
  std::uint32_t group = 0;
  std::uint32_t owner = 0;
  std::string list;
};

// What names an entry whatever path leads to it, and its modification time
// packed as SearchDirectory packs it.
struct EntryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint32_t stamp = 0;
  bool SameEntry(const EntryIdentity& other) const { return volume == other.volume && index == other.index; }
};

// How a file was opened, which decides what may be done with it.
struct FileMode {
  bool forInput = false;
  bool forOutput = false;
  bool linkItself = false;  // a symbolic link opened as itself: neither read nor written
  bool appending = false;   // opened by OpenAppendUncut: every write lands at the end
};

// An open file as a host gives it: what a File holds. Each call is the
// host's own and returns a Status with the host's words; the checks of how
// the file was opened, the operation and the names are added above
// (platform/common). A wrapper (FileWrapper) hands every call on to the file
// it wraps and changes what it is made for. Destroyed without CloseFile, it
// keeps the host's handle until the process ends, as a file never closed.
// Only the main thread calls it, but for ReadAt and NextDataRegion, which
// several threads may call on one file at once.
class OpenedFile {
 public:
  OpenedFile(std::string_view dosPath, std::string hostPath, FileMode mode)
      : dosPath_(dosPath), hostPath_(std::move(hostPath)), mode_(mode) {}
  virtual ~OpenedFile() = default;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // The names it was opened by, for the failures of its calls.
  const std::string& dosPath() const { return dosPath_; }
  const std::string& hostPath() const { return hostPath_; }
  const FileMode& mode() const { return mode_; }

  // One read from the current position or at offset (got 0 at the end).
  virtual Status ReadBlock(void* buffer, std::size_t size, std::size_t& got) = 0;
  virtual Status ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) = 0;

  // Where the host's file system says the data lie at or after offset;
  // dataStart and dataEnd come in as "all data" and stay so where the host
  // cannot tell.
  virtual Status NextDataRegion(std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) = 0;

  // Changes: all bytes written (a file opened for appending under its lock,
  // a part cut short taken back), the written bytes made durable.
  virtual Status WriteBytes(std::string_view bytes) = 0;
  virtual Status FlushToDisk() = 0;

  // The length; the identity of the entry it holds (a link opened as itself
  // too); who may read and write it (AccessOf).
  virtual Status Length(std::uint64_t& length) = 0;
  virtual Status OpenedIdentity(EntryIdentity& identity) = 0;
  virtual Status AccessOf(FileAccess& access) = 0;

  // Changes. Empty: a file opened by OpenToEmpty cut to nothing; when that
  // fails, the file is closed. CutAt: a file opened by OpenAppendUncut cut
  // to length, while LockAppends holds its lock alone (exclusive) or beside
  // other appends; the rule of the cut is above (OpenAppend,
  // common/files.cpp).
  virtual Status Empty() = 0;
  virtual void LockAppends(bool exclusive) = 0;
  virtual void UnlockAppends() = 0;
  virtual Status CutAt(std::uint64_t length) = 0;

  // Lets go of the host's handle, also when the close reports a failure.
  virtual Status CloseFile() = 0;

 private:
  std::string dosPath_;
  std::string hostPath_;
  FileMode mode_;
};

// Hands every call on to the file it wraps; a wrapper overrides what it changes.
class FileWrapper : public OpenedFile {
 public:
  explicit FileWrapper(std::unique_ptr<OpenedFile> inner)
      : OpenedFile(inner->dosPath(), inner->hostPath(), inner->mode()), inner_(std::move(inner)) {}
  OpenedFile& inner() { return *inner_; }

  Status ReadBlock(void* b, std::size_t s, std::size_t& g) override { return inner_->ReadBlock(b, s, g); }
  Status ReadAt(std::uint64_t o, void* b, std::size_t s, std::size_t& g) override { return inner_->ReadAt(o, b, s, g); }
  Status NextDataRegion(std::uint64_t o, std::uint64_t& s, std::uint64_t& e) override {
    return inner_->NextDataRegion(o, s, e);
  }
  Status WriteBytes(std::string_view b) override { return inner_->WriteBytes(b); }
  Status FlushToDisk() override { return inner_->FlushToDisk(); }
  Status Length(std::uint64_t& l) override { return inner_->Length(l); }
  Status OpenedIdentity(EntryIdentity& i) override { return inner_->OpenedIdentity(i); }
  Status AccessOf(FileAccess& a) override { return inner_->AccessOf(a); }
  Status Empty() override { return inner_->Empty(); }
  void LockAppends(bool e) override { inner_->LockAppends(e); }
  void UnlockAppends() override { inner_->UnlockAppends(); }
  Status CutAt(std::uint64_t l) override { return inner_->CutAt(l); }
  Status CloseFile() override { return inner_->CloseFile(); }

 private:
  std::unique_ptr<OpenedFile> inner_;
};

// ---------------------------------------------------------------- the host
//
// The one object through which platform/common reaches the operating
// system. Each backend implements it with its host calls and nothing else
// (NativeHost, declared once in native_host.h); every rule the backends share is in
// platform/common, above it. The files it opens are objects of their own
// (OpenedFile). A wrapper (HostWrapper) hands every call on to another host
// and changes the few it is made for, wrapping the files it opens where it
// changes what they do: the check's WithholdingHost, a test's fault host.
// Each call returns a Status with the host's words; the operation and the
// DOS path are added above (Failed). Calls that change the disk are marked
// "changes"; the others only look. Only the main thread calls it.
class Host {
 public:
  virtual ~Host() = default;

  // The host path that a DOS path text names; 3 when it names none. AsGiven:
  // the last name taken as given, no entry of it in another case looked
  // for, so its directory is not read. The text is checked and parsed here
  // (platform/common/host.cpp), the same for every host; MapPath is the
  // backend's mapping of the parsed path.
  Status HostPath(std::string_view dosPath, std::string& hostPath);
  Status HostPathAsGiven(std::string_view dosPath, std::string& hostPath);
  virtual Status MapPath(const dos::DosPath& path, bool lookUpLast, std::string& hostPath) = 0;

  // The failure of a missing entry at hostPath: 3 when the directory that
  // should hold it is missing, else 2.
  virtual Status MissingEntry(const std::string& hostPath) = 0;

  // The reason to tell for a missing entry at hostPath (error 2 or 3), given
  // the host's words: the first directory on its way that is missing, or a
  // drive whose directory does not exist, where the host can tell.
  virtual std::string ExplainMissing(std::string_view dosPath, const std::string& hostPath,
                                     const std::string& words) = 0;

  // Names in hostDirectory that pattern matches, in the directory's own
  // order; false when the directory could not be read to its end.
  virtual bool ListNames(const std::string& hostDirectory, std::string_view pattern,
                         std::vector<std::string>& names) = 0;

  // The entries of hostDirectory that pattern and mask let through, as
  // SearchDirectory lists them, in any order: they are sorted above.
  virtual std::vector<DirectoryEntry> SearchDirectory(const std::string& hostDirectory, std::string_view pattern,
                                                      std::uint8_t mask) = 0;
  // The same for the entries among names, a kept listing of hostDirectory:
  // each looked at now, and one gone meanwhile not listed.
  virtual std::vector<DirectoryEntry> SearchNames(const std::string& hostDirectory,
                                                  const std::vector<std::string>& names, std::string_view pattern,
                                                  std::uint8_t mask) = 0;

  // Opening files on a host path already checked, by the names the file
  // keeps for its failures; on success file is the open file, which knows
  // how it was opened. OpenRecordFile: an existing regular file for reading
  // and writing, refused when read-only. OpenReadOnly: for reading only, a
  // read-only one too. OpenEntryForRemoval: as OpenRecordFile, or a symbolic
  // link at the name as itself (linkItself). OpenToEmpty: an existing
  // regular file for writing, never through a symbolic link at the name
  // (5), refused when read-only; 2 when nothing stands there.
  // OpenAppendUncut: OpenAppend's rules but the cut.
  virtual Status OpenRecordFile(std::string_view dosPath, const std::string& hostPath,
                                std::unique_ptr<OpenedFile>& file) = 0;
  virtual Status OpenReadOnly(std::string_view dosPath, const std::string& hostPath,
                              std::unique_ptr<OpenedFile>& file) = 0;
  virtual Status OpenEntryForRemoval(std::string_view dosPath, const std::string& hostPath,
                                     std::unique_ptr<OpenedFile>& file) = 0;
  virtual Status OpenToEmpty(std::string_view dosPath, const std::string& hostPath,
                             std::unique_ptr<OpenedFile>& file) = 0;
  virtual Status OpenAppendUncut(std::string_view dosPath, const std::string& hostPath,
                                 std::unique_ptr<OpenedFile>& file) = 0;

  // Changes. CreateNewFile: a new entry only (80 for any entry there), no
  // wider than noWiderThan. CreateTemporaryFile: the same, guarded as the run's
  // temporary file (CreateTemporaryFile).
  virtual Status CreateNewFile(std::string_view dosPath, const std::string& hostPath, const FileAccess& noWiderThan,
                               std::unique_ptr<OpenedFile>& file) = 0;
  virtual Status CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath,
                                     const FileAccess& noWiderThan, std::unique_ptr<OpenedFile>& file) = 0;
  virtual void ReleaseTemporaryFile() = 0;

  // The identity of what stands at hostPath now, a link itself and never
  // its target (false when nothing does).
  virtual bool IdentityAt(const std::string& hostPath, EntryIdentity& identity) = 0;

  // Changes. RenameNoReplace: renames without ever replacing an entry (80 when the name
  // is taken). MoveToFreshName: the same to a name that nobody else uses (a
  // hidden name just made up), in one step for the old name. DeleteFile: the
  // entry at hostPath, never a directory.
  virtual Status RenameNoReplace(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                                 const std::string& to) = 0;
  virtual Status MoveToFreshName(const std::string& from, const std::string& to) = 0;
  virtual Status DeleteFile(std::string_view dosPath, const std::string& hostPath) = 0;

  // Removes the entry at hostPath only while it is still the one file holds
  // and older than removeBelow (RemoveOpenedEntry); the rule is the same on
  // every host (platform/common/file_names.cpp), made of the calls above.
  virtual Status RemoveOpenedEntry(OpenedFile& file, std::string_view dosPath, const std::string& hostPath,
                                   std::uint32_t removeBelow);

  // Changes: the run's temporary file at hostPath cut to nothing
  // (EmptyTemporaryFile), whatever its permissions where the host still
  // holds it open; made of OpenToEmpty and Empty elsewhere.
  virtual Status EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath);

  // Renames the guarded temporary file without replacing (StoreTemporaryFile),
  // the same on every host (platform/common/file_names.cpp): the backend's
  // StartStoringTemporaryFile ends the process now, the file taken along,
  // when a request to end it came while the file was guarded, and from
  // then on such requests wait; EndStoringTemporaryFile, stored, lets the
  // file's guard go and keeps the requests waiting until the process ends,
  // and not stored, lets them act as before the store.
  virtual Status StoreTemporaryFile(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                                    const std::string& to);
  virtual void StartStoringTemporaryFile() = 0;
  virtual void EndStoringTemporaryFile(bool stored) = 0;

  // A number no other process is likely to pick, for a hidden name.
  virtual std::uint64_t RandomNumber(unsigned attempt) = 0;

  // Defers the requests to end the process (signals, console events)
  // until released, for a step that must not be left half done; nests.
  virtual void DeferEndingRequests() = 0;
  virtual void ResumeEndingRequests() = 0;

  // Looks, without changing anything: what stands at probe.hostPath, a
  // resolved path, as Probe tells it; whether any entry stands at hostPath
  // (a device name counts); what making or removing an entry in the
  // directory that holds hostPath would meet (3 when it is missing, 5 when
  // this process may not write there); what renaming or removing an entry
  // there would meet beyond that (5 for a directory that only takes new
  // entries); the failure of a name that is taken.
  virtual void Probe(PathProbe& probe) = 0;
  virtual bool EntryStands(const std::string& hostPath) = 0;
  virtual Status DirectoryRefuses(const std::string& hostPath) = 0;
  virtual Status DirectoryKeepsEntries(const std::string& hostPath) = 0;
  // What moving or removing the existing entry at hostPath would meet:
  // DirectoryRefuses, and the host's own bars to touching that entry there
  // (another user's entry in a shared directory, an append-only one).
  virtual Status RemovalRefused(const std::string& hostPath) = 0;
  virtual Status NameTaken() = 0;

  // The local date and time of the process, and the country's date order and
  // time separator (Now, GetCountryInfo).
  virtual DateTime Now() = 0;
  virtual bool GetCountryInfo(CountryInfo& info) = 0;

  // The process's words without the program name, as start-up took them
  // (ArgumentWords); a variable's text, false when it is unset, its name
  // checked above (GetEnvironment).
  virtual const std::vector<std::string>& ArgumentWords() = 0;
  virtual bool GetEnvironment(const std::string& name, std::string& value) = 0;

  // The console, as start-up found it; its attribute, line ends and failure
  // are kept above (common/console.cpp). Changes: ConsoleWrite shows code
  // page 437 text as this console shows it, then lineEnd's bytes as they
  // are, in one write; ShowAttribute and ClearScreen (only where colours
  // reach the screen) show the PC attribute, clear the screen in it;
  // ResetConsole gives the console its own colours back at the end.
  struct ConsoleKind {
    bool colours = false;      // colours and the clearing reach the screen
    bool drawsBlocks = false;  // ConsoleDrawsBlocks
    std::string_view lineEnd = "\n";
  };
  virtual ConsoleKind Console() = 0;
  virtual Status ConsoleWrite(std::string_view text, std::string_view lineEnd) = 0;
  virtual Status ShowAttribute(std::uint8_t attribute) = 0;
  virtual Status ClearScreen(std::uint8_t attribute) = 0;
  virtual void ResetConsole() = 0;
};

// Hands every call on to another host; a wrapper overrides what it changes.
class HostWrapper : public Host {
 public:
  explicit HostWrapper(Host& inner) : inner_(inner) {}
  Host& inner() { return inner_; }

  Status MapPath(const dos::DosPath& p, bool l, std::string& h) override { return inner_.MapPath(p, l, h); }
  Status MissingEntry(const std::string& h) override { return inner_.MissingEntry(h); }
  std::string ExplainMissing(std::string_view d, const std::string& h, const std::string& w) override {
    return inner_.ExplainMissing(d, h, w);
  }
  bool ListNames(const std::string& h, std::string_view p, std::vector<std::string>& n) override {
    return inner_.ListNames(h, p, n);
  }
  std::vector<DirectoryEntry> SearchDirectory(const std::string& h, std::string_view p, std::uint8_t m) override {
    return inner_.SearchDirectory(h, p, m);
  }
  std::vector<DirectoryEntry> SearchNames(const std::string& h, const std::vector<std::string>& n, std::string_view p,
                                          std::uint8_t m) override {
    return inner_.SearchNames(h, n, p, m);
  }
  Status OpenRecordFile(std::string_view d, const std::string& h, std::unique_ptr<OpenedFile>& f) override {
    return inner_.OpenRecordFile(d, h, f);
  }
  Status OpenReadOnly(std::string_view d, const std::string& h, std::unique_ptr<OpenedFile>& f) override {
    return inner_.OpenReadOnly(d, h, f);
  }
  Status OpenEntryForRemoval(std::string_view d, const std::string& h, std::unique_ptr<OpenedFile>& f) override {
    return inner_.OpenEntryForRemoval(d, h, f);
  }
  Status OpenToEmpty(std::string_view d, const std::string& h, std::unique_ptr<OpenedFile>& f) override {
    return inner_.OpenToEmpty(d, h, f);
  }
  Status OpenAppendUncut(std::string_view d, const std::string& h, std::unique_ptr<OpenedFile>& f) override {
    return inner_.OpenAppendUncut(d, h, f);
  }
  Status CreateNewFile(std::string_view d, const std::string& h, const FileAccess& a,
                       std::unique_ptr<OpenedFile>& f) override {
    return inner_.CreateNewFile(d, h, a, f);
  }
  Status CreateTemporaryFile(std::string_view d, const std::string& h, const FileAccess& a,
                             std::unique_ptr<OpenedFile>& f) override {
    return inner_.CreateTemporaryFile(d, h, a, f);
  }
  void ReleaseTemporaryFile() override { inner_.ReleaseTemporaryFile(); }
  bool IdentityAt(const std::string& h, EntryIdentity& i) override { return inner_.IdentityAt(h, i); }
  Status RenameNoReplace(std::string_view fd, const std::string& f, std::string_view td,
                         const std::string& t) override {
    return inner_.RenameNoReplace(fd, f, td, t);
  }
  Status MoveToFreshName(const std::string& f, const std::string& t) override { return inner_.MoveToFreshName(f, t); }
  Status DeleteFile(std::string_view d, const std::string& h) override { return inner_.DeleteFile(d, h); }
  Status EmptyTemporaryFile(std::string_view d, const std::string& h) override {
    return inner_.EmptyTemporaryFile(d, h);
  }
  std::uint64_t RandomNumber(unsigned a) override { return inner_.RandomNumber(a); }
  void StartStoringTemporaryFile() override { inner_.StartStoringTemporaryFile(); }
  void EndStoringTemporaryFile(bool stored) override { inner_.EndStoringTemporaryFile(stored); }
  void DeferEndingRequests() override { inner_.DeferEndingRequests(); }
  void ResumeEndingRequests() override { inner_.ResumeEndingRequests(); }
  void Probe(PathProbe& p) override { inner_.Probe(p); }
  bool EntryStands(const std::string& h) override { return inner_.EntryStands(h); }
  Status DirectoryRefuses(const std::string& h) override { return inner_.DirectoryRefuses(h); }
  Status DirectoryKeepsEntries(const std::string& h) override { return inner_.DirectoryKeepsEntries(h); }
  Status RemovalRefused(const std::string& h) override { return inner_.RemovalRefused(h); }
  Status NameTaken() override { return inner_.NameTaken(); }
  DateTime Now() override { return inner_.Now(); }
  bool GetCountryInfo(CountryInfo& i) override { return inner_.GetCountryInfo(i); }
  const std::vector<std::string>& ArgumentWords() override { return inner_.ArgumentWords(); }
  bool GetEnvironment(const std::string& n, std::string& v) override { return inner_.GetEnvironment(n, v); }
  ConsoleKind Console() override { return inner_.Console(); }
  Status ConsoleWrite(std::string_view t, std::string_view e) override { return inner_.ConsoleWrite(t, e); }
  Status ShowAttribute(std::uint8_t a) override { return inner_.ShowAttribute(a); }
  Status ClearScreen(std::uint8_t a) override { return inner_.ClearScreen(a); }
  void ResetConsole() override { inner_.ResetConsole(); }

 private:
  Host& inner_;
};

// The host of this system, the backend's own (one per process).
Host& SystemHost();

// The host that every operation of platform.h goes through: the system's,
// or the one put in its place (a wrapper), from the main thread before the
// operations it is to see; nullptr puts the system's back.
Host& TheHost();
void UseHost(Host* host);

// Defers the requests to end the process of a host (the one in use unless
// named) for a scope: the one guard every step that must not be left half
// done holds.
class EndingRequestsDeferred {
 public:
  explicit EndingRequestsDeferred(Host& host = TheHost()) : host_(host) { host_.DeferEndingRequests(); }
  ~EndingRequestsDeferred() { host_.ResumeEndingRequests(); }
  EndingRequestsDeferred(const EndingRequestsDeferred&) = delete;
  EndingRequestsDeferred& operator=(const EndingRequestsDeferred&) = delete;

 private:
  Host& host_;
};

// ---------------------------------------------------------------- the host's path syntax, given by the backend

// A directory's host path without a trailing separator, so that every
// spelling of it compares alike.
std::string TrimmedDirectory(std::string_view hostDirectory);

// The directory that holds hostPath: "." for a bare name, a root itself.
std::string ParentOf(const std::string& hostPath);

// hostPath split into its directory (empty for none) and its last name.
void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name);

// Whether the host's file system takes the two names for one entry.
bool SameHostName(std::string_view a, std::string_view b);

// The failure of a host call: its DOS number and the host's words for it
// (its own error code's text, or words of our own), made where the call
// failed; Failed adds the operation and the paths.
Status HostFailure(int error, std::string_view words);

// The failure's number alone, for a call that tells no detail.
Status Bare(const Status& failure);

// ---------------------------------------------------------------- shared, in platform/common

// HostPath for a path that is to name a file. A DOS path that ends in a
// separator names a directory and is refused as one: 5, or 3 when the
// directory that would hold it is missing.
Status FileHostPath(std::string_view dosPath, std::string& hostPath);

// The hidden name to which RemoveOpenedEntry moves an entry before it judges
// it: ".xferwat-", the random number as 16 small hexadecimal digits, ".del";
// no search for "*.NOT" matches it, and no run removes one it did not make.
std::string AsideName(std::uint64_t random);

// The kept names of hostDirectory (read on the first call) when it is a
// directory that KeepDirectoryNames keeps; nullptr for any other, and
// while its listing cannot be read.
const std::vector<std::string>* KeptNames(const std::string& hostDirectory);

// True while KeepDirectoryNames keeps hostDirectory, read or not.
bool NamesKept(const std::string& hostDirectory);

// Keeps the kept names true to what the program itself did: the entry at
// hostPath is now there (present) or gone.
void NoteEntry(const std::string& hostPath, bool present);

// The Status of a failed operation ("opening", "reading", ...) on dosPath,
// which resolved to hostPath (empty: to none): the failure's number with the
// host's words that it carries (words of our own where it carries none);
// success stays success. FailedOn takes the paths the open file was named by.
Status Failed(const Status& failure, std::string_view operation, std::string_view dosPath, const std::string& hostPath);
Status FailedOn(const Status& failure, std::string_view operation, const OpenedFile& file);

}  // namespace platform
