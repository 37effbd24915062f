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
#include <memory>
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
  // When set, every call is told to it: its operation, host path, whether a
  // rule fails it, and for a write its bytes.
  std::function<void(std::string_view operation, const std::string& hostPath, bool failed, std::size_t bytes)> seen;

  using Status = platform::Status;
  using Opened = std::unique_ptr<platform::OpenedFile>;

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
  std::vector<platform::DirectoryEntry> SearchNames(const std::string& h, const std::vector<std::string>& n,
                                                    std::string_view p, std::uint8_t m) override {
    return Look("SearchDirectory", h, [&] { return inner().SearchNames(h, n, p, m); });
  }
  Status OpenRecordFile(std::string_view d, const std::string& h, Opened& f) override {
    return Open("OpenRecordFile", h, f, [&] { return inner().OpenRecordFile(d, h, f); });
  }
  Status OpenReadOnly(std::string_view d, const std::string& h, Opened& f) override {
    return Open("OpenReadOnly", h, f, [&] { return inner().OpenReadOnly(d, h, f); });
  }
  Status OpenEntryForRemoval(std::string_view d, const std::string& h, Opened& f) override {
    return Open("OpenEntryForRemoval", h, f, [&] { return inner().OpenEntryForRemoval(d, h, f); });
  }
  Status OpenToEmpty(std::string_view d, const std::string& h, Opened& f) override {
    return Open("OpenToEmpty", h, f, [&] { return inner().OpenToEmpty(d, h, f); });
  }
  Status OpenAppendUncut(std::string_view d, const std::string& h, Opened& f) override {
    return Open("OpenAppendUncut", h, f, [&] { return inner().OpenAppendUncut(d, h, f); });
  }
  Status CreateNewFile(std::string_view d, const std::string& h, const platform::FileAccess& a, Opened& f) override {
    return Open("CreateNewFile", h, f, [&] { return inner().CreateNewFile(d, h, a, f); });
  }
  Status CreateTemporaryFile(std::string_view d, const std::string& h, const platform::FileAccess& a,
                             Opened& f) override {
    return Open("CreateTemporaryFile", h, f, [&] { return inner().CreateTemporaryFile(d, h, a, f); });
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
  Status EmptyTemporaryFile(std::string_view d, const std::string& h) override {
    return Call("EmptyTemporaryFile", h, [&] { return inner().EmptyTemporaryFile(d, h); });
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

  // A file opened through the fault host: each of its calls is one of the
  // host's, counted and met by the rules on the file's host path.
  class FaultFile final : public platform::FileWrapper {
   public:
    FaultFile(FaultHost& host, Opened inner) : FileWrapper(std::move(inner)), host_(host) {}

    Status ReadBlock(void* b, std::size_t s, std::size_t& g) override {
      return host_.Call("ReadBlock", hostPath(), [&] { return inner().ReadBlock(b, s, g); });
    }
    Status ReadAt(std::uint64_t o, void* b, std::size_t s, std::size_t& g) override {
      return host_.Call("ReadAt", hostPath(), [&] { return inner().ReadAt(o, b, s, g); });
    }
    Status NextDataRegion(std::uint64_t o, std::uint64_t& s, std::uint64_t& e) override {
      return host_.Call("NextDataRegion", hostPath(), [&] { return inner().NextDataRegion(o, s, e); });
    }
    Status WriteBytes(std::string_view b) override {
      return host_.Call("WriteBytes", hostPath(), [&] { return inner().WriteBytes(b); }, b.size());
    }
    Status FlushToDisk() override {
      return host_.Call("FlushToDisk", hostPath(), [&] { return inner().FlushToDisk(); });
    }
    Status Length(std::uint64_t& l) override {
      return host_.Call("Length", hostPath(), [&] { return inner().Length(l); });
    }
    Status OpenedIdentity(platform::EntryIdentity& i) override {
      return host_.Call("OpenedIdentity", hostPath(), [&] { return inner().OpenedIdentity(i); });
    }
    Status AccessOf(platform::FileAccess& a) override {
      return host_.Call("AccessOf", hostPath(), [&] { return inner().AccessOf(a); });
    }
    // An emptying that fails has closed the file, a failure played here too.
    Status Empty() override {
      bool made = false;
      Status emptied = host_.Call("Empty", hostPath(), [&] {
        made = true;
        return inner().Empty();
      });
      if (!made && !emptied.ok()) (void)inner().CloseFile();
      return emptied;
    }
    void LockAppends(bool e) override {
      host_.Look("LockAppends", hostPath(), [&] {
        inner().LockAppends(e);
        return true;
      });
    }
    void UnlockAppends() override {
      host_.Look("UnlockAppends", hostPath(), [&] {
        inner().UnlockAppends();
        return true;
      });
    }
    Status CutAt(std::uint64_t l) override {
      return host_.Call("CutAt", hostPath(), [&] { return inner().CutAt(l); });
    }
    Status CloseFile() override {
      bool made = false;
      Status closed = host_.Call("CloseFile", hostPath(), [&] {
        made = true;
        return inner().CloseFile();
      });
      if (!made) (void)inner().CloseFile();
      return closed;
    }

   private:
    FaultHost& host_;
  };

  // An opening as a call of its own; the file it opens is then watched too.
  template <typename Real>
  Status Open(std::string_view operation, const std::string& path, Opened& file, Real real) {
    Status opened = Call(operation, path, real);
    if (opened.ok() && file) file = std::make_unique<FaultFile>(*this, std::move(file));
    return opened;
  }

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
  Status Call(std::string_view operation, const std::string& path, Real real, std::size_t bytes = 0) {
    std::vector<Rule> met = Meet(operation, path, false);
    if (seen) {
      seen(operation, path, std::any_of(met.begin(), met.end(), [](const Rule& rule) { return !rule.fail.ok(); }),
           bytes);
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
    if (seen) seen(operation, path, false, 0);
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
