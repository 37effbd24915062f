// Text files read with the DOS rules of dos/text.h, from an open file.
#include <cstddef>
#include <string>
#include <string_view>

#include "dos/text.h"
#include "platform/platform.h"
#include "platform/windows/windows_internal.h"

namespace platform {
namespace {

int ReadFromFile(void* context, char* buffer, std::size_t size, std::size_t& got) {
  return ReadBlock(*static_cast<File*>(context), buffer, size, got);
}

dos::ByteSource SourceOf(TextReader& reader) { return dos::ByteSource{ReadFromFile, &reader.file}; }

}  // namespace

int OpenTextRead(std::string_view dosPath, TextReader& reader, std::size_t bufferSize) {
  reader = TextReader{};
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  if (int error = OpenForReading(hostPath, reader.file)) return Failed(error, "opening", dosPath, hostPath);
  NameHandle(HostFile::handle(reader.file), dosPath, hostPath);
  reader.lines = dos::StartText(bufferSize);
  return kOk;
}

int ReadTextLine(TextReader& reader, std::size_t capacity, std::string& line) {
  line.clear();
  if (!reader.file.IsOpen()) return kFileNotOpen;
  return dos::ReadLine(reader.lines, SourceOf(reader), capacity, line);
}

bool TextEnded(TextReader& reader, int& error) {
  error = kOk;
  if (!reader.file.IsOpen()) {
    error = kFileNotOpen;
    return true;
  }
  return dos::Ended(reader.lines, SourceOf(reader), error);
}

int CloseText(TextReader& reader) {
  int error = CloseFile(reader.file);
  reader = TextReader{};
  return error;
}

}  // namespace platform
