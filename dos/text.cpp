// The DOS rules of text lines, over any source of bytes.
#include "dos/text.h"

#include <algorithm>

namespace dos {
namespace {

// Makes at least one unread byte available; false at the end of the text.
bool FillBuffer(TextLines& text, ByteSource source, int& error) {
  error = 0;
  if (text.position < text.filled) return true;
  if (text.ended) return false;
  text.position = 0;
  text.filled = 0;
  std::size_t got = 0;
  error = source.read(source.context, text.buffer.data(), text.buffer.size(), got);
  if (error) return false;
  if (got == 0) text.ended = true;
  text.filled = got;
  return got > 0;
}

// Nothing after a 0x1A is ever read.
void EndText(TextLines& text) {
  text.ended = true;
  text.position = text.filled;
}

// Skips the LF that belongs to the CR ending the previous line.
void SkipLineFeedAfterCr(TextLines& text) {
  if (!text.afterCr) return;
  text.afterCr = false;
  if (text.buffer[text.position] == kLf) ++text.position;
}

}  // namespace

std::string_view LineText(std::string_view bytes, bool afterCr, const LineRules& rules) {
  if (afterCr && !bytes.empty() && bytes.front() == kLf) bytes.remove_prefix(1);
  return bytes.substr(0, rules.capacity);
}

TextLines StartText(std::size_t bufferSize) {
  TextLines text;
  text.buffer.resize(std::max<std::size_t>(bufferSize, 1));
  return text;
}

int ReadLine(TextLines& text, ByteSource source, const LineRules& rules, std::string& line) {
  line.clear();
  // The LF that follows a CR is skipped before each search: an LF found stands alone.
  auto isStop = [&rules](char c) { return c == kEndOfText || EndsLine(c, 0, rules); };
  int error = 0;
  while (FillBuffer(text, source, error)) {
    SkipLineFeedAfterCr(text);
    const char* start = text.buffer.data() + text.position;
    const char* end = text.buffer.data() + text.filled;
    const char* stop = std::find_if(start, end, isStop);
    std::size_t room = rules.capacity - std::min(rules.capacity, line.size());
    line.append(start, std::min(room, static_cast<std::size_t>(stop - start)));
    text.position = static_cast<std::size_t>(stop - text.buffer.data());
    if (stop == end) continue;
    if (*stop == kEndOfText) {
      EndText(text);
      return 0;
    }
    text.afterCr = *stop == kCr;
    ++text.position;
    return 0;
  }
  return error;
}

bool Ended(TextLines& text, ByteSource source, int& error) {
  error = 0;
  while (FillBuffer(text, source, error)) {
    SkipLineFeedAfterCr(text);
    if (text.position == text.filled) continue;
    if (text.buffer[text.position] != kEndOfText) return false;
    EndText(text);
  }
  return true;
}

}  // namespace dos
