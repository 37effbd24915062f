// Text files opened for reading; platform/common/text_reader.cpp reads them.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {

// Resolves a DOS path to a host path, opens it as a read-only regular file and sets the reader to
// the start of its text. Either step failing goes out through Failed, with the host path as far as
// it was resolved.
int OpenTextRead(std::string_view dosPath, TextReader& reader, std::size_t bufferSize) {
  reader = TextReader{};
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  if (int error = OpenRegularFile(hostPath, O_RDONLY, false, reader.file)) {
    return Failed(error, "opening", dosPath, hostPath);
  }
  HostFile::forInput(reader.file) = true;
  NameHandle(HostFile::handle(reader.file), dosPath, hostPath);
  reader.lines = dos::StartText(bufferSize);
  return kOk;
}

}  // namespace platform
