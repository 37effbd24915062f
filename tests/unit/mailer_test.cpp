/*
 * Checks how the bytes of a SETUP.FD record become a MailerSetup, how an address turns into text
 * and a semaphore key, and how LoadSetupOrEnd ends a run on bad input. The record tests go from
 * SetupFields through SetupBytes and RecordOf to SetupFromRecord, changing one aspect of
 * TypicalFields at a time. The reader tests write a real file through SetupReaderRun, call Read,
 * and only then look at the console file. Read changes the environment and descriptor 1, which
 * belong to the whole process, so two reads must not overlap.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "mailer/last_call.h"
#include "mailer/setup.h"
#include "run/failures.h"
#include "run/outcome.h"
#include "run/exit_status.h"
#include "tests/support/fixtures.h"
#include "tests/support/harness.h"
#include "tests/support/rows.h"

namespace {

// The copy takes kSetupRecordSize bytes without a check, so fields.size must not make the string
// shorter than that; bytes beyond the record are dropped.
SetupRecord RecordOf(const fixtures::SetupFields& fields) {
  std::string bytes = fixtures::SetupBytes(fields);
  SetupRecord record;
  std::memcpy(record.bytes.data(), bytes.data(), kSetupRecordSize);
  return record;
}

fixtures::SetupFields TypicalFields() { return fixtures::ExampleSetup(); }

std::string Nuls(std::size_t n) { return std::string(n, '\0'); }

TEST(SetupFromRecord, TakesTheFieldsAtTheirOffsets) {
  MailerSetup setup = SetupFromRecord(RecordOf(TypicalFields()));
  EXPECT_EQ(setup.mailerLogPath.View(), "C:\\FD\\FD.LOG");
  EXPECT_EQ(setup.systemDir.View(), "C:\\FD\\");
  EXPECT_EQ(setup.netmailDir.View(), "C:\\FD\\NETMAIL\\");
  EXPECT_EQ(setup.ownAddress.zone, 2);
  EXPECT_EQ(setup.ownAddress.net, 2490);
  EXPECT_EQ(setup.ownAddress.node, 1000);
  EXPECT_EQ(setup.ownAddress.point, 0);
}

TEST(SetupFromRecord, MailerLogPathEndsAtTheFirstNul) {
  fixtures::SetupFields fields = TypicalFields();
  // The length is given because a plain literal would end at its NUL: 12 characters of path, the
  // NUL and 7 of OLD.LOG make 20. The leftover after the NUL must not reach the result.
  fields.mailerLogPath = std::string("C:\\FD\\FD.LOG\0OLD.LOG", 20);
  EXPECT_EQ(SetupFromRecord(RecordOf(fields)).mailerLogPath.View(), "C:\\FD\\FD.LOG");

  // With no NUL at all the field's width ends the path, so all 71 characters count.
  fields.mailerLogPath = std::string(71, 'L');
  EXPECT_EQ(SetupFromRecord(RecordOf(fields)).mailerLogPath.View(), std::string(71, 'L'));

  fields.mailerLogPath = "";
  EXPECT_TRUE(SetupFromRecord(RecordOf(fields)).mailerLogPath.Empty());
}

struct DirectoryCase {
  std::string field;
  std::string taken;
};

// The directories lose their NULs at both ends only; one inside stays.
TEST(SetupFromRecord, DirectoriesAreStrippedOfNulsAtBothEnds) {
  // The first row has no NULs of its own, the second has three in front, the third has one inside
  // that must survive. String() is compared, not a C string, so that an inner NUL takes part in
  // the comparison.
  const DirectoryCase cases[] = {
      {"C:\\FD\\", "C:\\FD\\"},
      {Nuls(3) + "C:\\FD\\", "C:\\FD\\"},
      {"C:\\" + Nuls(1) + "FD\\", "C:\\" + Nuls(1) + "FD\\"},
      {"", ""},
      {std::string(71, 'D'), std::string(71, 'D')},
  };
  for (const DirectoryCase& c : cases) {
    fixtures::SetupFields fields = TypicalFields();
    fields.systemDir = c.field;
    fields.netmailDir = c.field;
    MailerSetup setup = SetupFromRecord(RecordOf(fields));
    // The message gives the field's length, since its NULs would not show in the output.
    EXPECT_EQ(setup.systemDir.String(), c.taken) << "field of " << c.field.size();
    EXPECT_EQ(setup.netmailDir.String(), c.taken) << "field of " << c.field.size();
  }
}

// The mailer runs with the drive of FD current: its paths without a drive
// are on that drive, taken from its root; FD without a drive gives none.
TEST(SetupFromRecord, PathsWithoutADriveAreOnTheDriveOfFd) {
  struct Case {
    const char* fd;
    std::string log;
    std::string dir;
    std::string takenLog;
    std::string takenDir;
  };
  const Case cases[] = {
      {.fd = "C:\\FD", .log = "\\FD\\FD.LOG", .dir = "\\FD\\", .takenLog = "C:\\FD\\FD.LOG", .takenDir = "C:\\FD\\"},
      {.fd = "c:\\FD", .log = "/FD/FD.LOG", .dir = "/FD/", .takenLog = "c:/FD/FD.LOG", .takenDir = "c:/FD/"},
      {.fd = "C:\\FD", .log = "FD\\FD.LOG", .dir = "FD\\", .takenLog = "C:\\FD\\FD.LOG", .takenDir = "C:\\FD\\"},
      {.fd = "C:\\FD", .log = "", .dir = "", .takenLog = "", .takenDir = "C:\\"},
      {.fd = "D:", .log = "FD.LOG", .dir = "", .takenLog = "D:\\FD.LOG", .takenDir = "D:\\"},
      {.fd = "C:\\FD", .log = "E:\\FD.LOG", .dir = "E:FD\\", .takenLog = "E:\\FD.LOG", .takenDir = "E:FD\\"},
      {.fd = "/srv/fd", .log = "\\FD\\FD.LOG", .dir = "", .takenLog = "\\FD\\FD.LOG", .takenDir = ""},
      {.fd = "\\FD", .log = "FD.LOG", .dir = "\\FD\\", .takenLog = "FD.LOG", .takenDir = "\\FD\\"},
      // Cut to 71 characters, as every path built from a field.
      {.fd = "C:\\FD", .log = "\\" + std::string(70, 'L'), .dir = std::string(70, 'D'),
       .takenLog = "C:\\" + std::string(68, 'L'), .takenDir = "C:\\" + std::string(68, 'D')},
  };
  for (const Case& c : cases) {
    fixtures::SetupFields fields = TypicalFields();
    fields.mailerLogPath = c.log;
    fields.systemDir = c.dir;
    fields.netmailDir = c.dir;
    MailerSetup setup = SetupFromRecord(RecordOf(fields), c.fd);
    EXPECT_EQ(setup.mailerLogPath.String(), c.takenLog) << c.fd << " " << c.log;
    EXPECT_EQ(setup.systemDir.String(), c.takenDir) << c.fd << " " << c.dir;
    EXPECT_EQ(setup.netmailDir.String(), c.takenDir) << c.fd << " " << c.dir;
  }
}

TEST(SetupFromRecord, SysopNameIsTheFirst35BytesAsStored) {
  fixtures::SetupFields fields = TypicalFields();
  MailerSetup setup = SetupFromRecord(RecordOf(fields));
  // Unlike the paths, the name keeps its trailing NULs: 9 characters and 26 NULs fill the 35
  // bytes.
  EXPECT_EQ(setup.sysopName.String(), "Joe Sysop" + Nuls(26));

  // The two extra letters lie past the 35 bytes and must not appear.
  fields.sysopName = std::string(35, 'S') + "XY";
  EXPECT_EQ(SetupFromRecord(RecordOf(fields)).sysopName.String(), std::string(35, 'S'));
}

TEST(SetupFromRecord, OwnAddressWordsAreLittleEndian) {
  fixtures::SetupFields fields = TypicalFields();
  // The two bytes of 0x0102 differ, so a swapped read would give 0x0201; 0xFFFF and 0x8000 would
  // turn negative if the words were read as signed.
  fields.ownAddress = {0x0102, 0xFFFF, 0x8000, 0x00FF};
  NodeAddress own = SetupFromRecord(RecordOf(fields)).ownAddress;
  EXPECT_EQ(own.zone, 0x0102);
  EXPECT_EQ(own.net, 0xFFFF);
  EXPECT_EQ(own.node, 0x8000);
  EXPECT_EQ(own.point, 0x00FF);
}

struct AddressCase {
  NodeAddress address;
  std::string text;
  std::uint32_t key;
};

TEST(LastCallAddress, TextHasThePointAlwaysAndTheKeyWrapsIn16Bits) {
  // The keys agree with 2*zone + 3*net + 4*node + 5*point, kept to 16 bits. 2:241/10.0 gives 4 +
  // 723 + 40 = 767; 2:30000/20000.0 gives 4 + 90000 + 80000 = 170004, less 131072 is 38932. Point
  // 13107 just reaches 65535, and node 16384 gives 65536, which wraps to 0.
  const AddressCase cases[] = {
      {{0, 0, 0, 0}, "0:0/0.0", 0},
      {{2, 241, 10, 0}, "2:241/10.0", 767},
      {{1, 2, 3, 4}, "1:2/3.4", 40},
      {{2, 30000, 20000, 0}, "2:30000/20000.0", 38932},
      {{65535, 65535, 65535, 65535}, "65535:65535/65535.65535", 65522},
      {{0, 0, 0, 13107}, "0:0/0.13107", 65535},
      {{0, 0, 16384, 0}, "0:0/16384.0", 0},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(AddressText(c.address).String(), c.text);
    EXPECT_EQ(SemaphoreKey(c.address), c.key) << c.text;
  }
}

// The netmail writer's reader, run in a child process on drive C: of a
// temporary directory; its console goes to a file that the test reads.
struct SetupReaderRun {
  harness::TempDir dir;
  std::string Root() const { return dir.path + "/c"; }
  std::string ConsolePath() const { return dir.path + "/console"; }
  std::string Console() const { return fixtures::ReadFile(ConsolePath()); }

  SetupReaderRun() { fixtures::MakeDirectories(Root() + "/FD"); }

  void PutSetup(const std::string& bytes) const {
    fixtures::WriteFile(Root() + "/FD/SETUP.FD", bytes);
  }

  // The console into the file, FD as given, then the reader with the
  // netmail writer's words; returns the status the run ends with (the
  // automatic I/O check's or the one the run gives the failure), or 0 with
  // setup filled.
  int Read(const std::optional<std::string>& fd, MailerSetup& setup) const {
    // A copy of the old standard output is kept, because dup2 below replaces descriptor 1 in this
    // very process and the test's own output must come back afterwards.
    int saved = dup(1);
    int out = open(ConsolePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    close(out);
    setenv("XFERWAT_DRIVE_C", Root().c_str(), 1);
    if (fd) {
      setenv("FD", fd->c_str(), 1);
    } else {
      unsetenv("FD");
    }
    int status = 0;
    try {
      // A failure arrives as a thrown RunEnd, so the assignment is skipped and setup stays as the
      // caller passed it.
      setup = LoadSetupOrEnd(SetupReader::kNetmailWriter);
    } catch (const RunEnd& end) {
      status = ExitCode(end.status);
    }
    // Output is put back before the caller checks anything, and FD is unset so that no later test
    // inherits it.
    dup2(saved, 1);
    close(saved);
    unsetenv("FD");
    return status;
  }
};

struct ReaderFailureCase {
  const char* what;
  std::optional<std::string> fd;
  // No value and an empty string differ for fd too: the first unsets the variable, the second sets
  // it to nothing, and both must end alike.
  std::optional<std::string> setup;  // SETUP.FD's bytes; none: no file
  int exitCode;
  std::string console;
};

std::vector<ReaderFailureCase> FailuresNameTheValueOfFdRows() {
  fixtures::SetupFields corrupt = TypicalFields();
  corrupt.version = 0x0101;
  fixtures::SetupFields shorter = TypicalFields();
  shorter.size = kSetupRecordSize - 1;
  // 6 characters of path and 65 letters make 71, the length at which the value is cut, so TAIL
  // must be absent from the message.
  const std::string longFd = "C:\\FD\\" + std::string(65, 'X') + "TAIL";  // 71 before TAIL
  return {
      {"FD unset", std::nullopt, fixtures::SetupBytes(TypicalFields()), 25,
       "Environment variable FD not found, aborting!\n"},
      {"FD empty", "", fixtures::SetupBytes(TypicalFields()), 25,
       "Environment variable FD not found, aborting!\n"},
      {"no file", "C:\\FD", std::nullopt, 24, "File C:\\FD SETUP.FD not found, aborting!\n"},
      {"FD cut to 71", longFd, std::nullopt, 24,
       "File " + longFd.substr(0, 71) + " SETUP.FD not found, aborting!\n"},
      {"corrupted", "C:\\FD", fixtures::SetupBytes(corrupt), 23,
       "File C:\\FD SETUP.FD corrupted, aborting!\n"},
      {"one byte short", "C:\\FD", fixtures::SetupBytes(shorter), 100, "Runtime error 100\n"},
  };
}
// googletest finds this by argument type and prints the row's name instead of its raw bytes.
void PrintTo(const ReaderFailureCase& row, std::ostream* os) { *os << row.what; }

class FailuresNameTheValueOfFd : public testing::TestWithParam<ReaderFailureCase> {};

TEST_P(FailuresNameTheValueOfFd, Row) {
  const ReaderFailureCase& c = GetParam();
  SCOPED_TRACE(c.what);
  SetupReaderRun run;
  if (c.setup) run.PutSetup(*c.setup);
  MailerSetup setup;
  EXPECT_EQ(run.Read(c.fd, setup), c.exitCode);
  EXPECT_EQ(run.Console(), c.console);
}

INSTANTIATE_TEST_SUITE_P(NetmailWritersSetupReader, FailuresNameTheValueOfFd, testing::ValuesIn(FailuresNameTheValueOfFdRows()), rows::NamedBy<&ReaderFailureCase::what>());

TEST(NetmailWritersSetupReader, ValidFileGivesTheValuesOfItsFirstRecord) {
  SetupReaderRun run;
  fixtures::SetupFields fields = TypicalFields();
  // One byte more than a record makes the file longer than what is read. The X below lands in that
  // extra byte, and the values must still equal those of the first kSetupRecordSize bytes.
  fields.size = kSetupRecordSize + 1;
  std::string bytes = fixtures::SetupBytes(fields);
  bytes.back() = 'X';
  run.PutSetup(bytes);
  MailerSetup setup;
  ASSERT_EQ(run.Read("C:\\FD\\", setup), 0);
  SetupRecord record;
  std::memcpy(record.bytes.data(), bytes.data(), kSetupRecordSize);
  // No FD value is passed here; the typical paths already carry a drive, so the expected values do
  // not depend on it.
  MailerSetup expected = SetupFromRecord(record);
  EXPECT_EQ(setup.mailerLogPath, expected.mailerLogPath);
  EXPECT_EQ(setup.systemDir, expected.systemDir);
  EXPECT_EQ(setup.netmailDir, expected.netmailDir);
  EXPECT_EQ(setup.sysopName, expected.sysopName);
  EXPECT_EQ(setup.ownAddress.zone, expected.ownAddress.zone);
  EXPECT_EQ(setup.ownAddress.node, expected.ownAddress.node);
  EXPECT_EQ(run.Console(), "");
}

}  // namespace
