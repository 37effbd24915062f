// Text files read with the DOS rules, on real files, with read buffers small
// enough that every line end also falls on a buffer's edge.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/drive_test.h"
#include "tests/support/fixtures.h"

namespace {

class PlatformText : public DriveCTest {
 protected:

  // Every line of the file as the mailer-log scan reads it.
  std::vector<std::string> ReadLines(const std::string& bytes, std::size_t bufferSize, std::size_t capacity) {
    fixtures::WriteFile(Host("FD.LOG"), bytes);
    platform::TextReader reader;
    std::vector<std::string> lines;
    EXPECT_EQ(platform::OpenTextRead("C:\\FD.LOG", reader, bufferSize), 0);
    int error = 0;
    while (!platform::TextEnded(reader, error)) {
      std::string line;
      EXPECT_EQ(platform::ReadTextLine(reader, capacity, line), 0);
      lines.push_back(line);
      if (lines.size() > bytes.size() + 1) break;  // a reader that never ends
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(platform::CloseText(reader), 0);
    return lines;
  }

};

struct TextCase {
  const char* what;
  std::string bytes;
  std::size_t capacity;
  std::vector<std::string> lines;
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
  };
}

TEST_F(PlatformText, LinesFollowTheDosRulesWhateverTheBufferSize) {
  for (const TextCase& c : TextCases()) {
    for (std::size_t bufferSize : {1, 2, 3, 4, 5, 7, 10241}) {
      EXPECT_EQ(ReadLines(c.bytes, bufferSize, c.capacity), c.lines)
          << c.what << ", buffer of " << bufferSize;
    }
  }
}

TEST_F(PlatformText, LineFeedInTheNextRefillBelongsToTheCrBefore) {
  // The buffer of 4 ends with the CR; the LF opens the second refill.
  EXPECT_EQ(ReadLines("abc\r\ndef\r", 4, 78), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(ReadLines("abc\r\n", 4, 78), (std::vector<std::string>{"abc"}));
}

TEST_F(PlatformText, ReadingWithoutAskingForTheEndGivesEmptyLines) {
  // The password lookup reads one line before it asks for the end.
  fixtures::WriteFile(Host("XFERWAT.PWD"), "");
  platform::TextReader reader;
  ASSERT_EQ(platform::OpenTextRead("C:\\xferwat.pwd", reader, 128), 0);
  std::string line = "stale";
  EXPECT_EQ(platform::ReadTextLine(reader, 40, line), 0);
  EXPECT_EQ(line, "");
  int error = -1;
  EXPECT_TRUE(platform::TextEnded(reader, error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(platform::ReadTextLine(reader, 40, line), 0);
  EXPECT_EQ(line, "");
  EXPECT_EQ(platform::CloseText(reader), 0);
  EXPECT_EQ(platform::CloseText(reader), 103);
  EXPECT_EQ(platform::ReadTextLine(reader, 40, line), 103);
}

TEST_F(PlatformText, NothingAfterTheEndMarkIsEverRead) {
  fixtures::WriteFile(Host("FD.LOG"), "one\r\n\x1Atwo\r\n");
  platform::TextReader reader;
  ASSERT_EQ(platform::OpenTextRead("C:\\FD.LOG", reader, 2), 0);
  std::string line;
  EXPECT_EQ(platform::ReadTextLine(reader, 78, line), 0);
  EXPECT_EQ(line, "one");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(platform::ReadTextLine(reader, 78, line), 0);
    EXPECT_EQ(line, "");
    int error = 0;
    EXPECT_TRUE(platform::TextEnded(reader, error));
  }
  EXPECT_EQ(platform::CloseText(reader), 0);
}

TEST_F(PlatformText, AReadOnlyFileOpensForReading) {
  fixtures::WriteFile(Host("FD.LOG"), "one\r\n");
  chmod(Host("FD.LOG").c_str(), 0444);
  EXPECT_EQ(ReadLines("one\r\n", 10241, 78), (std::vector<std::string>{"one"}));
}

TEST_F(PlatformText, OpenRefusesWhatIsNoRegularFile) {
  alarm(30);  // a blocking open of the FIFO would hang here
  fixtures::MakeDirectories(Host("DIR"));
  ASSERT_EQ(mkfifo(Host("FIFO").c_str(), 0666), 0);
  struct Case {
    const char* dosPath;
    int error;
  };
  for (const Case& c : {Case{"C:\\MISSING.LOG", 2}, Case{"C:\\NODIR\\FD.LOG", 3}, Case{"C:\\DIR", 5},
                        Case{"C:\\FIFO", 5}, Case{"\\dev\\zero", 5}, Case{"Q:\\FD.LOG", 3}}) {
    platform::TextReader reader;
    EXPECT_EQ(platform::OpenTextRead(c.dosPath, reader, 10241), c.error) << c.dosPath;
    EXPECT_EQ(reader.file.handle, -1) << c.dosPath;
  }
  alarm(0);
}

}  // namespace
