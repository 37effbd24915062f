// DOS text lines: a CR ends a line, an LF right after it is skipped (also
// when the buffer is filled again between them), any other LF belongs to the
// line, and a byte 0x1A ends the text. The bytes come from a source, so the
// rules need no file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dos {

// Fills buffer with up to size bytes; got 0 at the end of the bytes. Returns
// 0, or the DOS error number of a failed read.
struct ByteSource {
  int (*read)(void* context, char* buffer, std::size_t size, std::size_t& got) = nullptr;
  void* context = nullptr;
};

// The state of one text between its lines: the bytes read ahead, and
// whether an LF is still to be skipped.
struct TextLines {
  std::vector<char> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  bool ended = false;     // 0x1A seen or the bytes' end reached
  bool afterCr = false;   // the previous line ended with CR: skip one LF
};

// A text read from its start with a buffer of bufferSize bytes (at least one).
TextLines StartText(std::size_t bufferSize);

// Reads the next line, keeping at most capacity characters of it; the rest
// of a longer line is skipped. At the end of the text, line is empty.
// Returns the source's error, line then holding what was read before it.
int ReadLine(TextLines& text, ByteSource source, std::size_t capacity, std::string& line);

// True when no further character can be read: the end or a 0x1A. May read
// ahead into the buffer; returns the error of that read in error.
bool Ended(TextLines& text, ByteSource source, int& error);

}  // namespace dos
