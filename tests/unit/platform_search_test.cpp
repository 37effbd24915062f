// Directory search on real temporary directories: patterns, attributes,
// order and packed time stamps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/host.h"
#include "tests/support/drive_test.h"
#include "tests/support/fixtures.h"

namespace {

// Real files are made under a temporary root that stands for drive C, and what SearchDirectory and
// ListNames give for DOS patterns is compared with expected names, attributes and stamps. The
// fixture pins the process to UTC, because stamps are local times and the expected values are
// worked out as UTC. TearDown puts the caller's zone back, so a test may call SetZone midway.
// NetmailDirectory builds on this with a directory of awkward names, which the tests of kept names
// then change behind the platform's back.
class PlatformSearch : public DriveCTest {
 protected:
  void SetUp() override {
    DriveCTest::SetUp();
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    // Copied into a string, since the setenv in SetZone may invalidate the storage getenv pointed
    // to.
    if (hadTz) oldTz = tz;
    SetZone("UTC0");
  }
  void TearDown() override {
    DriveCTest::TearDown();
    if (hadTz) {
      setenv("TZ", oldTz.c_str(), 1);
    } else {
      // An unset TZ means the system's default zone while an empty one means UTC, so a variable
      // that was absent must be removed, not set to "".
      unsetenv("TZ");
    }
    // The C library holds the zone it last parsed; without this call the restored variable might
    // not take effect.
    tzset();
    std::filesystem::remove_all(root);
  }
  // Sets the variable and has the C library parse it at once, as localtime_r need not look at TZ
  // again by itself.
  static void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

  bool hadTz = false;
  std::string oldTz;
};

// Keeps the order of the search, so a comparison with a literal list checks the order as well as
// the names.
std::vector<std::string> Names(const std::vector<platform::DirectoryEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// Puts names in byte order, capitals before small letters; used on ListNames results, whose own
// order the tests leave open.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Seconds since 1970 of a UTC date and time.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // Zeroed, so that no daylight saving is claimed; timegm then reads the fields as UTC whatever TZ
  // says, and SetZone cannot shift the instant.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return timegm(&t);
}

// Stamps a link itself and not its target. A failed ASSERT leaves only this helper; the calling
// test runs on with the failure recorded.
void SetModified(const std::string& path, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Date in the high 16 bits, time in the low 16, seconds in steps of two. For 2026-12-20 10:00:00
// the date is 46 * 512 + 12 * 32 + 20 = 23956 (0x5D94) and the time 10 * 2048 = 0x5000, giving
// 0x5D945000. Holds for the years 1980 to 2107 only.
constexpr std::uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<std::uint32_t>((year - 1980) * 512 + month * 32 + day) << 16) |
         static_cast<std::uint32_t>(hour * 2048 + minute * 32 + second / 2);
}

class NetmailDirectory : public PlatformSearch {
 protected:
  // The names 17.MSG and 17.msg must be two files, so the temporary directory has to lie on a
  // case-sensitive file system. The directory sub.msg fits *.MSG on purpose, to show how
  // directories are told from files.
  void SetUp() override {
    PlatformSearch::SetUp();
    fixtures::MakeDirectories(Host("Net/sub.msg"));
    for (const char* name : {"17.MSG", "17.msg", ".MSG", "5.Msg", "readme.txt", "ro.MSG", "TEMP.$$$", "MSG"}) {
      fixtures::WriteFile(Host(std::string("Net/") + name), "");
    }
    chmod(Host("Net/ro.MSG").c_str(), 0444);
    // The target does not exist, so a search that followed links would fail to look at this entry.
    symlink("NOWHERE", Host("Net/link.MSG").c_str());
  }
};

// The directory is spelled Net on disk, so its own name must be found without regard to case too.
// 17.MSG precedes 17.msg because 'M' is 0x4D and 'm' is 0x6D.
TEST_F(NetmailDirectory, PatternMatchesIgnoringCaseInByteOrder) {
  std::vector<std::string> all = {".MSG", "17.MSG", "17.msg", "5.Msg", "link.MSG", "ro.MSG", "sub.msg"};
  // Two backslashes stand before the star here; the doubled separator must count as one.
  EXPECT_EQ(Names(platform::SearchDirectory("C:\\NET\\\\*.MSG", 0x3F)), all);
  EXPECT_EQ(Names(platform::SearchDirectory("c:/net/*.msg", 0x3F)), all);
  EXPECT_EQ(Names(platform::SearchDirectory("C:\\Net\\*.mSg", 0x3F)), all);
}

