// The Linux platform layer's paths and files, on real temporary directories.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/host.h"
#include "tests/support/drive_test.h"
#include "tests/support/fixtures.h"

namespace {

using fixtures::FileExists;
using fixtures::ReadFile;
using fixtures::WriteFile;

// A fresh directory that is drive C: for the test.
class PlatformFiles : public DriveCTest {
 protected:
  // Uses EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
  // After a failed mapping the test goes on with whatever HostPath left in the string, so the
  // comparison at the caller usually fails too.
  std::string Mapped(const std::string& dosPath) const {
    std::string host;
    EXPECT_EQ(platform::TheHost().HostPath(dosPath, host).error(), 0) << dosPath;
    return host;
  }

};

// Keeps a wrongly blocking open from hanging the whole test run.
struct HangGuard {
  // SIGALRM ends the process by default, so a call that still blocks after 30 seconds stops the
  // run. The guard has to be a named local at the top of a test to cover all of it.
  HangGuard() { alarm(30); }
  // Without this the alarm would stay pending and kill a later test. A process has only one alarm,
  // so two guards alive at once would cancel each other.
  ~HangGuard() { alarm(0); }
};

// ---------------------------------------------------------------- failures

static_assert(!std::is_convertible_v<platform::Status, int>, "a Status is no number");
// is_convertible looks at implicit conversions only; an explicit constructor or cast from int
// would still pass here.
static_assert(!std::is_convertible_v<int, platform::Status>, "a number is no Status");

// Each row fails at a different stage: the file is missing, its directory is missing, its mode
// refuses, or its drive has no mapping. Host paths are expected in the mapped spelling, DOS paths
// exactly as the caller passed them.
TEST_F(PlatformFiles, AFailureCarriesItsOperationPathsAndTheHostsReason) {
  fixtures::MakeDirectories(Host("FD"));
  WriteFile(Host("FD/READONLY.FD"), "x");
  // Mode 0444 leaves no write bit for anybody. The expected reason speaks of the mode, so error 5
  // is wanted even when the tests run as root, whom the kernel would let write.
  chmod(Host("FD/READONLY.FD").c_str(), 0444);
  struct Case {
    std::string dosPath;
    int error;
    std::string hostPath;
    std::string reason;
  } cases[] = {
      {"C:\\FD\\MISSING.FD", 2, Host("FD/MISSING.FD"), "No such file or directory"},
      {"C:\\NODIR\\X.FD", 3, Host("NODIR/X.FD"), "No such file or directory (" + Host("NODIR") + " is missing)"},
      {"C:\\FD\\READONLY.FD", 5, Host("FD/READONLY.FD"), "read-only (nobody has write permission)"},
      {"Q:\\X.FD", 3, "", "XFERWAT_DRIVE_Q is not set"},
  };
  // The last row needs the drive to be unmapped whatever environment the tests were started in.
  // With no mapping there is no host path either, which is why that row expects an empty one.
  unsetenv("XFERWAT_DRIVE_Q");
  for (const Case& c : cases) {
    platform::File file;
    platform::Status opened = platform::OpenRecordFile(c.dosPath, file);
    // ASSERT here and for the detail below, since the following lines dereference the detail
    // pointer.
    ASSERT_FALSE(opened.ok()) << c.dosPath;
    EXPECT_EQ(opened.error(), c.error) << c.dosPath;
    ASSERT_NE(opened.detail(), nullptr) << c.dosPath;
    EXPECT_EQ(opened.detail()->operation, "opening");
    EXPECT_EQ(opened.detail()->dosPath, c.dosPath);
    EXPECT_EQ(opened.detail()->hostPath, c.hostPath) << c.dosPath;
    EXPECT_EQ(opened.detail()->reason, c.reason) << c.dosPath;
  }
}

// Failures made on several threads at once each keep their own words: no
// record of the last failure is shared among them.
TEST_F(PlatformFiles, FailuresOnSeveralThreadsAtOnceKeepTheirOwnDetail) {
  constexpr int kThreads = 4;
  std::vector<platform::File> files(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    std::string dosPath = "C:\\OUT" + std::to_string(i) + ".TXT";
    // CreateFile opens for output only, so each later ReadAt on these files fails with 104 and
    // gives the threads a failure they can repeat at will.
    ASSERT_TRUE(platform::CreateFile(dosPath, files[i]).ok());
  }
  // One counter per thread. Distinct int elements may be written at once without a lock, which
  // would not hold for a vector<bool>.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing i while the threads run.
    // The rest is captured by reference and outlives them, as they are joined before the test
    // ends.
    threads.emplace_back([&, i] {
      char byte;
      std::size_t got = 0;
      // Many rounds make it likely that the threads fail at the same moment; a single round could
      // pass by luck even with a shared record.
      for (int round = 0; round < 2000; ++round) {
        platform::Status read = platform::ReadAt(files[i], 0, &byte, 1, got);
        // The DOS path differs from thread to thread, so a detail taken from a neighbour's failure
        // is noticed although the error number and the reason are the same.
        bool own = read.error() == 104 && read.detail() != nullptr &&
                   read.detail()->dosPath == "C:\\OUT" + std::to_string(i) + ".TXT" &&
                   read.detail()->reason == "the file is not open for reading";
        if (!own) ++wrong[i];
      }
    });
  }
  // The counters may be read only after the join, which orders the threads' writes before the
  // checks.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(wrong[i], 0) << "thread " << i;
    EXPECT_TRUE(platform::CloseFile(files[i]).ok());
  }
}

// ---------------------------------------------------------------- paths

TEST_F(PlatformFiles, DriveLetterMapsThroughTheEnvironment) {
  fixtures::MakeDirectories(Host("FD"));
  EXPECT_EQ(Mapped("C:\\FD\\SETUP.FD"), Host("FD/SETUP.FD"));
  EXPECT_EQ(Mapped("c:\\FD\\SETUP.FD"), Host("FD/SETUP.FD"));
  EXPECT_EQ(Mapped("C:"), root);
  EXPECT_EQ(Mapped("C:\\"), root);
  // A drive without a separator behind it is taken from the drive's root, so C:FD and C:\FD name
  // the same entry.
  EXPECT_EQ(Mapped("C:FD"), Host("FD"));
}

