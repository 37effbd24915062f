// A host held in memory, for unit tests that need a DOS tree but not the
// disk: drives of directories and files, a clock that is set, the country
// the test names, and a console that keeps what the program shows. No file
// or console call reaches the system, so a test lays out exactly the tree it
// means, in microseconds, and sees exactly what the program left and said.
// Host paths have the POSIX form the backend's path syntax expects: drive C:
// is the directory "/C" (another drive is there once MakeDirectory("/D")). Names are looked up without regard to the case of
// A to Z, as the backends do; an open file keeps its bytes when its entry
// is removed or renamed, as on POSIX. One thread at a time, but for ReadAt.
// What it does not hold itself (the environment, the process's words) is
// the system host's: it wraps it for those calls alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "dos/wildcard.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace fixtures {

// Keeps a whole tree as one flat map from full host path to a shared entry, a directory being an
// entry without bytes. The test fills and inspects that map directly; the program reaches it
// through the host calls, where MapPath turns a DOS path into a key as stored and the opening,
// searching and renaming calls then look that key up exactly. An opened file shares its entry with
// the map, so what it writes shows in Read at once, before any flush or close. Entries take their
// stamps from a clock that moves only by SetNow, so a test sets the clock before it makes or
// writes the files whose times matter.
class MemoryHost : public platform::HostWrapper {
 public:
  using Status = platform::Status;
  using Opened = std::unique_ptr<platform::OpenedFile>;

  // The members have their initial values before this body runs, so /C gets index 1 and the stamp
  // of the default clock, which a later SetNow leaves as it is.
  MemoryHost() : HostWrapper(platform::SystemHost()) { MakeDirectory("/C"); }

  // ------------------------------------------------ the test's side

  // A directory and every one above it.
  void MakeDirectory(const std::string& hostPath) {
    // The search starts after the leading slash, so "/" itself gets no entry: "/C/FD/NETMAIL"
    // makes "/C" and "/C/FD" here and the full path after the loop. The path must not end in a
    // slash, or the key would keep it and no lookup without it would match.
    std::size_t at = 0;
    while ((at = hostPath.find('/', at + 1)) != std::string::npos) Ensure(hostPath.substr(0, at));
    Ensure(hostPath);
  }
  // A file with these bytes, its directories made; stamp 0: the clock's now.
  void WriteFile(const std::string& hostPath, std::string_view bytes, std::uint32_t stamp = 0) {
    std::string directory, name;
    platform::SplitHostPath(hostPath, directory, name);
    MakeDirectory(directory);
    // A path that already stands gets a new entry, not new bytes in the old one: its read-only
    // mark is gone, its index is new, and a file opened earlier goes on with the old bytes.
    auto entry = std::make_shared<Entry>();
    entry->bytes = bytes;
    entry->stamp = stamp != 0 ? stamp : platform::PackDateTime(now_);
    entry->index = ++lastIndex_;
    entries_[hostPath] = entry;
  }
  // The entry must exist and be spelled as stored, here and in SetStamp: Find gives nullptr for a
  // missing one, and the result is used without a test.
  void SetReadOnly(const std::string& hostPath, bool readOnly = true) { Find(hostPath)->readOnly = readOnly; }
  void SetStamp(const std::string& hostPath, std::uint32_t stamp) { Find(hostPath)->stamp = stamp; }
  // The bytes of a file; nullopt when none stands there.
  std::optional<std::string> Read(const std::string& hostPath) const {
    // Matches the spelling exactly, unlike MapPath, so a test also sees in which case the program
    // wrote a name. A directory gives nullopt too.
    auto at = entries_.find(hostPath);
    if (at == entries_.end() || at->second->directory) return std::nullopt;
    return at->second->bytes;
  }
  // The names in a directory, in byte order.
  std::vector<std::string> Names(const std::string& hostDirectory) const {
    std::vector<std::string> names;
    // The map is sorted by full path, and children of one directory share its prefix, so their
    // names come out sorted as well. For "/C/FD", "/C/FD/FD.LOG" is cut at 6 and gives "FD.LOG".
    for (const auto& [path, entry] : entries_) {
      if (IsChild(path, hostDirectory)) names.push_back(path.substr(hostDirectory.size() + 1));
    }
    return names;
  }
  // Files the program holds open.
  int OpenFiles() const { return *open_; }

  // What the program showed on the console, each line with its end.
  const std::string& ConsoleText() const { return console_; }