// A star takes any run of characters, dots and the empty run included, and a question mark takes
// exactly one. So *.* leaves out MSG, which has no dot, and ?.MSG leaves out .MSG, which has
// nothing before its dot.
TEST_F(NetmailDirectory, WildCardsFollowGlobRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    V names;
  };
  for (const Case& c : {
           Case{"C:\\NET\\1?.MSG", V{"17.MSG", "17.msg"}},
           Case{"C:\\NET\\?.MSG", V{"5.Msg"}},
           Case{"C:\\NET\\*", V{".MSG", "17.MSG", "17.msg", "5.Msg", "MSG", "TEMP.$$$", "link.MSG", "readme.txt",
                                "ro.MSG", "sub.msg"}},
           Case{"C:\\NET\\*.*", V{".MSG", "17.MSG", "17.msg", "5.Msg", "TEMP.$$$", "link.MSG", "readme.txt",
                                  "ro.MSG", "sub.msg"}},
           Case{"C:\\NET\\*MSG", V{".MSG", "17.MSG", "17.msg", "5.Msg", "MSG", "link.MSG", "ro.MSG", "sub.msg"}},
           Case{"C:\\NET\\.*", V{".MSG"}},
           Case{"C:\\NET\\TEMP.$$$", V{"TEMP.$$$"}},
           Case{"C:\\NET\\*.?", V{}},
           Case{"C:\\NET\\", V{}},
           Case{"C:\\NET\\..", V{}},
       }) {
    EXPECT_EQ(Names(platform::SearchDirectory(c.pattern, 0x3F)), c.names) << c.pattern;
    // ListNames takes no mask and must give the names that mask 0x3F lets through, directories and
    // dot names included.
    EXPECT_EQ(Sorted(platform::ListNames(c.pattern)), c.names) << c.pattern;
  }
}

// The bits add up: 0x20 for what is no directory, 0x10 for a directory, 0x02 for a name starting
// with a dot, 0x01 for a file without write permission. So .MSG gives 0x20 + 0x02 = 0x22 and
// ro.MSG 0x21.
TEST_F(NetmailDirectory, AttributesTellDirectoriesReadOnlyAndDotNames) {
  auto entries = platform::SearchDirectory("C:\\NET\\*.MSG", 0x3F);
  ASSERT_EQ(entries.size(), 7u);
  std::vector<std::uint8_t> attributes;
  for (const auto& entry : entries) attributes.push_back(entry.attributes);
  // .MSG, 17.MSG, 17.msg, 5.Msg, link.MSG, ro.MSG, sub.msg
  EXPECT_EQ(attributes, (std::vector<std::uint8_t>{0x22, 0x20, 0x20, 0x20, 0x20, 0x21, 0x10}));
}

// Mask bits add entries and do not select by them: plain files show under each mask, 0x10 adds
// sub.msg and 0x02 adds .MSG. The read-only ro.MSG shows even under 0x00.
TEST_F(NetmailDirectory, TheMaskKeepsOutDirectoriesAndDotNames) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Names(platform::SearchDirectory("C:\\NET\\*.MSG", 0x00)), (V{"17.MSG", "17.msg", "5.Msg", "link.MSG", "ro.MSG"}));
  EXPECT_EQ(Names(platform::SearchDirectory("C:\\NET\\*.MSG", 0x10)),
            (V{"17.MSG", "17.msg", "5.Msg", "link.MSG", "ro.MSG", "sub.msg"}));
  EXPECT_EQ(Names(platform::SearchDirectory("C:\\NET\\*.MSG", 0x02)),
            (V{".MSG", "17.MSG", "17.msg", "5.Msg", "link.MSG", "ro.MSG"}));
}

