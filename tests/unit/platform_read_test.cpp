// Files opened for reading only, as the password file and the mailer's log
// are: what opens, and what is refused without blocking.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "mailer/text_tail.h"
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

// Readers of a long log that fail at once each get the detail of their own
// failure, made where it failed: nothing of it passes from one to another
// (the thread-sanitizer build watches them). The region the readers share
// is made small, so that a small file reaches it.
TEST_F(PlatformRead, ReadersFailingAtOnceEachKeepTheirOwnDetail) {
  std::string lines;
  while (lines.size() < (1u << 20)) lines += "a line of the log\r\n";
  fixtures::WriteFile(Host("FD.LOG"), lines);
  fixtures::WriteFile(Host("OUT.TXT"), "");
  struct Shared {
    platform::File log;
    platform::File writeOnly;  // every read of it fails
    std::uint64_t size = 0;
    std::atomic<int> calls{0};
    std::mutex guard;
    std::vector<platform::Status> failures;
  } shared;
  shared.size = lines.size();
  ASSERT_EQ(platform::OpenReadOnly("C:\\FD.LOG", shared.log).error(), 0);
  ASSERT_EQ(platform::CreateFile("C:\\OUT.TXT", shared.writeOnly).error(), 0);
  auto readAt = [](void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) -> int {
    auto& s = *static_cast<Shared*>(context);
    // The first read finds the text long; from the second on every read fails.
    if (s.calls++ == 0) return platform::ReadAt(s.log, offset, buffer, size, got).error();
    platform::Status failed = platform::ReadAt(s.writeOnly, offset, buffer, size, got);
    std::lock_guard<std::mutex> lock(s.guard);
    s.failures.push_back(failed);
    return failed.error();
  };
  auto nextData = [](void* context, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) -> int {
    dataStart = offset;
    dataEnd = static_cast<Shared*>(context)->size;
    return 0;
  };
  std::vector<char> buffer(256 * 1024);
  auto take = [](void*, std::string_view) {};
  int result = ReadTextTail(TailSource{&shared, readAt, nextData}, buffer.data(), buffer.size(), 100,
                            dos::LineRules{78, false}, TailLines{nullptr, take}, 64 * 1024);
  EXPECT_EQ(result, platform::kNotOpenForInput);
  ASSERT_FALSE(shared.failures.empty());
  for (const platform::Status& failure : shared.failures) {
    ASSERT_NE(failure.detail(), nullptr);
    EXPECT_EQ(failure.detail()->operation, "reading");
    EXPECT_EQ(failure.detail()->dosPath, "C:\\OUT.TXT");
    EXPECT_EQ(failure.detail()->hostPath, Host("OUT.TXT"));
    EXPECT_EQ(failure.detail()->reason, "the file is not open for reading");
  }
  EXPECT_EQ(platform::CloseFile(shared.log).error(), 0);
  EXPECT_EQ(platform::CloseFile(shared.writeOnly).error(), 0);
}

}  // namespace
