// The DOS rules of text lines, read from bytes in memory in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "dos/text.h"

namespace {

// Bytes handed out at most piece at a time, then an error when failAt is reached.
struct Bytes {
  std::string text;
  std::size_t piece = 1 << 20;
  std::size_t at = 0;
  std::size_t failAt = std::string::npos;
  int reads = 0;
};

int ReadBytes(void* context, char* buffer, std::size_t size, std::size_t& got) {
  auto& bytes = *static_cast<Bytes*>(context);
  ++bytes.reads;
  if (bytes.at >= bytes.failAt) return 30;
  got = std::min({size, bytes.piece, bytes.text.size() - bytes.at});
  std::copy_n(bytes.text.data() + bytes.at, got, buffer);
  bytes.at += got;
  return 0;
}

// Every line as the password lookup reads them: ask for the end, then read a line.
std::vector<std::string> ReadLines(Bytes bytes, std::size_t bufferSize, std::size_t capacity,
                                   bool lineFeedEnds = false) {
  dos::TextLines text = dos::StartText(bufferSize);
  dos::ByteSource source{ReadBytes, &bytes};
  std::vector<std::string> lines;
  int error = 0;
  while (!dos::Ended(text, source, error)) {
    std::string line;
    EXPECT_EQ(dos::ReadLine(text, source, {.capacity = capacity, .lineFeedEnds = lineFeedEnds}, line), 0);
    lines.push_back(line);
    if (lines.size() > bytes.text.size() + 1) break;  // a reader that never ends
  }
  EXPECT_EQ(error, 0);
  return lines;
}

struct TextCase {
  const char* what;
  std::string bytes;
  std::size_t capacity;
  std::vector<std::string> lines;
  bool lineFeedEnds = false;
};

std::vector<TextCase> TextCases() {
  return {
      {"CR ends a line", "one\rtwo\r", 78, {"one", "two"}},
      {"LF after CR is skipped", "one\r\ntwo\r\n", 78, {"one", "two"}},
      {"LF alone is a character", "one\ntwo\r\n", 78, {"one\ntwo"}},
      {"LF at the start is a character", "\n\none\r\n", 78, {"\n\none"}},
      {"only one LF after CR is skipped", "one\r\n\ntwo\r\n", 78, {"one", "\ntwo"}},
      {"CR CR gives an empty line", "one\r\r\ntwo", 78, {"one", "", "two"}},
      {"LF CR pairs", "one\n\rtwo\n\r", 78, {"one\n", "two\n"}},
      {"a lone CR is one empty line", "\r", 78, {""}},
      {"CR LF pairs are empty lines", "\r\n\r\n", 78, {"", ""}},
      {"last line without end", "one\r\ntwo", 78, {"one", "two"}},
      {"no empty line after the last CR LF", "one\r\n", 78, {"one"}},
      {"0x1A in the middle ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", 78, {"one", "tw"}},
      {"0x1A right after a line end", "one\r\n\x1Atwo\r\n", 78, {"one"}},
      {"0x1A between CR and LF", "one\r\x1A\ntwo\r\n", 78, {"one"}},
      {"0x1A first", "\x1Aone\r\n", 78, {}},
      {"empty file", "", 78, {}},
      {"long line keeps its first characters", "abcdefgh\r\nxy\r\nabcdefghij", 5, {"abcde", "xy", "abcde"}},
      {"long line cut right at its end", "abcde\r\nabcdef\r\n", 5, {"abcde", "abcde"}},
      {"0x1A in the skipped rest of a long line", "abcdefgh\x1Aij\r\nxy\r\n", 5, {"abcde"}},
      {"capacity 0 keeps nothing of a line", "abc\r\ndef\r\n", 0, {"", ""}},
      {"bytes above 0x7F are kept", "\xE1\xB0\x80\r\n", 78, {"\xE1\xB0\x80"}},
      // Readers that take an LF alone for a line end, as a Unix tool writes it.
      {"LF alone ends a line", "one\ntwo\n", 78, {"one", "two"}, true},
      {"LF after CR still skipped", "one\r\ntwo\r\n", 78, {"one", "two"}, true},
      {"LF LF gives an empty line", "one\n\ntwo", 78, {"one", "", "two"}, true},
      {"CR LF LF gives an empty line", "one\r\n\ntwo", 78, {"one", "", "two"}, true},
      {"LF CR gives an empty line", "one\n\rtwo", 78, {"one", "", "two"}, true},
      {"a lone LF is one empty line", "\n", 78, {""}, true},
      {"a long line cut before its LF", "abcdefgh\nxy", 5, {"abcde", "xy"}, true},
      {"0x1A after an LF", "one\n\x1Atwo\n", 78, {"one"}, true},
  };
}

TEST(DosText, LinesFollowTheDosRulesWhateverTheBufferAndThePieces) {
  for (const TextCase& c : TextCases()) {
    for (std::size_t bufferSize : {1, 2, 3, 4, 5, 7, 10241}) {
      for (std::size_t piece : {1, 3, 1 << 20}) {
        EXPECT_EQ(ReadLines({.text = c.bytes, .piece = piece}, bufferSize, c.capacity, c.lineFeedEnds), c.lines)
            << c.what << ", buffer of " << bufferSize << ", pieces of " << piece;
      }
    }
  }
}

TEST(DosText, LineFeedInTheNextRefillBelongsToTheCrBefore) {
  // The buffer of 4 ends with the CR; the LF opens the second refill.
  EXPECT_EQ(ReadLines({.text = "abc\r\ndef\r"}, 4, 78), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(ReadLines({.text = "abc\r\n"}, 4, 78), (std::vector<std::string>{"abc"}));
  // A source that gives the CR and the LF in two reads.
  EXPECT_EQ(ReadLines({.text = "abc\r\ndef", .piece = 4}, 100, 78), (std::vector<std::string>{"abc", "def"}));
}

TEST(DosText, NothingAfterTheEndMarkIsEverRead) {
  Bytes bytes{.text = "one\r\n\x1Atwo\r\n", .piece = 2};
  dos::TextLines text = dos::StartText(2);
  dos::ByteSource source{ReadBytes, &bytes};
  std::string line;
  EXPECT_EQ(dos::ReadLine(text, source, {.capacity = 78}, line), 0);
  EXPECT_EQ(line, "one");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dos::ReadLine(text, source, {.capacity = 78}, line), 0);
    EXPECT_EQ(line, "");
    int error = 0;
    EXPECT_TRUE(dos::Ended(text, source, error));
  }
  int reads = bytes.reads;
  EXPECT_EQ(dos::ReadLine(text, source, {.capacity = 78}, line), 0);
  EXPECT_EQ(bytes.reads, reads);
  EXPECT_EQ(bytes.at, 6u);  // nothing past the 0x1A was taken
}

