// The real host with one of its calls failing, in the process: for a test
// whose point is what the program does when that one call fails.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace fixtures {

// Each hook, when set, answers its call instead of the real host: a failed
// Status fails it, success hands the call on.
class FailingHost : public platform::HostWrapper {
 public:
  FailingHost() : HostWrapper(platform::SystemHost()) {}

  using Hook = std::function<platform::Status(const platform::OpenedFile&)>;
  Hook write;
  Hook flush;
  Hook close;
  std::function<platform::Status(const std::string& from, const std::string& to)> move;

  using Opened = std::unique_ptr<platform::OpenedFile>;
  platform::Status OpenRecordFile(std::string_view d, const std::string& h, Opened& f) override {
    return Watched(inner().OpenRecordFile(d, h, f), f);
  }
  platform::Status OpenReadOnly(std::string_view d, const std::string& h, Opened& f) override {
    return Watched(inner().OpenReadOnly(d, h, f), f);
  }
  platform::Status OpenEntryForRemoval(std::string_view d, const std::string& h, Opened& f) override {
    return Watched(inner().OpenEntryForRemoval(d, h, f), f);
  }
  platform::Status OpenToEmpty(std::string_view d, const std::string& h, Opened& f) override {
    return Watched(inner().OpenToEmpty(d, h, f), f);
  }
  platform::Status OpenAppendUncut(std::string_view d, const std::string& h, Opened& f) override {
    return Watched(inner().OpenAppendUncut(d, h, f), f);
  }
  platform::Status CreateNewFile(std::string_view d, const std::string& h, const platform::FileAccess& a,
                                 Opened& f) override {
    return Watched(inner().CreateNewFile(d, h, a, f), f);
  }
  platform::Status CreateTemporaryFile(std::string_view d, const std::string& h, const platform::FileAccess& a,
                                       Opened& f) override {
    return Watched(inner().CreateTemporaryFile(d, h, a, f), f);
  }
  platform::Status RenameNoReplace(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                                   const std::string& to) override {
    if (move) {
      if (platform::Status failed = move(from, to); !failed.ok()) return failed;
    }
    return inner().RenameNoReplace(fromDosPath, from, toDosPath, to);
  }

 private:
  // A file whose write, flush and close go to the hooks first.
  class FailingFile final : public platform::FileWrapper {
   public:
    FailingFile(FailingHost& host, Opened inner) : FileWrapper(std::move(inner)), host_(host) {}

    platform::Status WriteBytes(std::string_view bytes) override {
      return Answer(host_.write, [&] { return inner().WriteBytes(bytes); });
    }
    platform::Status FlushToDisk() override {
      return Answer(host_.flush, [&] { return inner().FlushToDisk(); });
    }
    // A close that fails still lets the handle go, as the hosts' own do.
    platform::Status CloseFile() override {
      if (host_.close) {
        platform::Status failed = host_.close(*this);
        if (!failed.ok()) {
          (void)inner().CloseFile();
          return failed;
        }
      }
      return inner().CloseFile();
    }

   private:
    template <typename Real>
    platform::Status Answer(const Hook& hook, Real real) {
      if (hook) {
        if (platform::Status failed = hook(*this); !failed.ok()) return failed;
      }
      return real();
    }

    FailingHost& host_;
  };

  platform::Status Watched(const platform::Status& opened, Opened& file) {
    if (opened.ok()) file = std::make_unique<FailingFile>(*this, std::move(file));
    return opened;
  }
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