TEST_F(PlatformFiles, DriveRootWithTrailingSeparatorGivesNoDoubleSeparator) {
  // With the variable ending in a slash, simply joining root, separator and name would give
  // "root//X"; the expected result has one slash.
  setenv("XFERWAT_DRIVE_D", (root + "/").c_str(), 1);
  EXPECT_EQ(Mapped("D:\\X"), Host("X"));
  // The environment belongs to the whole process, so the variable is taken away again before other
  // tests run.
  unsetenv("XFERWAT_DRIVE_D");
}

TEST_F(PlatformFiles, DriveWithoutMappingIsPathNotFound) {
  unsetenv("XFERWAT_DRIVE_Q");
  std::string host;
  EXPECT_EQ(platform::TheHost().HostPath("Q:\\FD\\SETUP.FD", host).error(), 3);
  // A variable that is set but empty counts as no mapping. Taken literally, an empty root would
  // turn Q:\FD into /FD on the host.
  setenv("XFERWAT_DRIVE_Q", "", 1);
  EXPECT_EQ(platform::TheHost().HostPath("Q:\\FD\\SETUP.FD", host).error(), 3);
  unsetenv("XFERWAT_DRIVE_Q");
  platform::File file;
  // The file calls hand the mapping's error through: 3 for the path, not 2 for a missing file, and
  // the same for opening and for creating.
  EXPECT_EQ(platform::OpenRecordFile("Q:\\SETUP.FD", file).error(), 3);
  EXPECT_EQ(platform::CreateFile("Q:\\NEW.TXT", file).error(), 3);
}

TEST_F(PlatformFiles, BothSeparatorsAndRunsOfThemCountAsOne) {
  fixtures::MakeDirectories(Host("FD/NETMAIL"));
  EXPECT_EQ(Mapped("C:\\FD\\NETMAIL\\\\1.MSG"), Host("FD/NETMAIL/1.MSG"));
  EXPECT_EQ(Mapped("C:/FD//NETMAIL/\\1.MSG"), Host("FD/NETMAIL/1.MSG"));
  // HostPath drops the separator at the end, yet the file calls refuse such a path, as the test of
  // paths ending in a separator shows. The mapped string alone therefore does not tell the two
  // apart.
  EXPECT_EQ(Mapped("C:\\\\FD\\"), Host("FD"));
}

TEST_F(PlatformFiles, WithoutDriveLeadingSeparatorIsHostAbsolute) {
  fixtures::MakeDirectories(Host("FD"));
  // The temporary directory's own host path is rewritten with backslashes, so that it reads as a
  // DOS path without a drive.
  std::string dosRoot = root;
  for (char& c : dosRoot) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(Mapped(dosRoot + "\\FD\\X.LOG"), Host("FD/X.LOG"));
  EXPECT_EQ(Mapped("\\"), "/");
}

