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

// Names the handle of a file just opened, for the failure line of its later
// reads, writes and close; returns the Status of error.
Status Opened(int error, std::string_view operation, std::string_view dosPath, const std::string& hostPath, File& file) {
  if (error == kOk) NameHandle(HostFile::handle(file), dosPath, hostPath);
  return Failed(error, operation, dosPath, hostPath);
}

}  // namespace

int FileHostPath(std::string_view dosPath, std::string& hostPath) {
  if (int error = HostPath(dosPath, hostPath)) return error;
  if (!EndsWithSeparator(dosPath)) return kOk;
  int error = MissingEntry(hostPath);
  if (error == kPathNotFound) return error;
  NoteReason("a path that ends in a separator names a directory");
  return kAccessDenied;
}

PathProbe Probe(std::string_view dosPath) {
  PathProbe probe;
  TakeNotedReason();
  if (HostPath(dosPath, probe.hostPath) != kOk) {
    probe.hostPath.clear();
    probe.reason = TakeNotedReason();
    return probe;
  }
  probe.resolved = true;
  LookAt(probe);
  return probe;
}

Status OpenRecordFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = FileHostPath(dosPath, hostPath);
  if (error == kOk) error = OpenExistingFile(hostPath, file);
  return Opened(error, "opening", dosPath, hostPath, file);
}

Status OpenReadOnly(std::string_view dosPath, File& file) {
  file = File{};
  std::string hostPath;
  int error = FileHostPath(dosPath, hostPath);
  if (error == kOk) error = OpenForReading(hostPath, file);
  return Opened(error, "opening", dosPath, hostPath, file);
}

Status OpenEntryForRemoval(std::string_view dosPath, File& file) {
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return error;
  if (int error = OpenEntryHost(hostPath, file)) return error;
  if (!HostFile::linkItself(file)) NameHandle(HostFile::handle(file), dosPath, hostPath);
  return kOk;
}

Status CreateFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = FileHostPath(dosPath, hostPath);
  if (error == kOk) {
    std::optional<int> held = HeldReopen(dosPath, hostPath, file, false);
    error = held ? *held : CreateOrEmptyHost(dosPath, hostPath, file);
  }
  return Opened(error, "creating", dosPath, hostPath, file);
}

Status CreateNewFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = FileHostPath(dosPath, hostPath);
  if (error == kOk) error = CreateExclusive(dosPath, hostPath, file);
  return Opened(error, "creating", dosPath, hostPath, file);
}

Status CreateOwnFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan) {
  std::string hostPath;
  int error = EndsWithSeparator(dosPath) ? FileHostPath(dosPath, hostPath) : HostPathAsGiven(dosPath, hostPath);
  if (error == kOk) error = CreateExclusive(dosPath, hostPath, file, noWiderThan);
  return Opened(error, "creating", dosPath, hostPath, file);
}

Status OpenAppend(std::string_view dosPath, File& file) {
  std::string hostPath;
  int error = FileHostPath(dosPath, hostPath);
  if (error == kOk) {
    std::optional<int> held = HeldReopen(dosPath, hostPath, file, true);
    error = held ? *held : OpenAppendHost(dosPath, hostPath, file);
  }
  return Opened(error, "opening", dosPath, hostPath, file);
}

Status CloseFile(File& file) {
  if (std::optional<int> held = HeldClose(file)) return *held;
  if (!file.IsOpen()) return Failed(kFileNotOpen, "closing", "", "");
  std::intptr_t handle = HostFile::handle(file);
  Status error = FailedOn(CloseHost(file), "closing", handle);
  ForgetHandle(handle);
  return error;
}

}  // namespace platform
