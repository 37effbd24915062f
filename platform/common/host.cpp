// The host that the seam's operations go through: the system's own, or a
// wrapper put in its place for a while (the check, a test); the start of
// every host's mapping of a DOS path; the words and variables of the process.
#include <string>
#include <string_view>

#include "dos/paths.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Set from the main thread only, before the operations it is to see.
Host* current = nullptr;

Status MappedPath(Host& host, std::string_view dosPath, bool lookUpLast, std::string& hostPath) {
  hostPath.clear();
  // A NUL would silently cut the path short at the host's call.
  if (dosPath.find('\0') != std::string_view::npos) return HostFailure(kPathNotFound, "the path holds a NUL character");
  return host.MapPath(dos::ParseDosPath(dosPath), lookUpLast, hostPath);
}

}  // namespace

Status Host::HostPath(std::string_view dosPath, std::string& hostPath) {
  return MappedPath(*this, dosPath, true, hostPath);
}

Status Host::HostPathAsGiven(std::string_view dosPath, std::string& hostPath) {
  return MappedPath(*this, dosPath, false, hostPath);
}

Host& TheHost() { return current != nullptr ? *current : SystemHost(); }

void UseHost(Host* host) { current = host; }

const std::vector<std::string>& ArgumentWords() { return TheHost().ArgumentWords(); }

bool GetEnvironment(std::string_view name, std::string& value) {
  // No variable has such a name; the host would answer for a shorter one.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return false;
  return TheHost().GetEnvironment(std::string(name), value);
}

}  // namespace platform