TEST_F(PlatformFiles, WithoutDriveOrSeparatorIsRelativeToTheCurrentDirectory) {
  fixtures::MakeDirectories(Host("Fd"));
  std::string previous = std::filesystem::current_path();
  // The current directory is shared by the whole process, so the previous one is saved first and
  // put back at the end.
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(Mapped("FD\\LOG.TXT"), "Fd/LOG.TXT");
  // Without a drive the dots stay in the result: "fd" is found as "Fd", ".." is kept, and "FD" is
  // looked up again as "Fd". On a drive the same dots would be resolved away.
  EXPECT_EQ(Mapped(".\\fd\\..\\FD"), "./Fd/../Fd");
  platform::File file;
  // The directory is found in its existing spelling, while the new file keeps the spelling it was
  // given: "fd\Log.Txt" becomes "Fd/Log.Txt".
  EXPECT_EQ(platform::CreateFile("fd\\Log.Txt", file).error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_TRUE(FileExists(Host("Fd/Log.Txt")));
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(PlatformFiles, ComponentsAreLookedUpIgnoringTheCaseOfLetters) {
  // Both the directories and the file are spelled in mixed case, so the lookup has to work for
  // each component in turn and not just for the last one.
  fixtures::MakeDirectories(Host("fd/NetMail"));
  WriteFile(Host("fd/Setup.Fd"), "x");
  EXPECT_EQ(Mapped("C:\\FD\\SETUP.FD"), Host("fd/Setup.Fd"));
  EXPECT_EQ(Mapped("C:\\FD\\NETMAIL\\"), Host("fd/NetMail"));
}

TEST_F(PlatformFiles, AnExactNameComesFirstThenTheFirstInByteOrder) {
  // Enough names that neither the first nor the last of the directory's own
  // order is the first in byte order by chance.
  for (const char* name : {"setup.fd", "Setup.fd", "sETUP.FD", "SeTuP.Fd", "SETUP.fd", "setup.FD", "sEtUp.fD"}) {
    WriteFile(Host(name), "x");
  }
  // Names that exist exactly as asked win, although "SETUP.fd" comes before both of them in byte
  // order.
  EXPECT_EQ(Mapped("C:\\setup.fd"), Host("setup.fd"));
  EXPECT_EQ(Mapped("C:\\sETUP.FD"), Host("sETUP.FD"));
  // No entry is spelled exactly so. Capitals sort before small letters in byte order, and
  // "SETUP.fd" has the longest run of them from the left, so it comes first of the seven.
  EXPECT_EQ(Mapped("C:\\SETUP.FD"), Host("SETUP.fd"));
  EXPECT_EQ(Mapped("C:\\Setup.Fd"), Host("SETUP.fd"));
}

TEST_F(PlatformFiles, OnlyTheLettersAToZIgnoreCase) {
  // The bytes E9 and C9 differ by 20 hex, just as "a" and "A" do. Folding case by that bit alone,
  // or by a locale, would wrongly match them.
  WriteFile(Host("caf\xE9"), "x");
  // Nothing matches, so the name comes back as it was written, which is also what a new file would
  // be called.
  EXPECT_EQ(Mapped("C:\\CAF\xC9"), Host("CAF\xC9"));
  EXPECT_EQ(Mapped("C:\\CAF\xE9"), Host("caf\xE9"));
}

TEST_F(PlatformFiles, UnknownComponentsKeepTheirSpelling) {
  fixtures::MakeDirectories(Host("fd"));
  EXPECT_EQ(Mapped("C:\\FD\\WATCH.LOG"), Host("fd/WATCH.LOG"));
  // Below a missing directory there is nothing to look up, so the remaining components keep their
  // spelling as well.
  EXPECT_EQ(Mapped("C:\\NoDir\\Sub\\File.Txt"), Host("NoDir/Sub/File.Txt"));
}

// Under DOS ".." at a drive's root stays there: no drive path leaves the
// directory that XFERWAT_DRIVE_C maps.
TEST_F(PlatformFiles, DotsOnADriveNeverLeaveItsRoot) {
  fixtures::MakeDirectories(Host("fd/netmail"));
  // The dots are worked out on the path itself. In "C:\..\..\outside\2.MSG" both ".." are dropped
  // at the root, leaving "outside/2.MSG". In "C:\NODIR\..\FD\NETMAIL" NODIR is cancelled although
  // it does not exist, where the kernel would report a missing directory.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\FD\\.\\..\\FD", "fd"},
      {"C:\\FD\\NETMAIL\\..\\..\\FD\\X.MSG", "fd/X.MSG"},
      {"C:\\..\\..\\outside\\2.MSG", "outside/2.MSG"},
      {"C:..\\FD", "fd"},
      {"C:\\NODIR\\..\\FD\\NETMAIL", "fd/netmail"},
      {"C:\\FD\\..", ""},
  };
  for (const auto& [dos, host] : cases) {
    // An empty host in a row stands for the drive's root itself.
    EXPECT_EQ(Mapped(dos), host.empty() ? root : Host(host)) << dos;
  }
}

TEST_F(PlatformFiles, APathWithANulByteNamesNothing) {
  std::string host;
  // The length 8 is given because a plain literal would end at the NUL. The host's calls end there
  // too, so a path let through would name FD instead of what was asked for.
  EXPECT_EQ(platform::TheHost().HostPath(std::string("C:\\FD\0\\X", 8), host).error(), 3);
}

// ---------------------------------------------------------------- record files

TEST_F(PlatformFiles, RecordFileReadsWholeRecordsAndReportsAShortOne) {
  // Ten bytes hold two records of four and a remainder of two. The third read meets that remainder
  // and reports 100 instead of handing over half a record as good.
  WriteFile(Host("LASTCALL.FD"), "abcdefgh12");
  platform::File file;
  ASSERT_EQ(platform::OpenRecordFile("C:\\lastcall.fd", file).error(), 0);
  char record[4];
  EXPECT_EQ(platform::ReadRecord(file, record, 4).error(), 0);
  EXPECT_EQ(std::string(record, 4), "abcd");
  EXPECT_EQ(platform::ReadRecord(file, record, 4).error(), 0);
  EXPECT_EQ(std::string(record, 4), "efgh");
  EXPECT_EQ(platform::ReadRecord(file, record, 4).error(), 100);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  // A successful close leaves the File closed, so both a second close and a later read give 103.
  EXPECT_EQ(platform::CloseFile(file).error(), 103);
  EXPECT_EQ(platform::ReadRecord(file, record, 4).error(), 103);
}

TEST_F(PlatformFiles, BlocksAreReadInPlaceAndAtAnOffset) {
  WriteFile(Host("FD.LOG"), "0123456789");
  platform::File file;
  ASSERT_EQ(platform::OpenRecordFile("C:\\FD.LOG", file).error(), 0);
  char block[8];
  std::size_t got = 0;
  // Four bytes remain from offset 6. A short block is no error here, unlike with ReadRecord; the
  // caller has to look at got.
  EXPECT_EQ(platform::ReadAt(file, 6, block, sizeof block, got).error(), 0);
  EXPECT_EQ(std::string(block, got), "6789");
  // Reading starts at offset 0, which shows that ReadAt left the file's own position alone.
  EXPECT_EQ(platform::ReadBlock(file, block, 3, got).error(), 0);
  EXPECT_EQ(std::string(block, got), "012");
  // Offset 10 is the very end of the file: success with nothing read, not a failure.
  EXPECT_EQ(platform::ReadAt(file, 10, block, sizeof block, got).error(), 0);
  EXPECT_EQ(got, 0u);
  // The position stood at 3 after the block of three, so seven of the eight bytes asked for are
  // left.
  EXPECT_EQ(platform::ReadBlock(file, block, sizeof block, got).error(), 0);
  EXPECT_EQ(std::string(block, got), "3456789");
  EXPECT_EQ(platform::ReadBlock(file, block, sizeof block, got).error(), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
}

TEST_F(PlatformFiles, RecordFileOpenRefusesWhatDosCannotOpenForReadingAndWriting) {
  HangGuard guard;
  fixtures::MakeDirectories(Host("DIR"));
  WriteFile(Host("READONLY.FD"), "x");
  chmod(Host("READONLY.FD").c_str(), 0444);
  // Opening a FIFO in one direction can block until somebody opens the other end, hence the guard
  // above.
  ASSERT_EQ(mkfifo(Host("FIFO").c_str(), 0666), 0);
  // The two links point at each other, so resolving either of them never ends and the host gives
  // up with an error.
  symlink("LOOP2", Host("LOOP1").c_str());
  symlink("LOOP1", Host("LOOP2").c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = Host("SOCKET");
  // A socket's path must fit in sun_path with a NUL behind it. Temporary directories can be too
  // long for that, and then the socket row is left out instead of failing the test.
  bool haveSocket = socketPath.size() < sizeof address.sun_path;
  if (haveSocket) {
    // string::copy writes no NUL; the zeroed address supplies it, which is why the size test above
    // is strict.
    socketPath.copy(address.sun_path, socketPath.size());
    haveSocket = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  struct Case {
    std::string dosPath;
    int error;
  };
  std::vector<Case> cases = {
      {"C:\\MISSING.FD", 2},  {"C:\\NODIR\\SETUP.FD", 3}, {"C:\\DIR", 5},
      {"C:\\READONLY.FD", 5}, {"C:\\FIFO", 5},            {"C:\\LOOP1\\X", 3},
      {"\\dev\\null", 5},
  };
  if (haveSocket) cases.push_back({"C:\\SOCKET", 5});
  // Both ways of opening must refuse with the same number and leave the File closed. The row for
  // \dev\null has no drive and so names the host's device, which is refused although it can be
  // written.
  for (const Case& c : cases) {
    platform::File file;
    EXPECT_EQ(platform::OpenRecordFile(c.dosPath, file).error(), c.error) << c.dosPath;
    EXPECT_FALSE(file.IsOpen()) << c.dosPath;
    EXPECT_EQ(platform::OpenEntryForRemoval(c.dosPath, file).error(), c.error) << c.dosPath;
    EXPECT_FALSE(file.IsOpen()) << c.dosPath;
  }
  close(listener);
  // A looping link fails to open; for removal it is just a link.
  platform::File file;
  EXPECT_EQ(platform::OpenRecordFile("C:\\LOOP1", file).error(), 3);
  EXPECT_EQ(platform::OpenEntryForRemoval("C:\\LOOP1", file).error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
}

TEST_F(PlatformFiles, AWriteBitForAnybodyIsEnoughForARecordFile) {
  WriteFile(Host("SEM.NOT"), "x");
  // The mode is 0406: the owner may only read, while others may write. The kernel judges an owner
  // by the owner's bits alone, so a plain read-write open would fail for an ordinary user, yet the
  // file is expected to open.
  chmod(Host("SEM.NOT").c_str(), 0404 | S_IWOTH);
  platform::File file;
  EXPECT_EQ(platform::OpenRecordFile("C:\\SEM.NOT", file).error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
}

TEST_F(PlatformFiles, RemovalOfALinkRemovesTheLinkAndLeavesItsTarget) {
  WriteFile(Host("TARGET.NOT"), "keep");
  ASSERT_EQ(symlink("TARGET.NOT", Host("XW0002FF.NOT").c_str()), 0);
  ASSERT_EQ(symlink("NOWHERE", Host("DANGLING.NOT").c_str()), 0);
  for (const char* dosPath : {"C:\\xw0002ff.not", "C:\\DANGLING.NOT"}) {
    platform::File file;
    // A link opens for removal even when its target is missing, so it is the link itself that is
    // looked at, not what it points to.
    ASSERT_EQ(platform::OpenEntryForRemoval(dosPath, file).error(), 0) << dosPath;
    char record[4];
    // The File counts as open but gives no data, so a caller cannot read the target through it.
    // Only the failure is checked, not its number.
    EXPECT_NE(platform::ReadRecord(file, record, sizeof record).error(), 0);
    EXPECT_EQ(platform::CloseFile(file).error(), 0);
    EXPECT_EQ(platform::CloseFile(file).error(), 103);
    EXPECT_EQ(platform::DeleteFile(dosPath).error(), 0);
  }
  struct stat info;
  // lstat looks at the link itself. With stat the dangling link would seem gone even if it were
  // still there.
  EXPECT_NE(lstat(Host("XW0002FF.NOT").c_str(), &info), 0);
  EXPECT_NE(lstat(Host("DANGLING.NOT").c_str(), &info), 0);
  EXPECT_EQ(ReadFile(Host("TARGET.NOT")), "keep");
}

TEST_F(PlatformFiles, RemovalOfAFileOpensItThenDeletesIt) {
  WriteFile(Host("XW000001.NOT"), "");
  platform::File file;
  // Opening for removal does not remove anything by itself. The order is open, close, then delete
  // by name.
  ASSERT_EQ(platform::OpenEntryForRemoval("C:\\XW000001.NOT", file).error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(platform::DeleteFile("C:\\XW000001.NOT").error(), 0);
  EXPECT_FALSE(FileExists(Host("XW000001.NOT")));
}

TEST_F(PlatformFiles, DeleteReportsMissingEntriesAndDirectories) {
  fixtures::MakeDirectories(Host("DIR"));
  // The three numbers keep apart a missing file (2), a missing directory on the way to it (3) and
  // an entry that is not deleted as a file (5).
  EXPECT_EQ(platform::DeleteFile("C:\\MISSING").error(), 2);
  EXPECT_EQ(platform::DeleteFile("C:\\NODIR\\MISSING").error(), 3);
  EXPECT_EQ(platform::DeleteFile("C:\\DIR").error(), 5);
}

// ---------------------------------------------------------------- creating

TEST_F(PlatformFiles, CreateFileEmptiesAnExistingFileOrCreatesOneAsNamed) {
  WriteFile(Host("temp.$$$"), "old contents");
  platform::File file;
  // The capitals find the existing small-letter file, which is emptied and reused; no second file
  // appears beside it, as the last check of this part confirms.
  ASSERT_EQ(platform::CreateFile("C:\\TEMP.$$$", file).error(), 0);
  EXPECT_EQ(platform::WriteBytes(file, "new").error(), 0);
  EXPECT_EQ(platform::FlushToDisk(file).error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(ReadFile(Host("temp.$$$")), "new");
  EXPECT_FALSE(FileExists(Host("TEMP.$$$")));

  // A new file asks for 0666 and the umask takes bits away: 0666 without 027 is 0640, the mode
  // checked below.
  mode_t previous = umask(027);
  ASSERT_EQ(platform::CreateFile("C:\\New.Log", file).error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  umask(previous);
  struct stat info;
  ASSERT_EQ(stat(Host("New.Log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(info.st_size, 0);
}

// The temporary file is born no wider than the file whose access it keeps
// to, and never wider than the umask; without a limit it is as CreateFile's.
TEST_F(PlatformFiles, ATemporaryFileIsNoWiderThanTheFileItKeepsTo) {
  // source is the password file's mode, mask the umask during the create, limited whether the
  // source's access is passed on, and created the mode the new file must have.
  struct Case {
    mode_t source;
    mode_t mask;
    bool limited;
    mode_t created;
  };
  // The result is cut by both the source and the umask: 0640 under 077 gives 0600, and 0444 under
  // 022 stays 0444. The last row has no limit, so the source's 0600 does not matter and 0666
  // without 022 gives 0644.
  for (const Case& c : {Case{0600, 022, true, 0600}, Case{0640, 022, true, 0640}, Case{0640, 077, true, 0600},
                        Case{0444, 022, true, 0444}, Case{0600, 022, false, 0644}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source << " " << c.mask << " " << c.limited);
    WriteFile(Host("PASS.PWD"), "2:246/1 SECRET\r\n");
    ASSERT_EQ(chmod(Host("PASS.PWD").c_str(), c.source), 0);
    platform::File reader;
    ASSERT_EQ(platform::OpenReadOnly("C:\\PASS.PWD", reader).error(), 0);
    platform::FileAccess access;
    // Left as constructed, access sets no limit; this is how the last row asks for an ordinary
    // file.
    if (c.limited) {
      ASSERT_EQ(platform::AccessOf(reader, access).error(), 0);
    }
    // The source is closed before the create, so what AccessOf stored has to be usable without the
    // open file.
    ASSERT_EQ(platform::CloseFile(reader).error(), 0);

    mode_t previous = umask(c.mask);
    platform::File file;
    int error = platform::CreateTemporaryFile("C:\\0000ABCD.$$$", file, access).error();
    // The umask is process-wide, so it is put back before the first check that could leave the
    // test early.
    umask(previous);
    ASSERT_EQ(error, 0);
    struct stat info;
    ASSERT_EQ(stat(Host("0000ABCD.$$$").c_str(), &info), 0);  // while still open and empty
    EXPECT_EQ(info.st_mode & 0777, c.created);
    EXPECT_EQ(platform::CloseFile(file).error(), 0);
    // The guard is let go and the file removed, because the next row creates the same name again
    // and CreateTemporaryFile refuses a name that exists.
    platform::ReleaseTemporaryFile();
    std::filesystem::remove(Host("0000ABCD.$$$"));
  }
}

// Whether the calling thread holds SIGTERM back.
bool TermHeld() {
  sigset_t mask;
  sigemptyset(&mask);
  // With a null new set the call changes nothing and only reports the current mask; the first
  // argument is then ignored.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, SIGTERM) == 1;
}

// A create that fails takes back only the hold it made: with a file guarded
// before, that file keeps its guard and the signals stay held until it is
// let go; without one, the mask is as it was.
TEST_F(PlatformFiles, AFailedTemporaryCreateLeavesAnEarlierGuardAsItWas) {
  // A message stored by an earlier test holds the signals to the end of the process.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t before;
  // SIGTERM is let through first, so that TermHeld tells only of holds made in this test. The old
  // mask is kept in before.
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &term, &before), 0);
  struct RestoreMask {
    sigset_t mask;
    // Being a destructor, this also runs when an ASSERT leaves the test early.
    ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{before};
  WriteFile(Host("TAKEN.$$$"), "x");
  platform::File failed;
  // The create fails because the name is taken, with no file guarded yet, so the signals must be
  // free again afterwards.
  EXPECT_EQ(platform::CreateTemporaryFile("C:\\TAKEN.$$$", failed).error(), platform::kFileExists);
  EXPECT_FALSE(TermHeld());

  platform::File guarded;
  ASSERT_EQ(platform::CreateTemporaryFile("C:\\0000ABCD.$$$", guarded).error(), 0);
  EXPECT_TRUE(TermHeld());
  // The second failure happens while another file is guarded. Restoring to "not held" here would
  // drop the protection that file still needs.
  EXPECT_EQ(platform::CreateTemporaryFile("C:\\TAKEN.$$$", failed).error(), platform::kFileExists);
  EXPECT_TRUE(TermHeld()) << "the earlier file's hold was let go";
  // Closing the File does not end the guard; only ReleaseTemporaryFile below does.
  EXPECT_EQ(platform::CloseFile(guarded).error(), 0);
  // Still guarded by its own descriptor: another file put at its name is not
  // the run's to empty.
  WriteFile(Host("OTHER"), "ANOTHER RUN'S");
  // The rename puts a different inode at the guarded name. Writing into the existing file would
  // have kept the same inode, and the two could not be told apart.
  std::filesystem::rename(Host("OTHER"), Host("0000ABCD.$$$"));
  EXPECT_NE(platform::EmptyTemporaryFile("C:\\0000ABCD.$$$").error(), 0);
  EXPECT_EQ(ReadFile(Host("0000ABCD.$$$")), "ANOTHER RUN'S");
  EXPECT_EQ(platform::DeleteFile("C:\\0000ABCD.$$$").error(), 0);
  platform::ReleaseTemporaryFile();
  EXPECT_FALSE(TermHeld());
}

TEST_F(PlatformFiles, CreateFileNeverWritesThroughALinkNorIntoASpecialFile) {
  HangGuard guard;
  WriteFile(Host("TARGET"), "keep");
  ASSERT_EQ(symlink("TARGET", Host("TEMP.$$$").c_str()), 0);
  ASSERT_EQ(symlink("CREATED", Host("DANGLING").c_str()), 0);
  ASSERT_EQ(mkfifo(Host("FIFO").c_str(), 0666), 0);
  fixtures::MakeDirectories(Host("DIR"));
  WriteFile(Host("READONLY"), "keep");
  chmod(Host("READONLY").c_str(), 0444);
  struct Case {
    const char* dosPath;
    int error;
  };
  // Links are refused whether or not their target exists. An ordinary creating open would empty
  // TARGET through the first link and make CREATED through the second; the checks after the loop
  // show that neither happened.
  for (const Case& c : {Case{"C:\\TEMP.$$$", 5}, Case{"C:\\DANGLING", 5}, Case{"C:\\FIFO", 5},
                        Case{"C:\\DIR", 5}, Case{"C:\\READONLY", 5}, Case{"C:\\NODIR\\X", 3}}) {
    platform::File file;
    EXPECT_EQ(platform::CreateFile(c.dosPath, file).error(), c.error) << c.dosPath;
    EXPECT_FALSE(file.IsOpen()) << c.dosPath;
  }
  EXPECT_EQ(ReadFile(Host("TARGET")), "keep");
  EXPECT_EQ(ReadFile(Host("READONLY")), "keep");
  EXPECT_FALSE(FileExists(Host("CREATED")));
}

TEST_F(PlatformFiles, CreateNewFileFailsForAnyEntryOfThatName) {
  WriteFile(Host("18.msg"), "keep");
  ASSERT_EQ(symlink("CREATED", Host("LINK").c_str()), 0);
  fixtures::MakeDirectories(Host("DIR"));
  // The host's exclusive create compares exact names, so on a case-sensitive file system it would
  // accept "18.MSG" beside "18.msg". Both spellings are expected to fail, as are a dangling link
  // and a directory.
  for (const char* dosPath : {"C:\\18.msg", "C:\\18.MSG", "C:\\LINK", "C:\\dir"}) {
    platform::File file;
    EXPECT_EQ(platform::CreateNewFile(dosPath, file).error(), 80) << dosPath;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadFile(Host("18.msg")), "keep");
  EXPECT_FALSE(FileExists(Host("CREATED")));

  platform::File file;
  ASSERT_EQ(platform::CreateNewFile("C:\\19.MSG", file).error(), 0);
  EXPECT_EQ(platform::WriteBytes(file, "x").error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(ReadFile(Host("19.MSG")), "x");
  EXPECT_EQ(platform::CreateNewFile("C:\\NODIR\\X", file).error(), 3);
}

// ---------------------------------------------------------------- appending

TEST_F(PlatformFiles, AppendCutsAtTheFirstEndMarkWithinTheLast128Bytes) {
  // Filler without an end mark, so that each long case contains just the marks it puts in.
  std::string long200(200, 'a');
  struct Case {
    std::string before;
    std::string after;
  };
  std::vector<Case> cases = {
      {"", "XY"},
      {"text\r\n", "text\r\nXY"},
      {"text\r\n\x1A", "text\r\nXY"},
      {"ab\x1A" "cd\x1A" "ef", "abXY"},
      {"\x1A", "XY"},
      // 200 bytes: the last 128 begin at offset 72.
      {long200.substr(0, 71) + "\x1A" + long200.substr(72), long200.substr(0, 71) + "\x1A" + long200.substr(72) + "XY"},
      {long200.substr(0, 72) + "\x1A" + long200.substr(73), long200.substr(0, 72) + "XY"},
      {long200.substr(0, 50) + "\x1A" + long200.substr(51, 49) + "\x1A" + long200.substr(101),
       long200.substr(0, 50) + "\x1A" + long200.substr(51, 49) + "XY"},
      {long200.substr(0, 199) + "\x1A", long200.substr(0, 199) + "XY"},
  };
  // In "ab", mark, "cd", mark, "ef" the cut is at the first mark, leaving "ab". Of 200 bytes, a
  // mark at offset 71 lies outside the last 128 and stays, while one at 72 is cut. With marks at
  // 50 and 100 only the second lies within reach, so 100 bytes remain.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    WriteFile(Host("XFERWAT.LOG"), cases[i].before);
    platform::File file;
    ASSERT_EQ(platform::OpenAppend("C:\\xferwat.log", file).error(), 0) << i;
    // Two separate writes show that the second follows the first and that the cut is not made
    // again.
    EXPECT_EQ(platform::WriteBytes(file, "X").error(), 0);
    EXPECT_EQ(platform::WriteBytes(file, "Y").error(), 0);
    EXPECT_EQ(platform::CloseFile(file).error(), 0);
    EXPECT_EQ(ReadFile(Host("XFERWAT.LOG")), cases[i].after) << "case " << i;
  }
}

TEST_F(PlatformFiles, AppendWritesLandAtTheEndBesideAnotherWriter) {
  WriteFile(Host("XFERWAT.LOG"), "one\r\n");
  platform::File file;
  ASSERT_EQ(platform::OpenAppend("C:\\XFERWAT.LOG", file).error(), 0);
  EXPECT_EQ(platform::WriteBytes(file, "two\r\n").error(), 0);
  // The second writer adds its line at offset 10, just where this File's own last write ended. Had
  // the File kept a position of its own, "three" would overwrite "other".
  int other = open(Host("XFERWAT.LOG").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(other, 0);
  ASSERT_EQ(write(other, "other\r\n", 7), 7);
  close(other);
  EXPECT_EQ(platform::WriteBytes(file, "three\r\n").error(), 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(ReadFile(Host("XFERWAT.LOG")), "one\r\ntwo\r\nother\r\nthree\r\n");
}

TEST_F(PlatformFiles, AppendRefusesMissingAndSpecialFiles) {
  HangGuard guard;
  fixtures::MakeDirectories(Host("DIR"));
  ASSERT_EQ(mkfifo(Host("FIFO").c_str(), 0666), 0);
  // The end mark in the read-only file shows whether a refused open had already cut it; the
  // contents must come through unchanged.
  WriteFile(Host("READONLY"), "keep\x1A");
  chmod(Host("READONLY").c_str(), 0444);
  struct Case {
    const char* dosPath;
    int error;
  };
  for (const Case& c : {Case{"C:\\MISSING.LOG", 2}, Case{"C:\\NODIR\\X.LOG", 3}, Case{"C:\\DIR", 5},
                        Case{"C:\\FIFO", 5}, Case{"C:\\READONLY", 5}}) {
    platform::File file;
    EXPECT_EQ(platform::OpenAppend(c.dosPath, file).error(), c.error) << c.dosPath;
    EXPECT_FALSE(file.IsOpen()) << c.dosPath;
  }
  EXPECT_EQ(ReadFile(Host("READONLY")), "keep\x1A");
}

// Another run's hold on the log's lock, through a handle of its own.
struct OtherRunsLock {
  int handle;
  // flock belongs to the open file description, not to the process. A separate open therefore
  // conflicts with the platform's own handle just as another process would.
  OtherRunsLock(const std::string& hostPath, int operation) : handle(open(hostPath.c_str(), O_RDWR | O_APPEND)) {
    EXPECT_GE(handle, 0);
    EXPECT_EQ(flock(handle, operation), 0);
  }
  ~OtherRunsLock() { Release(); }
  void Release() {
    // Closing the only descriptor drops the lock. Setting -1 afterwards lets the destructor run
    // after an explicit Release without closing a number that may be in use again.
    if (handle >= 0) close(handle);
    handle = -1;
  }
};

// Gives the other thread time to reach its wait. If it is slower than that the checks still hold,
// since it has then changed nothing yet.
void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

TEST_F(PlatformFiles, AppendWaitsWhileAnotherRunCutsTheLog) {
  HangGuard guard;
  WriteFile(Host("XFERWAT.LOG"), "old\r\n");
  platform::File file;
  // The log is opened before the lock is taken, so the write alone has to wait.
  ASSERT_EQ(platform::OpenAppend("C:\\XFERWAT.LOG", file).error(), 0);
  int error = -1;
  {
    // The exclusive lock stands for a run that is cutting; the append must not get in until it is
    // released.
    OtherRunsLock cut(Host("XFERWAT.LOG"), LOCK_EX);
    std::thread append([&] { error = platform::WriteBytes(file, "line\r\n").error(); });
    Pause();
    EXPECT_EQ(ReadFile(Host("XFERWAT.LOG")), "old\r\n");
    // The lock has to go before the join; the other way round both threads would wait until the
    // alarm ends the process.
    cut.Release();
    append.join();
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(ReadFile(Host("XFERWAT.LOG")), "old\r\nline\r\n");
}

// The other run cut the mark and appended while this one waited to cut: the
// tail is looked at again, and the other run's line stays.
TEST_F(PlatformFiles, CutWaitsForAnAppendAndLooksAtTheTailAgain) {
  HangGuard guard;
  WriteFile(Host("XFERWAT.LOG"), "old\r\n\x1A");
  platform::File file;
  int error = -1;
  {
    // The shared lock stands for a run that is appending. Cutting has to wait for it, so it needs
    // a lock that conflicts with a shared one.
    OtherRunsLock append(Host("XFERWAT.LOG"), LOCK_SH);
    std::thread open([&] {
      error = platform::OpenAppend("C:\\XFERWAT.LOG", file).error();
      if (error == 0) error = platform::WriteBytes(file, "mine\r\n").error();
    });
    Pause();
    EXPECT_EQ(ReadFile(Host("XFERWAT.LOG")), "old\r\n\x1A");
    // "old" with its line end is five bytes, so this cuts just the end mark, as the other run's
    // own open would have done.
    ASSERT_EQ(ftruncate(append.handle, 5), 0);
    // The other run's line now begins at offset 5, where the mark had been. A cut at a place
    // remembered from before the wait would destroy it.
    ASSERT_EQ(write(append.handle, "other\r\n", 7), 7);
    append.Release();
    open.join();
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  EXPECT_EQ(ReadFile(Host("XFERWAT.LOG")), "old\r\nother\r\nmine\r\n");
}

// A path that ends in a separator names a directory, whether one stands
// there or not: nothing opens, creates, renames or removes it as a file.
TEST_F(PlatformFiles, APathEndingInASeparatorIsRefusedAsADirectory) {
  fixtures::MakeDirectories(Host("DIR"));
  WriteFile(Host("FILE"), "kept");
  WriteFile(Host("TEMP.$$$"), "temp");
  struct Case {
    const char* dosPath;
    int error;
  };
  for (const Case& c : {Case{"C:\\DIR\\", 5}, Case{"C:\\NEW\\", 5}, Case{"C:\\NEW/", 5},
                        Case{"C:\\FILE\\", 5}, Case{"C:\\", 5}, Case{"C:\\NODIR\\NEW\\", 3}}) {
    SCOPED_TRACE(c.dosPath);
    platform::File file;
    EXPECT_EQ(platform::OpenRecordFile(c.dosPath, file).error(), c.error);
    EXPECT_EQ(platform::OpenEntryForRemoval(c.dosPath, file).error(), c.error);
    EXPECT_EQ(platform::OpenAppend(c.dosPath, file).error(), c.error);
    EXPECT_EQ(platform::CreateFile(c.dosPath, file).error(), c.error);
    EXPECT_EQ(platform::CreateNewFile(c.dosPath, file).error(), c.error);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(platform::OpenReadOnly(c.dosPath, file).error(), c.error);
    EXPECT_EQ(platform::DeleteFile(c.dosPath).error(), c.error);
    // As a rename target the path is refused in the same way, and the source must stay under its
    // old name for the next row.
    EXPECT_EQ(platform::RenameNoReplace("C:\\TEMP.$$$", c.dosPath).error(), c.error);
  }
  EXPECT_EQ(ReadFile(Host("FILE")), "kept");
  EXPECT_EQ(ReadFile(Host("TEMP.$$$")), "temp");
  EXPECT_TRUE(std::filesystem::is_directory(Host("DIR")));
  EXPECT_FALSE(FileExists(Host("NEW")));
}

// ---------------------------------------------------------------- writing

TEST_F(PlatformFiles, WritesNeedAFileOpenForOutput) {
  // A File that was never opened gives 103 from each call. One that is open but in the wrong
  // direction gives 105 for writing and 104 for reading, as the two parts below show.
  platform::File closed;
  EXPECT_EQ(platform::WriteBytes(closed, "x").error(), 103);
  EXPECT_EQ(platform::FlushToDisk(closed).error(), 103);
  EXPECT_EQ(platform::CloseFile(closed).error(), 103);

  WriteFile(Host("FD.LOG"), "x");
  platform::File reader;
  ASSERT_EQ(platform::OpenReadOnly("C:\\FD.LOG", reader).error(), 0);
  EXPECT_EQ(platform::WriteBytes(reader, "x").error(), 105);
  EXPECT_EQ(platform::CloseFile(reader).error(), 0);
  EXPECT_EQ(ReadFile(Host("FD.LOG")), "x");

  platform::File created;
  ASSERT_EQ(platform::CreateFile("C:\\OUT", created).error(), 0);
  char record[1];
  EXPECT_EQ(platform::ReadRecord(created, record, 1).error(), 104);
  EXPECT_EQ(platform::CloseFile(created).error(), 0);
}

TEST_F(PlatformFiles, AWriteThatCannotWriteAllItsBytesIsDiskWriteFailure) {
  // A file-size limit stands in for a full disk.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  // Only the soft limit is lowered; an ordinary process may raise that again, but not a hard
  // limit.
  small.rlim_cur = 4;
  // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
  // the write to fail with an error that can be checked.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  platform::File file;
  ASSERT_EQ(platform::CreateFile("C:\\FULL", file).error(), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = platform::WriteBytes(file, "0123456789").error();
  // The limit holds for each file the process writes, the test's own output included, so it is
  // lifted before anything is checked or reported.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, 101);
  EXPECT_EQ(platform::CloseFile(file).error(), 0);
  // Four of the ten bytes fitted and stay in the file: a failed write is not undone.
  EXPECT_EQ(ReadFile(Host("FULL")), "0123");
}

// ---------------------------------------------------------------- renaming

TEST_F(PlatformFiles, RenameGivesTheNameAsWrittenWhenNoneExists) {
  fixtures::MakeDirectories(Host("netmail"));
  WriteFile(Host("netmail/TEMP.$$$"), "message");
  // The directory is found as "netmail", while the new name keeps the capitals it was given
  // because no entry matches it.
  EXPECT_EQ(platform::RenameNoReplace("C:\\NETMAIL\\TEMP.$$$", "C:\\NETMAIL\\18.MSG").error(), 0);
  EXPECT_EQ(ReadFile(Host("netmail/18.MSG")), "message");
  EXPECT_FALSE(FileExists(Host("netmail/TEMP.$$$")));
}

TEST_F(PlatformFiles, RenameNeverReplacesAnEntryOfTheTargetNameInAnyCase) {
  struct Case {
    const char* existing;
    const char* target;
  };
  // The rows cover the same spelling and two that differ only in case. A rename that merely
  // refuses exact matches would let the latter two through on a case-sensitive file system.
  for (const Case& c : {Case{"18.MSG", "C:\\18.MSG"}, Case{"18.msg", "C:\\18.MSG"},
                        Case{"18.Msg", "C:\\18.msg"}}) {
    WriteFile(Host("TEMP.$$$"), "new");
    WriteFile(Host(c.existing), "old");
    EXPECT_EQ(platform::RenameNoReplace("C:\\TEMP.$$$", c.target).error(), platform::kFileExists) << c.existing;
    EXPECT_EQ(ReadFile(Host(c.existing)), "old") << c.existing;
    EXPECT_EQ(ReadFile(Host("TEMP.$$$")), "new") << c.existing;
    // Each row must meet only its own spelling, so the entry is removed before the next one.
    std::filesystem::remove(Host(c.existing));
  }
  // A link to nowhere still takes the name, so looking only for an existing target would miss it.
  ASSERT_EQ(symlink("NOWHERE", Host("19.msg").c_str()), 0);
  EXPECT_EQ(platform::RenameNoReplace("C:\\TEMP.$$$", "C:\\19.MSG").error(), platform::kFileExists);
  fixtures::MakeDirectories(Host("20.MSG"));
  EXPECT_EQ(platform::RenameNoReplace("C:\\TEMP.$$$", "C:\\20.MSG").error(), platform::kFileExists);
  EXPECT_EQ(ReadFile(Host("TEMP.$$$")), "new");
}

TEST_F(PlatformFiles, RenameReportsMissingSourcesAndDirectories) {
  WriteFile(Host("TEMP.$$$"), "x");
  EXPECT_EQ(platform::RenameNoReplace("C:\\MISSING", "C:\\1.MSG").error(), 2);
  // A missing directory gives 3 whether it belongs to the source or, as in the next line, only to
  // the target; a source missing from an existing directory gives 2.
  EXPECT_EQ(platform::RenameNoReplace("C:\\NODIR\\TEMP.$$$", "C:\\NODIR\\1.MSG").error(), 3);
  EXPECT_EQ(platform::RenameNoReplace("C:\\TEMP.$$$", "C:\\NODIR\\1.MSG").error(), 3);
  EXPECT_EQ(platform::RenameNoReplace("Q:\\TEMP.$$$", "Q:\\1.MSG").error(), 3);
  // After all the failures the source still has its name, so a caller can try again with another
  // target.
  EXPECT_TRUE(FileExists(Host("TEMP.$$$")));
}

}  // namespace
