// DOS path texts, wild cards and packed stamps, without a file system.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "dos/packed_stamps.h"
#include "dos/wildcard.h"

namespace {

TEST(DosPaths, UpperCaseFoldsOnlyTheSmallLettersAToZ) {
  for (int byte = 0; byte < 0x100; ++byte) {
    char c = static_cast<char>(byte);
    char expected = byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : c;
    EXPECT_EQ(dos::UpperCase(c), expected) << byte;
  }
  EXPECT_TRUE(dos::EqualIgnoringCase("17.Msg", "17.MSG"));
  EXPECT_FALSE(dos::EqualIgnoringCase("\x81.MSG", "\x9A.MSG"));  // code page 437 letters stay apart
  EXPECT_FALSE(dos::EqualIgnoringCase("17.MSG", "17.MSG "));
}

// Directory and name joined give the path back unchanged: the separator or the drive's colon stays
// with the directory, and either part may be empty.
TEST(DosPaths, SplitAtTheLastSeparatorAfterTheDrive) {
  struct Case {
    std::string_view path, directory, name;
  };
  for (const Case& c : {
           Case{"C:\\NET\\*.MSG", "C:\\NET\\", "*.MSG"},
           Case{"C:/NET/1.MSG", "C:/NET/", "1.MSG"},
           Case{"C:*.MSG", "C:", "*.MSG"},
           Case{"C:", "C:", ""},
           Case{"\\NET\\", "\\NET\\", ""},
           Case{"*.MSG", "", "*.MSG"},
           Case{"1:\\X", "1:\\", "X"},  // no drive: the colon is a character
           Case{"", "", ""},
       }) {
    dos::DosPathParts parts = dos::SplitDosPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

// On a drive, "." is dropped and ".." removes the component before it, or nothing at the root. In
// C:\FD\.\..\NET\. the ".." takes FD away and only NET remains. Without a drive the dots stay as
// components, and fromRoot tells whether the path began with a separator.
TEST(DosPaths, DotsOnADriveNeverLeaveItsRoot) {
  using V = std::vector<std::string_view>;
  struct Case {
    std::string_view path;
    bool onDrive, fromRoot;
    V components;
  };
  for (const Case& c : {
           Case{"C:\\FD\\SETUP.FD", true, false, V{"FD", "SETUP.FD"}},
           Case{"c:/FD//\\SETUP.FD", true, false, V{"FD", "SETUP.FD"}},
           Case{"C:\\FD\\.\\..\\NET\\.", true, false, V{"NET"}},
           Case{"C:\\..\\..\\X", true, false, V{"X"}},
           Case{"C:..", true, false, V{}},
           Case{"\\FD\\..\\X", false, true, V{"FD", "..", "X"}},
           Case{"./NET", false, false, V{".", "NET"}},
           Case{"", false, false, V{}},
       }) {
    dos::DosPath path = dos::ParseDosPath(c.path);
    EXPECT_EQ(path.onDrive, c.onDrive) << c.path;
    EXPECT_EQ(path.fromRoot, c.fromRoot) << c.path;
    EXPECT_EQ(path.components, c.components) << c.path;
  }
  // The drive letter keeps the case it was written in.
  EXPECT_EQ(dos::ParseDosPath("e:\\X").drive, 'e');
}

// A star may match nothing, but a question mark needs exactly one character. In "1?.MSG" against
// 1.MSG it takes the dot, and the pattern's own dot then meets the M. "*.*" needs a real dot, so
// abc does not match.
TEST(DosWildcard, StarAnyRunQuestionOneLettersInEitherCase) {
  struct Case {
    std::string_view name, pattern;
    bool matches;
  };
  for (const Case& c : {
           Case{"17.MSG", "*.MSG", true},    Case{"17.msg", "*.MSG", true},   Case{"MSG", "*.MSG", false},
           Case{"MSG", "*MSG", true},        Case{".MSG", "*.MSG", true},     Case{"17.MSG", "1?.MSG", true},
           Case{"1.MSG", "1?.MSG", false},   Case{"5.Msg", "?.MSG", true},    Case{"a.b.c", "*.*", true},
           Case{"abc", "*.*", false},        Case{"", "*", true},             Case{"", "?", false},
           Case{"x", "", false},             Case{"aXbXc", "*X*X*", true},    Case{"aXb", "*X*X*", false},
           Case{"TEMP.$$$", "TEMP.$$$", true}, Case{"\x81", "\x9A", false},
           // A star and a plain end: the end alone, in either case, nothing shorter.
           Case{"17.MSG.BAK", "*.MSG", false}, Case{"17.mSg", "*.MSG", true}, Case{"SG", "*.MSG", false},
           Case{"x\x81", "*\x9A", false},
       }) {
    EXPECT_EQ(dos::MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
  }
}

// The upper 16 bits hold years since 1980 times 512, month times 32 and day; the lower 16 hold
// hour times 2048, minute times 32 and half the seconds.
TEST(DosStamps, PackedFieldsAndTheEdgesOfSevenYearBits) {
  // The earliest stamp: year 0, month 1 and day 1 make 32 + 1 = 0x21 in the upper half.
  EXPECT_EQ(dos::PackStamp(1980, 1, 1, 0, 0, 0), 0x00210000u);
  // 1993 packs as 13, and 31 seconds as 15 because the odd second is lost.
  EXPECT_EQ(dos::PackStamp(1993, 4, 5, 13, 45, 31), ((13u * 512 + 4 * 32 + 5) << 16) | (13u * 2048 + 45 * 32 + 15));
  EXPECT_EQ(dos::PackStamp(1979, 12, 31, 23, 59, 59), 0x00210000u);
  EXPECT_EQ(dos::PackStamp(2107, 12, 31, 23, 59, 59), dos::PackStamp(2108, 1, 1, 0, 0, 0));
  // A date past the range becomes its very last moment as a whole, not just in its year:
  // 2200-06-01 12:00 turns into 2107-12-31 23:59:58.
  EXPECT_EQ(dos::PackStamp(2200, 6, 1, 12, 0, 0), ((127u * 512 + 12 * 32 + 31) << 16) | (23u * 2048 + 59 * 32 + 29));
  // Later times give larger numbers, so stamps can be compared directly, down to steps of two
  // seconds.
  EXPECT_LT(dos::PackStamp(2026, 12, 20, 10, 0, 0), dos::PackStamp(2026, 12, 20, 10, 0, 2));
}

// A clock outside the seven year bits moves every packed year alike, so that
// the clock's year is the last one they hold.
TEST(DosStamps, AClockOutsideTheDosYearsMovesThemIntoTheLastOnes) {
  // Both edge years still fit in seven bits and need no shift.
  for (int year : {1980, 2026, 2107}) EXPECT_EQ(dos::ClockYearShift(year), 0) << year;
  EXPECT_EQ(dos::ClockYearShift(2108), 1);
  // The shift is the clock's year less 2107, and taking it from a year gives the one to pack: 2300
  // - 193 = 2107.
  EXPECT_EQ(dos::ClockYearShift(2300), 193);
  // An early clock also lands on 2107 rather than 1980, which leaves room below it for older
  // years: with this shift 1975 becomes 2103.
  EXPECT_EQ(dos::ClockYearShift(1979), -128);
  EXPECT_EQ(dos::ClockYearShift(1970), -137);
}

}  // namespace
