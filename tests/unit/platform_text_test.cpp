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

// The rules themselves are tested without a file (dos_text_test.cpp); this
// is the file under them, read in pieces smaller than its lines.
TEST_F(PlatformText, AFileReadsAsDosTextThroughItsBuffer) {
  EXPECT_EQ(ReadLines("one\r\ntwo\nthree\r\rfour\x1A\r\nfive\r\n", 3, 78),
            (std::vector<std::string>{"one", "two\nthree", "", "four"}));
  EXPECT_EQ(ReadLines("abcdefgh\r\n", 10241, 5), (std::vector<std::string>{"abcde"}));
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
    EXPECT_FALSE(reader.file.IsOpen()) << c.dosPath;
  }
  alarm(0);
}

}  // namespace
