// Text files read with the DOS rules of dos/text.h from a file that the
// backend opened: the same for every host.
#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace platform {
namespace {

int ReadFromFile(void* context, char* buffer, std::size_t size, std::size_t& got) {
  return ReadBlock(*static_cast<File*>(context), buffer, size, got);
}

dos::ByteSource SourceOf(TextReader& reader) { return dos::ByteSource{ReadFromFile, &reader.file}; }

}  // namespace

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