  // Touches only what is made or written from now on; standing entries keep their stamps.
  void SetNow(const platform::DateTime& now) { now_ = now; }
  void SetCountry(const platform::CountryInfo& country) { country_ = country; }

  // ------------------------------------------------ the host

  Status MapPath(const dos::DosPath& path, bool lookUpLast, std::string& hostPath) override {
    hostPath = "/";
    // A path without a drive goes under /C. Only a drive that was named is checked for being
    // there.
    hostPath += path.onDrive ? dos::UpperCase(path.drive) : 'C';
    if (path.onDrive && !entries_.contains(hostPath)) {
      return platform::HostFailure(platform::kPathNotFound, std::string("no drive ") + hostPath.substr(1));
    }
    // Once one component is not found, nothing below it can be, so the rest is appended as given.
    // That is still Ok: the call that uses the path reports what is missing.
    bool missing = false;
    for (std::size_t i = 0; i < path.components.size(); ++i) {
      std::string spelling(path.components[i]);
      // Leaves the last name as the caller spelled it, as a name about to be created needs. With
      // "/C/FD/Setup.fd" standing, C:\fd\SETUP.FD maps to "/C/FD/Setup.fd" when the last name is
      // looked up and to "/C/FD/SETUP.FD" when not.
      if (!lookUpLast && i + 1 == path.components.size()) missing = true;
      if (!missing && spelling != "." && spelling != "..") {
        std::optional<std::string> found = Spelling(hostPath, spelling);
        if (found) {
          spelling = *found;
        } else {
          missing = true;
        }
      }
      hostPath += "/" + spelling;
    }
    return Status::Ok();
  }
  Status MissingEntry(const std::string& hostPath) override {
    // The parent decides which error the program sees: with the directory there only the file is
    // missing, without it the path is.
    return platform::HostFailure(IsDirectory(Parent(hostPath)) ? platform::kFileNotFound : platform::kPathNotFound,
                                 "No such file or directory");
  }
  std::string ExplainMissing(std::string_view, const std::string&, const std::string& words) override {
    return words;
  }

  bool ListNames(const std::string& hostDirectory, std::string_view pattern, std::vector<std::string>& names) override {
    // Cleared before the test, so a failed call leaves no names of an earlier one. An existing
    // directory without a match is true with an empty list.
    names.clear();
    if (!IsDirectory(hostDirectory)) return false;
    for (const std::string& name : Names(hostDirectory)) {
      if (dos::MatchesWildcard(name, pattern)) names.push_back(name);
    }
    return true;
  }
  std::vector<platform::DirectoryEntry> SearchDirectory(const std::string& hostDirectory, std::string_view pattern,
                                                        std::uint8_t mask) override {
    return SearchNames(hostDirectory, Names(hostDirectory), pattern, mask);
  }
  std::vector<platform::DirectoryEntry> SearchNames(const std::string& hostDirectory,
                                                    const std::vector<std::string>& names, std::string_view pattern,
                                                    std::uint8_t mask) override {
    std::vector<platform::DirectoryEntry> listed;
    for (const std::string& name : names) {
      if (!dos::MatchesWildcard(name, pattern)) continue;
      auto found = entries_.find(hostDirectory + "/" + name);
      // The names may come from an earlier listing; one removed since then is passed over, not
      // reported.
      if (found == entries_.end()) continue;
      const Entry& entry = *found->second;
      std::uint8_t attributes = entry.directory ? platform::kDirectory : platform::kArchive;
      if (entry.readOnly) attributes |= platform::kReadOnly;
      if (name.starts_with('.')) attributes |= platform::kHidden;
      // Every attribute but read-only and archive must be asked for in the mask. A mask of 0 lists
      // plain files, kDirectory adds directories to them, and a directory whose name starts with a
      // dot needs kHidden as well.
      if ((attributes & ~(mask | platform::kReadOnly | platform::kArchive)) != 0) continue;
      listed.push_back({name, entry.stamp, attributes});
    }
    return listed;
  }

