// Files opened for reading only: the password file and the mailer's log.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/posix/host_files.h"
#include "platform/platform.h"

namespace platform {

int OpenReadOnly(std::string_view dosPath, File& file) {
  file = File{};
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  if (int error = OpenRegularFile(hostPath, O_RDONLY, false, file)) {
    return Failed(error, "opening", dosPath, hostPath);
  }
  HostFile::forInput(file) = true;
  NameHandle(HostFile::handle(file), dosPath, hostPath);
  return kOk;
}

}  // namespace platform
