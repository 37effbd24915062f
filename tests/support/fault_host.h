// A host that hands every call on to another one and, at the exact call a
// test names, fails it with a chosen error or lets "the other program" act
// there: the N-th call of an operation, counted among those on a path. Every
// call it sees is also counted and, when asked, written down in order, for a
// sweep that fails each in turn. Only platform/ and the tests see a Host.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace fixtures {

class FaultHost : public platform::HostWrapper {
 public:
  struct Rule {
    std::string operation;    // the Host call's name: "FlushToDisk", "RenameNoReplace", ...
    int call = 1;             // which of its calls on a matching path, counted from 1
    std::string pathHolding;  // only calls whose host path holds this text; empty: every call
    bool after = false;       // act once the call has returned, not before it is made
    // A failure to answer instead of making the call (before it only); the
    // call is made when it is success. A close that fails still lets go.
    platform::Status fail;
    std::function<void()> meanwhile;  // what the other program does at that moment
  };

  explicit FaultHost(platform::Host& inner = platform::SystemHost()) : HostWrapper(inner) {}

  // The call-th call of operation on a path holding pathHolding fails with failure.
  static Rule Failing(std::string operation, platform::Status failure, std::string pathHolding = {}, int call = 1) {
    Rule rule;
    rule.operation = std::move(operation);
    rule.call = call;
    rule.pathHolding = std::move(pathHolding);
    rule.fail = std::move(failure);
    return rule;
  }

