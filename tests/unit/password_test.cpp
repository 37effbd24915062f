/*
 * Checks how ReadPassword finds a node's password in a text file, and how LookAtPasswordFile
 * explains a file without a line for the node. Most tests write the file into a MemoryHost, make
 * that host current through UsingHost, then call the function with DOS-style paths. The case
 * tables pin down line ends, the 40-character limit, address matching and byte order marks. The
 * separate tests cover the default file name and missing files.
 */
#include "sidefiles/password.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/fault_host.h"
#include "tests/support/harness.h"
#include "tests/support/memory_host.h"
#include "tests/support/rows.h"

namespace {

// Rows fill these fields by position, so their order is part of the table's format. The address is
// what the lookup is asked for, not necessarily what the file holds.
struct PasswordCase {
  const char* what;
  std::string file;
  const char* address;
  const char* before;  // passwordText when the lookup starts
  std::string expected;
};

void PrintTo(const PasswordCase& row, std::ostream* os) { *os << row.what; }

// 47 characters: 10 of address, a blank and 36 of password. Cut at 40, it leaves 40 - 11 = 29
// password characters, which end in 012.
const std::string long40 = "2:241/10.0 abcdefghijklmnopqrstuvwxyz0123456789";

// The password file laid out in memory as C:\FD\PASS.TXT.
class TheLastLineOfTheNodeWins : public testing::TestWithParam<PasswordCase> {};

TEST_P(TheLastLineOfTheNodeWins, Row) {
  const PasswordCase& c = GetParam();
  fixtures::MemoryHost host;
  host.WriteFile("/C/FD/PASS.TXT", c.file);
  // Declared after the host, so it is destroyed first and the host outlives it. The file was
  // written as /C/FD/PASS.TXT and is read below as C:\FD\PASS.TXT.
  fixtures::UsingHost using_(host);
  // Starting from a known value tells two results apart: without a matching line "old" stays,
  // while a matching line with no password replaces it with an empty text.
  Text password(c.before);
  // Success is expected in every row, also when no line matches: finding nothing is not an error.
  EXPECT_TRUE(ReadPassword(password, PathText("C:\\FD\\PASS.TXT"), PathText("C:\\FD\\"), PathText(c.address)).ok());
  EXPECT_EQ(password.String(), c.expected) << c.what;
}

// The address must start the line and must not run on into a longer number, so 2:241/10.1 does not
// take the line of 2:241/10.10. Blanks are dropped inside the password too: "two words " gives
// "twowords". Only 40 characters of a line count, and the rest is not read as a new line; after 31
// blanks a 10-character address would end at 41. A leading byte order mark does not use up any of
// the 40. Literals are split after \x1A and \xBF because a hex escape would otherwise swallow the
// digit that follows.
INSTANTIATE_TEST_SUITE_P(ReadPassword, TheLastLineOfTheNodeWins, testing::ValuesIn(std::vector<PasswordCase>{
      {"blanks before the password", "2:241/10.0   secret\r\n", "2:241/10.0", "", "secret"},
      {"no blank at all", "2:241/10.0secret\r\n", "2:241/10.0", "", "secret"},
      {"blanks inside the password", "2:241/10.0 two words \r\n", "2:241/10.0", "", "twowords"},
      // A TAB separates like a blank; it went into the subject before.
      {"a tab separates like a blank", "2:241/10.0\tsec\tret\r\n", "2:241/10.0", "", "secret"},
      {"another zone ending in the address", "12:241/10.0 twelve\r\n", "2:241/10.0", "", ""},
      {"point 10 is not point 1", "2:241/10.10 ten\r\n", "2:241/10.1", "", ""},
      {"node 100 is not node 10", "2:241/100.0 hundred\r\n", "2:241/10.0", "", ""},
      {"point 1 beside point 10", "2:241/10.10 ten\r\n2:241/10.1 one\r\n2:241/10.10 ten\r\n",
       "2:241/10.1", "", "one"},
      {"the address inside a line", "x 2:241/10.0 inside\r\n", "2:241/10.0", "", ""},
      {"the last match wins", "2:241/10.0 first\r\n2:241/9.0 other\r\n2:241/10.0 second\r\n",
       "2:241/10.0", "", "second"},
      {"an empty last match wins", "2:241/10.0 first\r\n2:241/10.0\r\n", "2:241/10.0", "old", ""},
      {"a match of blanks only", "2:241/10.0    \r\n", "2:241/10.0", "old", ""},
      {"no match keeps the value", "2:241/9.0 other\r\n", "2:241/10.0", "old", "old"},
      {"an empty file", "", "2:241/10.0", "old", "old"},
      {"the first 40 characters count", long40 + "\r\n", "2:241/10.0", "",
       "abcdefghijklmnopqrstuvwxyz012"},
      {"an address not ending within 40 characters",
       std::string(31, ' ') + "2:241/10.0 late\r\n", "2:241/10.0", "", ""},
      {"the rest of a long line is no line", std::string(40, 'x') + "2:241/10.0 rest\r\n",
       "2:241/10.0", "", ""},
      {"a long line before the node's", long40 + "\r\n2:241/10.0 tail\r\n", "2:241/10.0", "", "tail"},
      {"a last line without an end", "2:241/10.0 end", "2:241/10.0", "", "end"},
      {"lines ended by CR alone", "2:241/9.0 a\r2:241/10.0 b\r", "2:241/10.0", "", "b"},
      {"0x1A ends the text", "2:241/10.0 a\r\n\x1A" "2:241/10.0 b\r\n", "2:241/10.0", "", "a"},
      // A file written on Linux: LF alone ends a line, and never stays in the password.
      {"a line ended by LF alone", "2:241/10.0 secret\n", "2:241/10.0", "", "secret"},
      {"the second LF line", "2:241/9.0 a\n2:241/10.0 b\n", "2:241/10.0", "", "b"},
      {"the last of LF lines wins", "2:241/10.0 a\n2:241/9.0 x\n2:241/10.0 b\n", "2:241/10.0", "", "b"},
      {"LF and CR LF mixed", "2:241/9.0 a\r\n2:241/10.0 b\n2:241/8.0 c\r", "2:241/10.0", "", "b"},
      {"an empty LF line", "2:241/10.0 a\n\n", "2:241/10.0", "", "a"},
      {"40 characters of each LF line", long40 + "\n2:241/10.0 tail\n", "2:241/10.0", "",
       "tail"},
      {"another zone on LF lines", "12:241/10.0 twelve\n", "2:241/10.0", "", ""},
      // Point 0 written without its point.
      {"the node without its point", "2:246/1 SECRET\r\n", "2:246/1.0", "", "SECRET"},
      {"the node without its point, LF", "2:246/1 SECRET\n", "2:246/1.0", "", "SECRET"},
      {"the node alone, without a password", "2:246/1\r\n", "2:246/1.0", "old", ""},
      {"without the point is point 0 only", "2:246/1 SECRET\r\n", "2:246/1.5", "", ""},
      {"node 1 does not serve node 10", "2:246/1 SECRET\r\n", "2:246/10.0", "", ""},
      {"node 10 does not serve node 1", "2:246/10 TEN\r\n", "2:246/1.0", "", ""},
      {"point 5 does not serve point 0", "2:246/1.5 FIVE\r\n", "2:246/1.0", "", ""},
      {"point 05 does not serve point 0", "2:246/1.05 FIVE\r\n", "2:246/1.0", "", ""},
      {"another zone without its point", "12:241/10 twelve\r\n", "2:241/10.0", "", ""},
      {"another zone with point 0", "12:241/10.0 twelve\r\n", "2:241/10.0", "", ""},
      {"the last line wins, short form last", "2:246/1.0 long\r\n2:246/1 short\r\n",
       "2:246/1.0", "", "short"},
      {"the last line wins, long form last", "2:246/1 short\n2:246/1.0 long\n", "2:246/1.0",
       "", "long"},
      // An editor's UTF-8 byte order mark before the first line is no part of it.
      {"a byte order mark first", "\xEF\xBB\xBF" "2:246/1.0 SECRET\r\n", "2:246/1.0", "", "SECRET"},
      {"a byte order mark, then LF lines", "\xEF\xBB\xBF" "2:246/9 NINE\n2:246/1 ONE\n", "2:246/1.0", "",
       "ONE"},
      {"40 characters after the mark", "\xEF\xBB\xBF" + long40 + "\r\n", "2:241/10.0", "",
       "abcdefghijklmnopqrstuvwxyz012"},
      {"a mark alone", "\xEF\xBB\xBF", "2:246/1.0", "old", "old"},
      {"a mark on a later line is part of it", "2:246/9 NINE\r\n\xEF\xBB\xBF" "2:246/1 ONE\r\n", "2:246/1.0",
       "", ""},
}), rows::NamedBy<&PasswordCase::what>());

// The name XFERWAT.PWD appears nowhere in the call, so the lookup has to supply it and look in the
// directory given as the third argument.
TEST(ReadPassword, DefaultFileInTheSystemDirectory) {
  fixtures::MemoryHost host;
  host.WriteFile("/C/FD/XFERWAT.PWD", "2:241/10.0 found\r\n");
  fixtures::UsingHost using_(host);
  Text password;
  EXPECT_TRUE(ReadPassword(password, PathText(""), PathText("C:\\FD\\"), PathText("2:241/10.0")).ok());
  EXPECT_EQ(password, "found");
}

// The directory exists but holds no file, so both the named file and the default one are missing.
// Each lookup must still report success and leave the earlier password alone.
TEST(ReadPassword, AMissingFileKeepsThePassword) {
  fixtures::MemoryHost host;
  host.MakeDirectory("/C/FD");
  fixtures::UsingHost using_(host);
  Text password("old");
  EXPECT_TRUE(ReadPassword(password, PathText("C:\\FD\\NONE.PWD"), PathText("C:\\FD\\"),
               PathText("2:241/10.0")).ok());
  EXPECT_EQ(password, "old");
  EXPECT_TRUE(ReadPassword(password, PathText(""), PathText("C:\\FD\\"), PathText("2:241/10.0")).ok());
  EXPECT_EQ(password, "old");
}

// The hints are compared as a whole vector, so their wording, number and order all count. The file
// is a std::string because the UTF-16 rows contain zero bytes.
struct LookCase {
  const char* what;
  std::string file;
  bool nodeLine;
  std::vector<std::string> hints;
};

void PrintTo(const LookCase& row, std::ostream* os) { *os << row.what; }

// The check's look: whether a line is the node's, and when none is, what in
// the file may be why.
class SaysWhyNoLineIsTheNodes : public testing::TestWithParam<LookCase> {};

TEST_P(SaysWhyNoLineIsTheNodes, Row) {
  const LookCase& c = GetParam();
  fixtures::MemoryHost host;
  host.WriteFile("/C/FD/PASS.TXT", c.file);
  fixtures::UsingHost using_(host);
  // Every row asks for point 0 of the same node, so a line with the short form 2:246/1 counts as
  // the node's line.
  PasswordFileLook look = LookAtPasswordFile("C:\\FD\\PASS.TXT", PathText("2:246/1.0"));
  // Holds for the empty file too: opened tells that the file was there, not that it had content.
  EXPECT_TRUE(look.opened) << c.what;
  EXPECT_EQ(look.nodeLine, c.nodeLine) << c.what;
  EXPECT_EQ(look.hints, c.hints) << c.what;
}

// A hint is expected only where the line would be the node's without what precedes it: a blank
// before 2:246/1 is reported, a blank before 2:246/9 is not. Line numbers in hints count from 1.
// The UTF-16 rows pass their length, 20 and 14 bytes, because construction from a plain literal
// would stop at the first zero byte. Their literals are split so that a digit after \0 is not read
// as part of an octal escape.
INSTANTIATE_TEST_SUITE_P(LookAtPasswordFile, SaysWhyNoLineIsTheNodes, testing::ValuesIn(std::vector<LookCase>{
      {"the node's line", "2:246/1 SECRET\r\n", true, {}},
      {"after a byte order mark", "\xEF\xBB\xBF" "2:246/1 SECRET\r\n", true, {}},
      {"other nodes only", "2:246/9 NINE\r\n", false, {}},
      {"an empty file", "", false, {}},
      {"a blank first", "2:246/9 NINE\r\n  2:246/1 SECRET\r\n", false, {"line 2 starts with a blank"}},
      {"a TAB first", "\t2:246/1.0 SECRET\n", false, {"line 1 starts with a blank"}},
      {"another node's line after a blank", " 2:246/9 NINE\r\n", false, {}},
      {"a mark on a later line", "2:246/9 NINE\r\n\xEF\xBB\xBF" "2:246/1 SECRET\r\n", false,
       {"line 2 starts with a byte order mark"}},
      {"UTF-16 with its mark", std::string("\xFF\xFE" "2\0:\0" "2\0" "4\0" "6\0/\0" "1\0\r\0\n\0", 20), false,
       {"the file is in UTF-16, where the address is not as text: save it as plain text"}},
      {"UTF-16 without a mark", std::string("2\0:\0" "2\0" "4\0" "6\0/\0" "1\0", 14), false,
       {"the file is in UTF-16, where the address is not as text: save it as plain text"}},
}), rows::NamedBy<&LookCase::what>());

// Uses a temporary directory instead of a MemoryHost. NONE.PWD is not created in it, so opened
// must be false, in contrast to an empty file, which does open.
TEST(LookAtPasswordFile, AMissingFileIsNotOpened) {
  harness::TempDir dir;
  EXPECT_FALSE(LookAtPasswordFile(dir.path + "/NONE.PWD", PathText("2:246/1.0")).opened);
}

}  // namespace
