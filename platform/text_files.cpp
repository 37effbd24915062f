// Text files read with the DOS rules: CR ends a line, an LF right after it
// is skipped, 0x1A ends the text.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_errors.h"
#include "platform/host_files.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Reads text line by line from a buffered file under DOS rules. FillBuffer is the one place that
// reads the file; ReadTextLine and TextEnded both call it first, then drop a pending LF, then look
// at the bytes. The position, the ended mark and the afterCr mark in the TextReader carry the
// state from call to call, so a line or a CR LF pair may straddle two buffers.
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEndOfText = 0x1A;

// Makes at least one unread byte available; false at the end of the text.
bool FillBuffer(TextReader& reader, int& error) {
  error = kOk;
  if (reader.position < reader.filled) return true;
  if (reader.ended) return false;
  reader.position = 0;
  reader.filled = 0;
  std::size_t got = 0;
  error = ReadBlock(reader.file, reader.buffer.data(), reader.buffer.size(), got);
  // A failed read leaves the buffer empty but does not mark the end, so the next call tries again.
  if (error) return false;
  if (got == 0) reader.ended = true;
  reader.filled = got;
  return got > 0;
}

// Nothing after a 0x1A is ever read.
void EndText(TextReader& reader) {
  reader.ended = true;
  reader.position = reader.filled;
}

// Skips the LF that belongs to the CR ending the previous line.
void SkipLineFeedAfterCr(TextReader& reader) {
  if (!reader.afterCr) return;
  reader.afterCr = false;
  // Needs an unread byte at position, so FillBuffer must have returned true just before.
  if (reader.buffer[reader.position] == kLf) ++reader.position;
}

bool IsLineStop(char c) { return c == kCr || c == kEndOfText; }

}  // namespace

int OpenTextRead(std::string_view dosPath, TextReader& reader, std::size_t bufferSize) {
  reader = TextReader{};
  std::string hostPath;
  if (int error = FileHostPath(dosPath, hostPath)) return Failed(error, "opening", dosPath, hostPath);
  if (int error = OpenRegularFile(hostPath, O_RDONLY, false, reader.file)) {
    return Failed(error, "opening", dosPath, hostPath);
  }
  reader.file.forInput = true;
  NameHandle(reader.file.handle, dosPath, hostPath);
  // At least one byte, since an empty buffer could never hold the byte that FillBuffer promises.
  reader.buffer.resize(std::max<std::size_t>(bufferSize, 1));
  return kOk;
}

int ReadTextLine(TextReader& reader, std::size_t capacity, std::string& line) {
  line.clear();
  if (reader.file.handle == -1) return kFileNotOpen;
  int error = kOk;
  while (FillBuffer(reader, error)) {
    SkipLineFeedAfterCr(reader);
    const char* start = reader.buffer.data() + reader.position;
    const char* end = reader.buffer.data() + reader.filled;
    const char* stop = std::find_if(start, end, IsLineStop);
    // Text beyond the capacity is dropped but still consumed: with capacity 3, ABCDE and a CR give
    // ABC, and the next call starts after that CR.
    std::size_t room = capacity - std::min(capacity, line.size());
    line.append(start, std::min(room, static_cast<std::size_t>(stop - start)));
    reader.position = static_cast<std::size_t>(stop - reader.buffer.data());
    // No stop in this buffer: the line goes on in the next one, or ends with the text when there
    // is none.
    if (stop == end) continue;
    if (*stop == kEndOfText) {
      EndText(reader);
      return kOk;
    }
    ++reader.position;
    reader.afterCr = true;
    return kOk;
  }
  return error;
}

bool TextEnded(TextReader& reader, int& error) {
  error = kOk;
  if (reader.file.handle == -1) {
    error = kFileNotOpen;
    return true;
  }
  while (FillBuffer(reader, error)) {
    SkipLineFeedAfterCr(reader);
    // The skipped LF was the last byte held, so more must be read before the end can be judged.
    if (reader.position == reader.filled) continue;
    if (reader.buffer[reader.position] != kEndOfText) return false;
    EndText(reader);
  }
  // Also reached when a read fails, so true means the end only if error is kOk.
  return true;
}

int CloseText(TextReader& reader) {
  int error = CloseFile(reader.file);
  reader = TextReader{};
  return error;
}

}  // namespace platform
