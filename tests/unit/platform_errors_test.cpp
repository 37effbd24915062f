// The POSIX backend's numbers for the host's errors, each with the host's
// own words: what the fault sweep gives the program in the process is what
// these calls give it on the real system.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/posix/host.h"
#include "tests/support/rows.h"

namespace {

struct ErrorRow {
  std::string what;
  int hostError;
  bool ofWrite;  // told by a write (DosErrorOfWrite), else by any call
  int dosError;
};
void PrintTo(const ErrorRow& row, std::ostream* os) { *os << row.what; }

class PosixErrors : public testing::TestWithParam<ErrorRow> {};

TEST_P(PosixErrors, GiveTheirDosNumberAndTheHostsWords) {
  const ErrorRow& row = GetParam();
  platform::Status status =
      row.ofWrite ? platform::DosErrorOfWrite(row.hostError) : platform::DosErrorFromErrno(row.hostError);
  EXPECT_EQ(status.error(), row.dosError);
  ASSERT_NE(status.detail(), nullptr);
  EXPECT_EQ(status.detail()->reason, std::strerror(row.hostError));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PosixErrors,
    testing::Values(ErrorRow{"too many open files", EMFILE, false, 4},
                    ErrorRow{"too many open files in the system", ENFILE, false, 4},
                    ErrorRow{"a full disk", ENOSPC, false, 101}, ErrorRow{"a full disk at a write", ENOSPC, true, 101},
                    ErrorRow{"a quota reached", EDQUOT, true, 101}, ErrorRow{"a file too large", EFBIG, true, 101},
                    ErrorRow{"an I/O error", EIO, false, 30}, ErrorRow{"an I/O error at a write", EIO, true, 29},
                    ErrorRow{"access refused", EACCES, false, 5}, ErrorRow{"an operation refused", EPERM, false, 5},
                    ErrorRow{"no rename without replacing", EINVAL, false, 5},
                    ErrorRow{"a name taken", EEXIST, false, 80}, ErrorRow{"a missing file", ENOENT, false, 2}),
    rows::NamedBy<&ErrorRow::what>());

// A write that wrote nothing at all is a full disk, in the program's own words.
TEST(PosixErrors, AWriteOfNothingIsAFullDisk) {
  platform::Status status = platform::DosErrorOfWrite(0);
  EXPECT_EQ(status.error(), 101);
}

}  // namespace