  Status OpenRecordFile(std::string_view d, const std::string& h, Opened& f) override {
    return Open(d, h, f, {true, true, false, false});
  }
  Status OpenReadOnly(std::string_view d, const std::string& h, Opened& f) override {
    return Open(d, h, f, {true, false, false, false});
  }
  Status OpenEntryForRemoval(std::string_view d, const std::string& h, Opened& f) override {
    return Open(d, h, f, {true, true, false, false});
  }
  // Opening leaves the bytes alone; they go when Empty is called on the file.
  Status OpenToEmpty(std::string_view d, const std::string& h, Opened& f) override {
    return Open(d, h, f, {false, true, false, false});
  }
  Status OpenAppendUncut(std::string_view d, const std::string& h, Opened& f) override {
    if (!entries_.contains(h)) {
      // Must come before WriteFile, which makes missing directories itself and would let an open
      // in a missing directory succeed.
      if (Status refused = DirectoryRefuses(h); !refused.ok()) return refused;
      WriteFile(h, "");
    }
    return Open(d, h, f, {true, true, false, true});
  }
  Status CreateNewFile(std::string_view d, const std::string& h, const platform::FileAccess&, Opened& f) override {
    // The directory is tested first, so a missing one is reported as such and is not made by
    // WriteFile below. The access asked for is not kept.
    if (Status refused = DirectoryRefuses(h); !refused.ok()) return refused;
    if (entries_.contains(h)) return NameTaken();
    WriteFile(h, "");
    return Open(d, h, f, {false, true, false, false});
  }
  Status CreateTemporaryFile(std::string_view d, const std::string& h, const platform::FileAccess& a,
                             Opened& f) override {
    // A temporary file is an ordinary entry, so Names shows it, and one the program leaves behind
    // stays for the test to find.
    return CreateNewFile(d, h, a, f);
  }
  void ReleaseTemporaryFile() override {}
  bool IdentityAt(const std::string& h, platform::EntryIdentity& identity) override {
    auto at = entries_.find(h);
    if (at == entries_.end()) return false;
    // The index goes with the entry through a rename, while a file made anew under the same name
    // gets another, so the two can be told apart. The first value is the same for every entry.
    identity = {1, at->second->index, at->second->stamp};
    return true;
  }

  Status RenameNoReplace(std::string_view, const std::string& from, std::string_view, const std::string& to) override {
    return Rename(from, to);
  }
  Status MoveToFreshName(const std::string& from, const std::string& to) override { return Rename(from, to); }
  // Made of the calls above, as on every host.
  Status EmptyTemporaryFile(std::string_view d, const std::string& h) override {
    return Host::EmptyTemporaryFile(d, h);
  }
  Status DeleteFile(std::string_view, const std::string& h) override {
    auto at = entries_.find(h);
    if (at == entries_.end()) return MissingEntry(h);
    // Removing a directory's entry would leave its children in the map without a parent. The
    // read-only mark is not asked here: it bars opening for output, not removal.
    if (at->second->directory) return platform::HostFailure(platform::kAccessDenied, "Is a directory");
    entries_.erase(at);
    return Status::Ok();
  }

  void StartStoringTemporaryFile() override {}
  void EndStoringTemporaryFile(bool) override {}
  // Counts up instead of drawing, so each test run gets the same numbers: a first call with
  // attempt 0 gives 0x5EED0001, a second with attempt 1 gives 0x5EED0003.
  std::uint64_t RandomNumber(unsigned attempt) override { return 0x5EED0000u + ++lastRandom_ + attempt; }
  void DeferEndingRequests() override {}
  void ResumeEndingRequests() override {}

  void Probe(platform::PathProbe& probe) override {
    auto at = entries_.find(probe.hostPath);
    // Set first because it guards the uses of the iterator below, which must not be followed when
    // nothing was found.
    probe.exists = at != entries_.end();
    probe.isDirectory = probe.exists && at->second->directory;
    probe.isFile = probe.exists && !at->second->directory;
    probe.readable = probe.exists;
    probe.readOnly = probe.exists && at->second->readOnly;
    probe.writable = probe.exists && !probe.readOnly;
    probe.parentExists = IsDirectory(Parent(probe.hostPath));
    // A read-only mark on the parent is not considered, in keeping with DirectoryRefuses, which
    // asks only whether the parent is there.
    probe.parentWritable = probe.parentExists;
  }
  bool EntryStands(const std::string& h) override { return entries_.contains(h); }
  Status DirectoryRefuses(const std::string& h) override {
    if (!IsDirectory(Parent(h))) return platform::HostFailure(platform::kPathNotFound, "No such file or directory");
    return Status::Ok();
  }
  Status DirectoryKeepsEntries(const std::string&) override { return Status::Ok(); }
  Status RemovalRefused(const std::string& h) override { return DirectoryRefuses(h); }
  Status NameTaken() override { return platform::HostFailure(platform::kFileExists, "File exists"); }

