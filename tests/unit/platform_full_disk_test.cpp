// A disk that fills while a line is appended: the file keeps its whole lines.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/drive_test.h"
#include "tests/support/fixtures.h"

namespace {

class FullDisk : public DriveCTest {
 protected:
  // Writes bytes with a file-size limit of limit bytes standing in for a full disk.
  int WriteLimited(platform::File& file, const std::string& bytes, rlim_t limit) {
    rlimit previous{};
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = limit;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int error = platform::WriteBytes(file, bytes).error();
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, oldHandler);
    return error;
  }
};

TEST_F(FullDisk, AnAppendedLineCutShortIsTakenBack) {
  const std::string old = "first line\r\n";
  fixtures::WriteFile(Host("LOG"), old);
  platform::File file;
  ASSERT_EQ(platform::OpenAppend("C:\\LOG", file).error(), 0);
  EXPECT_EQ(WriteLimited(file, "second line\r\n", old.size() + 4), 101);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(fixtures::ReadFile(Host("LOG")), old);
}

// Of lines appended in one write, those the disk took whole stay.
TEST_F(FullDisk, OfLinesAppendedAtOnceThoseWrittenWholeStay) {
  const std::string old = "first line\r\n";
  for (std::size_t room : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{8}}) {
    SCOPED_TRACE("room " + std::to_string(room));
    fixtures::WriteFile(Host("LOG"), old);
    platform::File file;
    ASSERT_EQ(platform::OpenAppend("C:\\LOG", file).error(), 0);
    EXPECT_EQ(WriteLimited(file, "\r\nsecond\r\n", old.size() + room), 101);
    EXPECT_EQ(platform::CloseFile(file).error(), 0);
    EXPECT_EQ(fixtures::ReadFile(Host("LOG")), old + (room < 2 ? "" : "\r\n"));
  }
}

TEST_F(FullDisk, AnAppendedLineThatFitsStays) {
  fixtures::WriteFile(Host("LOG"), "first line\r\n");
  platform::File file;
  ASSERT_EQ(platform::OpenAppend("C:\\LOG", file).error(), 0);
  EXPECT_EQ(WriteLimited(file, "second line\r\n", 1000), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(fixtures::ReadFile(Host("LOG")), "first line\r\nsecond line\r\n");
}

}  // namespace
