// The real host with one of its calls failing, in the process: for a test
// whose point is what the program does when that one call fails.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace fixtures {

// Each hook, when set, answers its call instead of the real host: a failed
// Status fails it, success hands the call on.
class FailingHost : public platform::HostWrapper {
 public:
  FailingHost() : HostWrapper(platform::SystemHost()) {}

  std::function<platform::Status(platform::File&)> write;
  std::function<platform::Status(platform::File&)> flush;
  std::function<platform::Status(platform::File&)> close;
  std::function<platform::Status(const std::string& from, const std::string& to)> move;

  platform::Status WriteBytes(platform::File& file, std::string_view bytes) override {
    return Answer(write, file, [&] { return inner().WriteBytes(file, bytes); });
  }
  platform::Status FlushToDisk(platform::File& file) override {
    return Answer(flush, file, [&] { return inner().FlushToDisk(file); });
  }
  platform::Status CloseFile(platform::File& file) override {
    // A close that fails still lets the handle go, as the hosts' own do.
    if (close) {
      platform::Status failed = close(file);
      if (!failed.ok()) {
        (void)inner().CloseFile(file);
        return failed;
      }
    }
    return inner().CloseFile(file);
  }
  platform::Status RenameNoReplace(std::string_view fromDosPath, const std::string& from, std::string_view toDosPath,
                        const std::string& to) override {
    if (move) {
      if (platform::Status failed = move(from, to); !failed.ok()) return failed;
    }
    return inner().RenameNoReplace(fromDosPath, from, toDosPath, to);
  }

 private:
  template <typename Real>
  platform::Status Answer(const std::function<platform::Status(platform::File&)>& hook, platform::File& file,
                          Real real) {
    if (hook) {
      if (platform::Status failed = hook(file); !failed.ok()) return failed;
    }
    return real();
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