TEST_F(NetmailDirectory, KeptNamesServeTheSearchAndTheTwinLookupAndFollowTheProgramsOwnChanges) {
  using V = std::vector<std::string>;
  // Must come before 12.msg is written: the names are taken now, and the later file is missing
  // from them for that reason.
  platform::KeepDirectoryNames("C:\\net\\");
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.MSG")), (V{"17.MSG", "17.msg"}));
  // Another program's entry shows to the exact lookup only, until the release.
  fixtures::WriteFile(Host("Net/12.msg"), "");
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.MSG")), (V{"17.MSG", "17.msg"}));
  std::string hostPath;
  ASSERT_EQ(platform::TheHost().HostPath("C:\\NET\\12.msg", hostPath).error(), 0);
  EXPECT_EQ(hostPath, Host("Net/12.msg"));
  // No entry is spelled 17.Msg, so the exact lookup fails and the choice falls to the names that
  // differ in case only.
  ASSERT_EQ(platform::TheHost().HostPath("C:\\NET\\17.Msg", hostPath).error(), 0);
  EXPECT_EQ(hostPath, Host("Net/17.MSG"));  // of two twins the first in byte order

  platform::File file;
  ASSERT_EQ(platform::CreateNewFile("C:\\NET\\NEW.$$$", file).error(), 0);
  ASSERT_EQ(platform::CloseFile(file).error(), 0);
  // Creating and renaming through the platform updates the kept names, so 18.MSG is listed next
  // while 12.msg, written around the platform, stays hidden.
  ASSERT_EQ(platform::RenameNoReplace("C:\\NET\\NEW.$$$", "C:\\NET\\18.MSG").error(), 0);
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.*")), (V{"17.MSG", "17.msg", "18.MSG"}));
  // The held names still find the twin in another case, and refuse it.
  EXPECT_EQ(platform::RenameNoReplace("C:\\NET\\readme.txt", "C:\\NET\\18.msg").error(), platform::kFileExists);
  EXPECT_EQ(fixtures::ReadFile(Host("Net/readme.txt")), "");
  ASSERT_EQ(platform::DeleteFile("C:\\NET\\18.MSG").error(), 0);
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.*")), (V{"17.MSG", "17.msg"}));

  platform::ForgetDirectoryNames();
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.*")), (V{"12.msg", "17.MSG", "17.msg"}));
}

// A kept directory's search lists what a fresh one would, each entry looked
// at now; of others' changes meanwhile only a removal and a new stamp show.
TEST_F(NetmailDirectory, AKeptDirectorysSearchLooksAtEachKeptEntryNow) {
  using V = std::vector<std::string>;
  // Joins name, stamp and attributes into one string for each entry, so that a single comparison
  // covers the three.
  auto both = [](const std::vector<platform::DirectoryEntry>& entries) {
    std::vector<std::string> shown;
    for (const auto& e : entries) shown.push_back(e.name + " " + std::to_string(e.stamp) + " " + std::to_string(e.attributes));
    return shown;
  };
  SetModified(Host("Net/5.Msg"), Utc(2026, 12, 20, 10, 0, 0));
  std::vector<std::vector<std::string>> fresh;
  const char* patterns[] = {"C:\\NET\\*.MSG", "C:\\NET\\*", "C:\\NET\\1?.MSG"};
  const std::uint8_t masks[] = {0x00, 0x02, 0x10, 0x3F};
  for (const char* pattern : patterns) {
    // Collected before anything is kept, pattern by pattern and mask by mask; the loop below must
    // run in the same order, as row steps through these 12 results.
    for (std::uint8_t mask : masks) fresh.push_back(both(platform::SearchDirectory(pattern, mask)));
  }
  platform::KeepDirectoryNames("C:\\net\\");
  std::size_t row = 0;
  for (const char* pattern : patterns) {
    for (std::uint8_t mask : masks) {
      EXPECT_EQ(both(platform::SearchDirectory(pattern, mask)), fresh[row++]) << pattern << " " << int{mask};
    }
  }

  // Three changes made around the platform: the new file stays hidden until the release, while the
  // removed one drops out and the new stamp shows at once.
  fixtures::WriteFile(Host("Net/12.MSG"), "");
  std::filesystem::remove(Host("Net/17.msg"));
  SetModified(Host("Net/5.Msg"), Utc(2026, 12, 20, 11, 0, 0));
  auto entries = platform::SearchDirectory("C:\\NET\\*.MSG", 0x00);
  EXPECT_EQ(Names(entries), (V{"17.MSG", "5.Msg", "link.MSG", "ro.MSG"}));
  EXPECT_EQ(entries[1].stamp, Packed(2026, 12, 20, 11, 0, 0));
  platform::ForgetDirectoryNames();
  EXPECT_EQ(Names(platform::SearchDirectory("C:\\NET\\*.MSG", 0x00)), (V{"12.MSG", "17.MSG", "5.Msg", "link.MSG", "ro.MSG"}));
}

