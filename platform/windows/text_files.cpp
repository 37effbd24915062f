// Files opened for reading only: the password file and the mailer's log.
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/windows/windows_internal.h"

namespace platform {

int OpenReadOnly(std::string_view dosPath, File& file) {
  file = File{};
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  if (int error = OpenForReading(hostPath, file)) return Failed(error, "opening", dosPath, hostPath);
  NameHandle(HostFile::handle(file), dosPath, hostPath);
  return kOk;
}

}  // namespace platform
