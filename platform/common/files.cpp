// Opening, creating and closing files by DOS path: the path checked, the
// change held back in the check mode, the handle named for the failure line;
// the host's opening itself is the backend's (files.cpp there).
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool EndsWithSeparator(std::string_view dosPath) {
  return !dosPath.empty() && (dosPath.back() == '\\' || dosPath.back() == '/');
}

void Name(File& file, std::string_view dosPath, const std::string& hostPath) {
  HostFile::dosPath(file) = dosPath;
  HostFile::hostPath(file) = hostPath;
}

// Gives a file just opened its names, for the failures of its later reads,
// writes and close; returns the Status of the opening.
Status Opened(const Status& opening, std::string_view operation, std::string_view dosPath, const std::string& hostPath,
              File& file) {
  if (opening.ok()) Name(file, dosPath, hostPath);
  return Failed(opening, operation, dosPath, hostPath);
}

}  // namespace

Status FileHostPath(std::string_view dosPath, std::string& hostPath) {
  if (Status mapped = HostPath(dosPath, hostPath); !mapped.ok()) return mapped;
  if (!EndsWithSeparator(dosPath)) return Status::Ok();
  Status missing = MissingEntry(hostPath);
  if (missing.error() == kPathNotFound) return missing;
  return HostFailure(kAccessDenied, "a path that ends in a separator names a directory");
}

PathProbe Probe(std::string_view dosPath) {
  PathProbe probe;
  if (Status mapped = HostPath(dosPath, probe.hostPath); !mapped.ok()) {
    probe.hostPath.clear();
    probe.reason = mapped.detail() != nullptr ? mapped.detail()->reason : std::string();
    return probe;
  }
  probe.resolved = true;
  LookAt(probe);
  return probe;
}

Status OpenRecordFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = OpenExistingFile(hostPath, file);
  return Opened(error, "opening", dosPath, hostPath, file);
}

Status OpenReadOnly(std::string_view dosPath, File& file) {
  file = File{};
  std::string hostPath;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = OpenForReading(hostPath, file);
  return Opened(error, "opening", dosPath, hostPath, file);
}

Status OpenEntryForRemoval(std::string_view dosPath, File& file) {
  std::string hostPath;
  if (Status mapped = FileHostPath(dosPath, hostPath); !mapped.ok()) return Status::Error(mapped.error());
  if (Status opened = OpenEntryHost(hostPath, file); !opened.ok()) return Status::Error(opened.error());
  if (!HostFile::linkItself(file)) Name(file, dosPath, hostPath);
  return Status::Ok();
}

Status CreateFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) {
    std::optional<Status> held = HeldReopen(dosPath, hostPath, file, false);
    error = held ? *held : CreateOrEmptyHost(dosPath, hostPath, file);
  }
  return Opened(error, "creating", dosPath, hostPath, file);
}

Status CreateNewFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = CreateExclusive(dosPath, hostPath, file);
  return Opened(error, "creating", dosPath, hostPath, file);
}

Status CreateOwnFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan) {
  std::string hostPath;
  Status error = EndsWithSeparator(dosPath) ? FileHostPath(dosPath, hostPath) : HostPathAsGiven(dosPath, hostPath);
  if (error.ok()) error = CreateExclusive(dosPath, hostPath, file, noWiderThan);
  return Opened(error, "creating", dosPath, hostPath, file);
}

Status OpenAppend(std::string_view dosPath, File& file) {
  std::string hostPath;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) {
    std::optional<Status> held = HeldReopen(dosPath, hostPath, file, true);
    error = held ? *held : OpenAppendHost(dosPath, hostPath, file);
  }
  return Opened(error, "opening", dosPath, hostPath, file);
}

Status CloseFile(File& file) {
  if (std::optional<Status> held = HeldClose(file)) return *held;
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "closing", "", "");
  Status closed = FailedOn(CloseHost(file), "closing", file);
  Name(file, "", "");
  return closed;
}

}  // namespace platform
