#include "sidefiles/password.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/harness.h"

namespace {

struct PasswordCase {
  const char* what;
  std::string file;
  const char* address;
  const char* before;  // passwordText when the lookup starts
  std::string expected;
};

TEST(ReadPassword, TheLastLineOfTheNodeWins) {
  const std::string long40 = "2:241/10.0 abcdefghijklmnopqrstuvwxyz0123456789";
  const PasswordCase cases[] = {
      {"blanks before the password", "2:241/10.0   secret\r\n", "2:241/10.0", "", "secret"},
      {"no blank at all", "2:241/10.0secret\r\n", "2:241/10.0", "", "secret"},
      {"blanks inside the password", "2:241/10.0 two words \r\n", "2:241/10.0", "", "twowords"},
      {"a tab stays", "2:241/10.0\tsec ret\r\n", "2:241/10.0", "", "\tsecret"},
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
  };
  for (const PasswordCase& c : cases) {
    harness::TempDir dir;
    std::string path = dir.path + "/PASS.TXT";
    fixtures::WriteFile(path, c.file);
    Text password(c.before);
    ReadPassword(password, PathText(path), PathText(dir.path + "/"), PathText(c.address));
    EXPECT_EQ(password.String(), c.expected) << c.what;
  }
}

TEST(ReadPassword, DefaultFileInTheSystemDirectory) {
  harness::TempDir dir;
  fixtures::WriteFile(dir.path + "/XFERWAT.PWD", "2:241/10.0 found\r\n");
  Text password;
  ReadPassword(password, PathText(""), PathText(dir.path + "/"), PathText("2:241/10.0"));
  EXPECT_EQ(password, "found");
}

TEST(ReadPassword, AMissingFileKeepsThePassword) {
  harness::TempDir dir;
  Text password("old");
  ReadPassword(password, PathText(dir.path + "/NONE.PWD"), PathText(dir.path + "/"),
               PathText("2:241/10.0"));
  EXPECT_EQ(password, "old");
  ReadPassword(password, PathText(""), PathText(dir.path + "/"), PathText("2:241/10.0"));
  EXPECT_EQ(password, "old");
}

}  // namespace
