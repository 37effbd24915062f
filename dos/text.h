// DOS text lines: a CR ends a line, an LF right after it is skipped (also
// when the bytes come in pieces between them), and a byte 0x1A ends the
// text. Whether an LF alone ends a line too, and how many characters of a
// line count, each reader says. The bytes come from a source, so the rules
// need no file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

inline constexpr char kCr = 0x0D;
inline constexpr char kLf = 0x0A;
inline constexpr char kEndOfText = 0x1A;

// What a reader makes of its lines.
struct LineRules {
  // Characters of a line that count; the rest of a longer line is skipped.
  std::size_t capacity = 0;
  // An LF that does not follow a CR ends a line too, as a file written or
  // passed through a Unix tool has it; otherwise it belongs to the line.
  bool lineFeedEnds = false;
};

// True when c, read after previous, ends a line: a CR, or under
// lineFeedEnds an LF that does not follow a CR.
constexpr bool EndsLine(char c, char previous, const LineRules& rules) {
  return c == kCr || (rules.lineFeedEnds && c == kLf && previous != kCr);
}

// The line held by the bytes between one line end and the next: without the
// LF that follows the CR before it (afterCr), cut to the rules' capacity.
std::string_view LineText(std::string_view bytes, bool afterCr, const LineRules& rules);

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
  bool ended = false;    // 0x1A seen or the bytes' end reached
  bool afterCr = false;  // the previous line ended with CR: skip one LF
};

// A text read from its start with a buffer of bufferSize bytes (at least one).
TextLines StartText(std::size_t bufferSize);

// Reads the next line under rules. At the end of the text, line is empty.
// Returns the source's error, line then holding what was read before it.
int ReadLine(TextLines& text, ByteSource source, const LineRules& rules, std::string& line);

// True when no further character can be read: the end or a 0x1A. May read
// ahead into the buffer; returns the error of that read in error.
bool Ended(TextLines& text, ByteSource source, int& error);

}  // namespace dos