  // A console without colours, whose lines end in LF.
  ConsoleKind Console() override { return {}; }
  Status ConsoleWrite(std::string_view text, std::string_view lineEnd) override {
    // An empty line end leaves the line open, and the next write continues it.
    console_.append(text).append(lineEnd);
    return Status::Ok();
  }
  Status ShowAttribute(std::uint8_t) override { return Status::Ok(); }
  // Keeps the text shown so far, so ConsoleText holds what came before a clearing too.
  Status ClearScreen(std::uint8_t) override { return Status::Ok(); }
  void ResetConsole() override {}

  platform::DateTime Now() override { return now_; }
  bool GetCountryInfo(platform::CountryInfo& info) override {
    info = country_;
    return true;
  }

 private:
  struct Entry {
    bool directory = false;
    bool readOnly = false;
    std::string bytes;
    std::uint32_t stamp = 0;
    std::uint64_t index = 0;
  };
  // A file of the tree, open: it keeps its entry's bytes whatever happens to the name.
  class MemoryFile final : public platform::OpenedFile {
   public:
    MemoryFile(std::string_view dosPath, const std::string& hostPath, platform::FileMode mode,
               std::shared_ptr<Entry> entry, MemoryHost& host)
        : OpenedFile(dosPath, hostPath, mode), entry_(std::move(entry)), host_(host), open_(host.open_) {
      // The count lives in a shared integer of which each file holds a pointer, so a file
      // destroyed after its host still has a count to lower.
      ++*open_;
    }
    ~MemoryFile() override {
      // Whichever comes first, CloseFile or this, lowers the count, and closed_ keeps the other
      // from lowering it again.
      if (!closed_) --*open_;
    }

