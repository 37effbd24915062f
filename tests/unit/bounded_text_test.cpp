// BoundedText: the fixed-capacity text that every text of the program is.
#include <gtest/gtest.h>

#include "toolkit/bounded_text.h"

TEST(BoundedText, AssignmentKeepsTheFirstCapacityCharacters) {
  BoundedText<4> t("abcdef");
  EXPECT_EQ(t.View(), "abcd");
  t.Append("xyz");
  EXPECT_EQ(t.View(), "abcd");
  BoundedText<6> u("ab");
  u += "cdefgh";
  EXPECT_EQ(u.View(), "abcdef");
}