// Two directories kept at once each keep their own names; letting go of one
// leaves the other, and keeping a kept one again takes a new look there.
TEST_F(NetmailDirectory, DirectoriesKeptAtOnceKeepTheirOwnNames) {
  using V = std::vector<std::string>;
  fixtures::MakeDirectories(Host("FD"));
  fixtures::WriteFile(Host("FD/SETUP.FD"), "");
  // Given without a closing backslash here and with one further down; both spellings must name the
  // same kept directory.
  platform::KeepDirectoryNames("C:\\FD");
  platform::KeepDirectoryNames("C:\\NET\\");
  EXPECT_EQ(Sorted(platform::ListNames("C:\\FD\\*")), (V{"SETUP.FD"}));
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.MSG")), (V{"17.MSG", "17.msg"}));
  fixtures::WriteFile(Host("FD/XFERWAT.PWD"), "");
  fixtures::WriteFile(Host("Net/12.msg"), "");
  std::string hostPath;
  // The kept names hold no twin, so the path comes back as the caller spelled it, although
  // XFERWAT.PWD is on the disk.
  ASSERT_EQ(platform::TheHost().HostPath("C:\\FD\\xferwat.pwd", hostPath).error(), 0);
  EXPECT_EQ(hostPath, Host("FD/xferwat.pwd")) << "another program's entry shows to the exact lookup only";

  platform::ForgetDirectoryNames("C:\\NET");
  EXPECT_EQ(Sorted(platform::ListNames("C:\\NET\\1*.MSG")), (V{"12.msg", "17.MSG", "17.msg"}));
  EXPECT_EQ(Sorted(platform::ListNames("C:\\FD\\*")), (V{"SETUP.FD"}));
  // FD is still kept from before; keeping it again reads the directory anew, and the lookup below
  // now finds the twin in capitals.
  platform::KeepDirectoryNames("C:\\FD\\");
  EXPECT_EQ(Sorted(platform::ListNames("C:\\FD\\*")), (V{"SETUP.FD", "XFERWAT.PWD"}));
  ASSERT_EQ(platform::TheHost().HostPath("C:\\FD\\xferwat.pwd", hostPath).error(), 0);
  EXPECT_EQ(hostPath, Host("FD/XFERWAT.PWD"));
  platform::ForgetDirectoryNames();
}

// A kept directory's own path is looked up once: whatever stands at that
// path is still what each call reaches, and once let go it is looked up
// afresh.
TEST_F(NetmailDirectory, AKeptDirectoryIsReachedAtItsPathAndLookedUpAfreshOnceLetGo) {
  platform::KeepDirectoryNames("C:\\NET\\");
  std::string hostPath;
  ASSERT_EQ(platform::TheHost().HostPath("C:\\NET\\5.MSG", hostPath).error(), 0);
  EXPECT_EQ(hostPath, Host("Net/5.Msg"));
  // Another program puts a link to another directory in its place.
  fixtures::MakeDirectories(Host("elsewhere"));
  // Spelled as in the old directory, so the name held for 5.MSG also fits the file behind the
  // link. Its content tells which of the two files was opened.
  fixtures::WriteFile(Host("elsewhere/5.Msg"), "moved");
  ASSERT_EQ(rename(Host("Net").c_str(), Host("old").c_str()), 0);
  ASSERT_EQ(symlink(Host("elsewhere").c_str(), Host("Net").c_str()), 0);
  platform::File file;
  ASSERT_EQ(platform::OpenReadOnly("C:\\NET\\5.MSG", file).error(), 0);
  char bytes[5] = {};
  EXPECT_EQ(platform::ReadRecord(file, bytes, sizeof bytes).error(), 0);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "moved");
  ASSERT_EQ(platform::CloseFile(file).error(), 0);

  platform::ForgetDirectoryNames();
  ASSERT_EQ(unlink(Host("Net").c_str()), 0);
  // The directory returns under another spelling, so a remembered path ending in Net would lead
  // nowhere; only a fresh lookup gives NET/5.Msg.
  ASSERT_EQ(rename(Host("old").c_str(), Host("NET").c_str()), 0);
  ASSERT_EQ(platform::TheHost().HostPath("C:\\NET\\5.MSG", hostPath).error(), 0);
  EXPECT_EQ(hostPath, Host("NET/5.Msg"));
}