TEST(DosText, AFailedReadIsTheLinesErrorAndTheEndsError) {
  Bytes bytes{.text = "one\r\ntwo\r\n", .piece = 4, .failAt = 4};
  dos::TextLines text = dos::StartText(4);
  dos::ByteSource source{ReadBytes, &bytes};
  std::string line;
  EXPECT_EQ(dos::ReadLine(text, source, {.capacity = 78}, line), 0);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(dos::ReadLine(text, source, {.capacity = 78}, line), 30);
  int error = 0;
  EXPECT_TRUE(dos::Ended(text, source, error));
  EXPECT_EQ(error, 30);
}

// The piece of the rules that the tail reading of a long text uses on its
// own: which byte ends a line, and what of the bytes between is the line.
TEST(DosText, LineEndsAndLineTextOfTheTailReading) {
  const dos::LineRules dos78{.capacity = 78};
  const dos::LineRules unix5{.capacity = 5, .lineFeedEnds = true};
  EXPECT_TRUE(dos::EndsLine('\r', 'a', dos78));
  EXPECT_FALSE(dos::EndsLine('\n', 'a', dos78));
  EXPECT_TRUE(dos::EndsLine('\n', 'a', unix5));
  EXPECT_FALSE(dos::EndsLine('\n', '\r', unix5));
  EXPECT_FALSE(dos::EndsLine('\x1A', 'a', unix5));
  EXPECT_EQ(dos::LineText("\nabcdefg", true, unix5), "abcde");
  EXPECT_EQ(dos::LineText("\nabc", false, dos78), "\nabc");
  EXPECT_EQ(dos::LineText("", true, dos78), "");
}

}  // namespace