    Status ReadBlock(void* buffer, std::size_t size, std::size_t& got) override {
      Status read = ReadAt(position_, buffer, size, got);
      // Reads and writes in sequence share this position; ReadAt takes its own offset and leaves
      // it alone.
      position_ += got;
      return read;
    }
    Status ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
      // One lock for the files of the host, taken by readers only: WriteBytes, Empty and CutAt do
      // not take it, so none of them may run beside a read.
      std::lock_guard<std::mutex> lock(host_.reading_);
      const std::string& bytes = entry_->bytes;
      // The offset is compared first so that the subtraction cannot wrap. Of 10 bytes, 4 asked at
      // offset 8 give 2, and at offset 10 give 0, which is the end of the file and still Ok.
      got = offset >= bytes.size() ? 0
                                   : std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(offset));
      if (got > 0) std::memcpy(buffer, bytes.data() + offset, got);
      return Status::Ok();
    }
    // Leaves both results as the caller set them.
    Status NextDataRegion(std::uint64_t, std::uint64_t&, std::uint64_t&) override { return Status::Ok(); }
    Status WriteBytes(std::string_view written) override {
      std::string& bytes = entry_->bytes;
      // Done at each write, so two files open for appending to one entry add after each other's
      // bytes.
      if (mode().appending) position_ = bytes.size();
      // A position beyond the end, as after Empty or CutAt, which do not move it, is reached by
      // filling the gap with zero bytes.
      if (position_ > bytes.size()) bytes.resize(position_, '\0');
      // Overwrites what is there and extends past it: "xyz" at 4 in "ABCDEF" replaces the two
      // bytes left, giving "ABCDxyz" and position 7.
      bytes.replace(position_, std::min(written.size(), bytes.size() - position_), written);
      position_ += written.size();
      entry_->stamp = platform::PackDateTime(host_.now_);
      return Status::Ok();
    }
    Status FlushToDisk() override { return Status::Ok(); }
    Status Length(std::uint64_t& length) override {
      length = entry_->bytes.size();
      return Status::Ok();
    }
    Status OpenedIdentity(platform::EntryIdentity& identity) override {
      // Built as in IdentityAt, so comparing the two tells whether a name still leads to this
      // opened file.
      identity = {1, entry_->index, entry_->stamp};
      return Status::Ok();
    }
    Status AccessOf(platform::FileAccess& access) override {
      access = platform::FileAccess();
      return Status::Ok();
    }
    Status Empty() override {
      entry_->bytes.clear();
      return Status::Ok();
    }
    void LockAppends(bool) override {}
    void UnlockAppends() override {}
    Status CutAt(std::uint64_t length) override {
      // Only shortens; a length at or past the end changes nothing.
      if (length < entry_->bytes.size()) entry_->bytes.resize(static_cast<std::size_t>(length));
      return Status::Ok();
    }
    Status CloseFile() override {
      if (!closed_) --*open_;
      closed_ = true;
      return Status::Ok();
    }

   private:
    std::shared_ptr<Entry> entry_;
    MemoryHost& host_;
    std::shared_ptr<int> open_;
    std::size_t position_ = 0;
    bool closed_ = false;
  };

  static std::string Parent(const std::string& hostPath) {
    std::string directory, name;
    platform::SplitHostPath(hostPath, directory, name);
    return directory;
  }
  static bool IsChild(const std::string& path, const std::string& directory) {
    // The size test keeps the index in range and rules out an empty name; the slash test rules out
    // "/C/FDX/A" for "/C/FD", and the last one rules out deeper paths such as
    // "/C/FD/NETMAIL/1.MSG".
    return path.size() > directory.size() + 1 && path.starts_with(directory) && path[directory.size()] == '/' &&
           path.find('/', directory.size() + 1) == std::string::npos;
  }
  bool IsDirectory(const std::string& hostPath) const {
    auto at = entries_.find(hostPath);
    return at != entries_.end() && at->second->directory;
  }
  void Ensure(const std::string& hostPath) {
    // An entry that stands keeps its stamp and index, so making a directory again is harmless.
    if (entries_.contains(hostPath)) return;
    auto entry = std::make_shared<Entry>();
    entry->directory = true;
    entry->stamp = platform::PackDateTime(now_);
    entry->index = ++lastIndex_;
    entries_[hostPath] = entry;
  }
  Entry* Find(const std::string& hostPath) {
    auto at = entries_.find(hostPath);
    return at == entries_.end() ? nullptr : at->second.get();
  }
  // The name as directory spells it: as given, else the first in byte order equal ignoring case.
  std::optional<std::string> Spelling(const std::string& directory, const std::string& name) const {
    // Names that differ only in case can stand side by side, so the exact one is tried first. With
    // "A.TXT" and "a.txt" there, "A.txt" gives "A.TXT", the first in byte order.
    if (entries_.contains(directory + "/" + name)) return name;
    for (const std::string& entryName : Names(directory)) {
      if (dos::EqualIgnoringCase(entryName, name)) return entryName;
    }
    return std::nullopt;
  }
  Status Open(std::string_view dosPath, const std::string& hostPath, Opened& file, platform::FileMode mode) {
    auto at = entries_.find(hostPath);
    if (at == entries_.end()) return MissingEntry(hostPath);
    if (at->second->directory) return platform::HostFailure(platform::kAccessDenied, "Is a directory");
    // A read-only entry still opens for reading. On each refusal the caller's file is left as it
    // was.
    if (mode.forOutput && at->second->readOnly) {
      return platform::HostFailure(platform::kAccessDenied, "Permission denied");
    }
    file = std::make_unique<MemoryFile>(dosPath, hostPath, mode, at->second, *this);
    return Status::Ok();
  }
  Status Rename(const std::string& from, const std::string& to) {
    auto at = entries_.find(from);
    if (at == entries_.end()) return MissingEntry(from);
    // Every test comes before the first change, so a refused rename leaves the tree as it was.
    // Renaming to the same name is refused as taken.
    if (Status refused = DirectoryRefuses(to); !refused.ok()) return refused;
    if (entries_.contains(to)) return NameTaken();
    // The entry itself moves to the new key, with its bytes, stamp and index, and files open on it
    // go on unaffected.
    entries_[to] = at->second;
    entries_.erase(from);
    return Status::Ok();
  }

  // Must stay an ordered map: Names and Spelling take their byte order from it.
  std::map<std::string, std::shared_ptr<Entry>> entries_;
  std::shared_ptr<int> open_ = std::make_shared<int>(0);
  std::string console_;
  std::uint64_t lastIndex_ = 0;
  std::uint64_t lastRandom_ = 0;
  platform::DateTime now_{2026, 12, 20, 0, 10, 0, 0, 0};
  platform::CountryInfo country_{1, ':'};
  std::mutex reading_;
};

}  // namespace fixtures