// The current directory belongs to the whole process, so the results are gathered first and
// compared once the previous directory is back.
TEST_F(NetmailDirectory, PatternWithoutDirectoryIsRelativeToTheCurrentDirectory) {
  std::string previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(Host("Net").c_str()), 0);
  auto names = Names(platform::SearchDirectory("1*.MSG", 0x3F));
  ASSERT_EQ(chdir(root.c_str()), 0);
  // No backslash follows the colon, so the path starts from the current directory, which is the
  // root of drive C at this point.
  auto fromDrive = Names(platform::SearchDirectory("C:NET\\1*.MSG", 0x3F));
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"17.MSG", "17.msg"}));
  EXPECT_EQ(fromDrive, names);
}

TEST_F(PlatformSearch, AMissingDirectoryOrDriveListsNothing) {
  EXPECT_TRUE(platform::SearchDirectory("C:\\MISSING\\*.MSG", 0x3F).empty());
  EXPECT_TRUE(platform::SearchDirectory("Q:\\*.MSG", 0x3F).empty());
  EXPECT_TRUE(platform::ListNames("C:\\MISSING\\*.MSG").empty());
  EXPECT_TRUE(platform::ListNames("Q:\\*.MSG").empty());
  fixtures::WriteFile(Host("FILE"), "");
  // A plain file in the directory's place also gives an empty list.
  EXPECT_TRUE(platform::SearchDirectory("C:\\FILE\\*", 0x3F).empty());
}

// Odd seconds round down, times before 1980 become its first moment, and times after 2107 become
// the last one that can be packed: 2110-06-01 gives 2107-12-31 23:59:58.
TEST_F(PlatformSearch, StampsAreLocalModificationTimesInPackedForm) {
  struct Case {
    const char* name;
    std::time_t modified;
    std::uint32_t stamp;
  };
  std::vector<Case> cases = {
      {"A.NOT", Utc(2026, 12, 20, 10, 0, 1), Packed(2026, 12, 20, 10, 0, 0)},
      {"B.NOT", Utc(1993, 3, 15, 12, 34, 59), Packed(1993, 3, 15, 12, 34, 58)},
      {"C.NOT", Utc(1980, 1, 1, 0, 0, 0), Packed(1980, 1, 1, 0, 0, 0)},
      {"D.NOT", Utc(1979, 12, 31, 23, 59, 59), Packed(1980, 1, 1, 0, 0, 0)},
      {"E.NOT", Utc(1970, 1, 1, 0, 0, 0), Packed(1980, 1, 1, 0, 0, 0)},
      {"F.NOT", Utc(2107, 12, 31, 23, 59, 59), Packed(2107, 12, 31, 23, 59, 58)},
      {"G.NOT", Utc(2110, 6, 1, 12, 0, 0), Packed(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    fixtures::WriteFile(Host(c.name), "");
    SetModified(Host(c.name), c.modified);
  }
  auto entries = platform::SearchDirectory("C:\\*.NOT", 0x3F);
  // Guards the indexing below. The names run from A to G, so the search's byte order pairs each
  // entry with its case.
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(entries[i].name, cases[i].name);
    EXPECT_EQ(entries[i].stamp, cases[i].stamp) << cases[i].name << std::hex << " got 0x" << entries[i].stamp;
  }
}

TEST_F(PlatformSearch, StampsFollowTheLocalTimeZone) {
  fixtures::WriteFile(Host("XW0002FF.NOT"), "");
  SetModified(Host("XW0002FF.NOT"), Utc(2026, 12, 20, 23, 30, 0));
  // In a TZ value a minus means east of Greenwich, so local time is UTC+2 and 23:30 on the 20th
  // becomes 01:30 on the 21st, changing the date half as well.
  SetZone("XST-2");
  auto entries = platform::SearchDirectory("C:\\*.NOT", 0x3F);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].stamp, Packed(2026, 12, 21, 1, 30, 0));
}

TEST_F(PlatformSearch, ALinkGivesItsOwnStampNotItsTargets) {
  fixtures::WriteFile(Host("TARGET"), "");
  SetModified(Host("TARGET"), Utc(2026, 12, 20, 10, 0, 0));
  ASSERT_EQ(symlink("TARGET", Host("XW000001.NOT").c_str()), 0);
  // Follows the stamping of the target, and the two dates lie years apart, so a stamp taken
  // through the link would show as 2026.
  SetModified(Host("XW000001.NOT"), Utc(2001, 2, 3, 4, 5, 6));
  auto entries = platform::SearchDirectory("C:\\*.NOT", 0x3F);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].stamp, Packed(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(entries[0].attributes, 0x20);
}

}  // namespace
