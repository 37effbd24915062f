// Text files opened for reading; platform/common/text_reader.cpp reads them.
#include <cstddef>
#include <string>
#include <string_view>

#include "dos/text.h"
#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {

// Turns the DOS path into a host path, opens it and starts the line buffer. The reader is reset
// first, so a failure at either step keeps nothing of an earlier file, and its error returns
// through Failed.
int OpenTextRead(std::string_view dosPath, TextReader& reader, std::size_t bufferSize) {
  reader = TextReader{};
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  if (int error = OpenForReading(hostPath, reader.file)) return Failed(error, "opening", dosPath, hostPath);
  NameHandle(HostFile::handle(reader.file), dosPath, hostPath);
  reader.lines = dos::StartText(bufferSize);
  return kOk;
}

}  // namespace platform
