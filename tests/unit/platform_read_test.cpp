// Files opened for reading only, as the password file and the mailer's log
// are: what opens, and what is refused without blocking.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/drive_test.h"
#include "tests/support/fixtures.h"

namespace {

class PlatformRead : public DriveCTest {};

TEST_F(PlatformRead, AReadOnlyFileOpensForReading) {
  fixtures::WriteFile(Host("FD.LOG"), "one\r\n");
  chmod(Host("FD.LOG").c_str(), 0444);
  platform::File file;
  ASSERT_EQ(platform::OpenReadOnly("C:\\FD.LOG", file).error(), 0);
  char bytes[8];
  std::size_t got = 0;
  EXPECT_EQ(platform::ReadBlock(file, bytes, sizeof bytes, got).error(), 0);
  EXPECT_EQ(std::string(bytes, got), "one\r\n");
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
}

TEST_F(PlatformRead, OpenRefusesWhatIsNoRegularFile) {
  alarm(30);  // a blocking open of the FIFO would hang here
  fixtures::MakeDirectories(Host("DIR"));
  ASSERT_EQ(mkfifo(Host("FIFO").c_str(), 0666), 0);
  struct Case {
    const char* dosPath;
    int error;
  };
  for (const Case& c : {Case{"C:\\MISSING.LOG", 2}, Case{"C:\\NODIR\\FD.LOG", 3}, Case{"C:\\DIR", 5},
                        Case{"C:\\FIFO", 5}, Case{"\\dev\\zero", 5}, Case{"Q:\\FD.LOG", 3}}) {
    platform::File file;
    EXPECT_EQ(platform::OpenReadOnly(c.dosPath, file).error(), c.error) << c.dosPath;
    EXPECT_FALSE(file.IsOpen()) << c.dosPath;
  }
  alarm(0);
}

}  // namespace