  void Add(Rule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({std::move(rule), 0});
  }
  // Calls of operation seen so far.
  int Calls(std::string_view operation) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = calls_.find(std::string(operation));
    return at == calls_.end() ? 0 : at->second;
  }
  // When set, every call is told to it: its operation, host path, and
  // whether a rule fails it.
  std::function<void(std::string_view operation, const std::string& hostPath, bool failed)> seen;

  using Status = platform::Status;
  using File = platform::File;

  Status MissingEntry(const std::string& h) override {
    return Call("MissingEntry", h, [&] { return inner().MissingEntry(h); });
  }
  bool ListNames(const std::string& h, std::string_view p, std::vector<std::string>& n) override {
    return Look("ListNames", h, [&] { return inner().ListNames(h, p, n); });
  }
  std::vector<platform::DirectoryEntry> SearchDirectory(const std::string& h, std::string_view p,
                                                        std::uint8_t m) override {
    return Look("SearchDirectory", h, [&] { return inner().SearchDirectory(h, p, m); });
  }
  Status OpenRecordFile(const std::string& h, File& f) override {
    return Call("OpenRecordFile", h, [&] { return inner().OpenRecordFile(h, f); });
  }
  Status OpenReadOnly(const std::string& h, File& f) override {
    return Call("OpenReadOnly", h, [&] { return inner().OpenReadOnly(h, f); });
  }
  Status OpenEntryForRemoval(const std::string& h, File& f) override {
    return Call("OpenEntryForRemoval", h, [&] { return inner().OpenEntryForRemoval(h, f); });
  }
  Status OpenToEmpty(const std::string& h, File& f) override {
    return Call("OpenToEmpty", h, [&] { return inner().OpenToEmpty(h, f); });
  }
  Status OpenAppendUncut(const std::string& h, File& f) override {
    return Call("OpenAppendUncut", h, [&] { return inner().OpenAppendUncut(h, f); });
  }
  Status CreateNewFile(std::string_view d, const std::string& h, File& f, const platform::FileAccess& a) override {
    return Call("CreateNewFile", h, [&] { return inner().CreateNewFile(d, h, f, a); });
  }
  Status CreateTemporaryFile(std::string_view d, const std::string& h, File& f,
                             const platform::FileAccess& a) override {
    return Call("CreateTemporaryFile", h, [&] { return inner().CreateTemporaryFile(d, h, f, a); });
  }
  Status Empty(File& f) override { return Call("Empty", PathOf(f), [&] { return inner().Empty(f); }); }
  Status EmptyTemporaryFile(std::string_view d, const std::string& h) override {
    return Call("EmptyTemporaryFile", h, [&] { return inner().EmptyTemporaryFile(d, h); });
  }
  void LockAppends(File& f, bool e) override {
    Look("LockAppends", PathOf(f), [&] {
      inner().LockAppends(f, e);
      return true;
    });
  }
  void UnlockAppends(File& f) override {
    Look("UnlockAppends", PathOf(f), [&] {
      inner().UnlockAppends(f);
      return true;
    });
  }
  Status CutAt(File& f, std::uint64_t l) override { return Call("CutAt", PathOf(f), [&] { return inner().CutAt(f, l); }); }
  Status CloseFile(File& f) override {
    std::string path = PathOf(f);
    Status closed = Call("CloseFile", path, [&] { return inner().CloseFile(f); });
    if (!closed.ok() && f.IsOpen()) (void)inner().CloseFile(f);
    return closed;
  }
  Status ReadBlock(File& f, void* b, std::size_t s, std::size_t& g) override {
    return Call("ReadBlock", PathOf(f), [&] { return inner().ReadBlock(f, b, s, g); });
  }
  Status ReadAt(File& f, std::uint64_t o, void* b, std::size_t s, std::size_t& g) override {
    return Call("ReadAt", PathOf(f), [&] { return inner().ReadAt(f, o, b, s, g); });
  }
  Status WriteBytes(File& f, std::string_view b) override {
    return Call("WriteBytes", PathOf(f), [&] { return inner().WriteBytes(f, b); });
  }
  Status FlushToDisk(File& f) override {
    return Call("FlushToDisk", PathOf(f), [&] { return inner().FlushToDisk(f); });
  }
  Status Length(File& f, std::uint64_t& l) override {
    return Call("Length", PathOf(f), [&] { return inner().Length(f, l); });
  }
  Status NextDataRegion(File& f, std::uint64_t o, std::uint64_t& s, std::uint64_t& e) override {
    return Call("NextDataRegion", PathOf(f), [&] { return inner().NextDataRegion(f, o, s, e); });
  }
  Status AccessOf(File& f, platform::FileAccess& a) override {
    return Call("AccessOf", PathOf(f), [&] { return inner().AccessOf(f, a); });
  }
  Status OpenedIdentity(File& f, platform::EntryIdentity& i) override {
    return Call("OpenedIdentity", PathOf(f), [&] { return inner().OpenedIdentity(f, i); });
  }
  bool IdentityAt(const std::string& h, platform::EntryIdentity& i) override {
    return Look("IdentityAt", h, [&] { return inner().IdentityAt(h, i); });
  }
  Status RenameNoReplace(std::string_view fd, const std::string& f, std::string_view td,
                         const std::string& t) override {
    return Call("RenameNoReplace", f + " " + t, [&] { return inner().RenameNoReplace(fd, f, td, t); });
  }
  Status MoveToFreshName(const std::string& f, const std::string& t) override {
    return Call("MoveToFreshName", f + " " + t, [&] { return inner().MoveToFreshName(f, t); });
  }
  Status DeleteFile(std::string_view d, const std::string& h) override {
    return Call("DeleteFile", h, [&] { return inner().DeleteFile(d, h); });
  }
  void Probe(platform::PathProbe& p) override {
    Look("Probe", p.hostPath, [&] {
      inner().Probe(p);
      return true;
    });
  }
  Status DirectoryRefuses(const std::string& h) override {
    return Call("DirectoryRefuses", h, [&] { return inner().DirectoryRefuses(h); });
  }
  Status DirectoryKeepsEntries(const std::string& h) override {
    return Call("DirectoryKeepsEntries", h, [&] { return inner().DirectoryKeepsEntries(h); });
  }
  Status RemovalRefused(const std::string& h) override {
    return Call("RemovalRefused", h, [&] { return inner().RemovalRefused(h); });
  }

 private:
  struct Armed {
    Rule rule;
    int matched = 0;
  };

  static std::string PathOf(const File& file) { return platform::HostFile::hostPath(file); }

  // The rules that this call meets, before or after it: counted here, acted on by the caller.
  std::vector<Rule> Meet(std::string_view operation, const std::string& path, bool after) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!after) ++calls_[std::string(operation)];
    std::vector<Rule> met;
    for (Armed& armed : rules_) {
      if (armed.rule.operation != operation || armed.rule.after != after) continue;
      if (!armed.rule.pathHolding.empty() && path.find(armed.rule.pathHolding) == std::string::npos) continue;
      if (++armed.matched == armed.rule.call) met.push_back(armed.rule);
    }
    return met;
  }

  template <typename Real>
  Status Call(std::string_view operation, const std::string& path, Real real) {
    std::vector<Rule> met = Meet(operation, path, false);
    if (seen) {
      seen(operation, path, std::any_of(met.begin(), met.end(), [](const Rule& rule) { return !rule.fail.ok(); }));
    }
    for (const Rule& rule : met) {
      if (rule.meanwhile) rule.meanwhile();
      if (!rule.fail.ok()) return rule.fail;
    }
    Status result = real();
    for (const Rule& rule : Meet(operation, path, true)) {
      if (rule.meanwhile) rule.meanwhile();
    }
    return result;
  }

  // A call that tells no failure: only what others do meanwhile applies.
  template <typename Real>
  auto Look(std::string_view operation, const std::string& path, Real real) -> decltype(real()) {
    std::vector<Rule> met = Meet(operation, path, false);
    if (seen) seen(operation, path, false);
    for (const Rule& rule : met) {
      if (rule.meanwhile) rule.meanwhile();
    }
    auto result = real();
    for (const Rule& rule : Meet(operation, path, true)) {
      if (rule.meanwhile) rule.meanwhile();
    }
    return result;
  }

  mutable std::mutex mutex_;
  std::vector<Armed> rules_;
  std::map<std::string, int> calls_;
};

// Puts a host in the place of the system's for a scope.
class UsingHost {
 public:
  explicit UsingHost(platform::Host& host) { platform::UseHost(&host); }
  ~UsingHost() { platform::UseHost(nullptr); }
  UsingHost(const UsingHost&) = delete;
  UsingHost& operator=(const UsingHost&) = delete;
};

}  // namespace fixtures
