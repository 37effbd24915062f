/*
 * Checks the toolkit's text helpers against tables of inputs and expected results: stripping
 * characters, converting numbers, finding occurrences, cutting fields and raising case. Inputs are
 * wrapped in Text, which holds at most 255 characters, and results are turned back into ordinary
 * strings for comparison. Positions, occurrences and fields count from 1. Bad input yields 0 or an
 * empty text and not an error, so many cases sit at those edges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/strings.h"

namespace {

// PrintToString escapes unprintable bytes, which keeps failure messages readable for code page
// characters.
std::string Show(const Text& text) { return testing::PrintToString(text.String()); }

struct StripCase {
  std::string text;
  char c;
  bool ends;  // TrimChar; else RemoveChar
  std::string expected;
};

TEST(RemoveAndTrimChar, AllOrAtTheTwoEnds) {
  // The strings with NUL bytes need explicit lengths, 6 + 3 = 9 and 1 + 6 + 1 = 8, because a plain
  // literal would end at its first NUL. The B0 literal is split before the letter a, which would
  // otherwise be read as another hex digit.
  const std::vector<StripCase> cases = {
      {"xxaxx", 'x', true, "a"},
      {"xxaxx", 'x', false, "a"},
      {"a x b x", ' ', false, "axbx"},
      {"x1xx2x", 'x', false, "12"},
      {"x1xx2x", 'x', true, "1xx2"},
      // The mailer's NUL-padded path fields.
      {std::string("C:\\FD\\\0\0\0", 9), '\0', true, "C:\\FD\\"},
      {std::string("\0C:\\FD\\\0", 8), '\0', true, "C:\\FD\\"},
      // A code page 437 byte is compared as it stands.
      {"\xB0" "a\xB0", '\xB0', true, "a"},
      // Nothing to take, or nothing left.
      {"", 'x', false, ""},
      {"", 'x', true, ""},
      {"abc", 'x', false, "abc"},
      {"abc", 'x', true, "abc"},
      {"x", 'x', false, ""},
      {"xxxxx", 'x', false, ""},
      {"x", 'x', true, ""},
      {"xxxxx", 'x', true, ""},
  };
  for (const StripCase& c : cases) {
    Text text(c.text);
    Text result = c.ends ? TrimChar(text, c.c) : RemoveChar(text, c.c);
    EXPECT_EQ(result.String(), c.expected)
        << "text " << testing::PrintToString(c.text) << (c.ends ? " trimmed" : " removed");
    EXPECT_EQ(text.String(), c.text) << "the argument stays as it was";
  }
}

TEST(WordToText, DecimalWithoutSignOrLeadingZeros) {
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {0, "0"}, {7, "7"}, {10, "10"}, {1000, "1000"}, {32768, "32768"}, {65535, "65535"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(WordToText(value).String(), expected);
}

TEST(WordToText, SignedValueIsTakenAsItsBitPattern) {
  // The bits of -1 are 0xFFFF, which reads as 65535 without a sign.
  std::int16_t minusOne = -1;
  EXPECT_EQ(WordToText(static_cast<std::uint16_t>(minusOne)).String(), "65535");
}

TEST(TextToInt, Numbers) {
  // The number is read in 32 bits and its low sixteen are kept as a signed value: 70000 - 65536 =
  // 4464, and 32768 becomes -32768. Leading blanks are skipped, and a sign may stand before the $
  // that marks hexadecimal.
  const std::vector<std::pair<std::string, std::int16_t>> cases = {
      {"42", 42},
      {" 42", 42},
      {"   42", 42},
      {"+7", 7},
      {"-1", -1},
      {"007", 7},
      {"0", 0},
      {"32767", 32767},
      {"32768", -32768},
      {"-32768", -32768},
      {"65535", -1},
      {"70000", 4464},
      {"2147483647", -1},   // 0x7FFFFFFF
      {"-2147483647", 1},   // 0x80000001
      {"$FF", 255},
      {"$1f", 31},
      {"$aBcD", static_cast<std::int16_t>(0xABCD)},
      {"-$10", -16},
      {"+$10", 16},
      {"$FFFFFFFF", -1},
      {"$12345678", 0x5678},
      {"$000000001", 1},    // leading zeros are not significant
      {" -5", -5},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(TextToInt(Text(text)), expected) << testing::PrintToString(text);
  }
}

TEST(TextToInt, AnythingButAWholeNumberGivesZero) {
  // A blank is accepted only before the number, a tab nowhere, and a sign must come before the $.
  // Decimal magnitudes above 2147483647 are refused, not wrapped: 99999999999 gives 0 although its
  // low sixteen bits are 0xE7FF.
  const std::vector<std::string> cases = {
      "", " ", "   ", "-", "+", "$", "+$", "-$", "42 ", "4 2", "12a", "0x10", "$g", "$1g",
      "- 5", "--5", "+-5", "$-1", "\t5", "5\r", "2147483648", "-2147483648", "99999999999",
      "$100000000", "1e3", "1.5",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(TextToInt(Text(text)), 0) << testing::PrintToString(text);
  }
}

struct NthCase {
  std::string text;
  std::string s;
  std::uint16_t n;
  // Counted from 1, so 0 is free to mean not found.
  std::uint16_t position;
};

TEST(NthOccurrence, Positions) {
  // Occurrences may overlap: aa is found in aaaa at 1, 2 and 3. An empty search text matches at
  // each character, so in abc its second occurrence is at 2 and its fourth does not exist.
  // Occurrence 0 gives 0.
  const std::vector<NthCase> cases = {
      {"aaaa", "aa", 1, 1}, {"aaaa", "aa", 2, 2}, {"aaaa", "aa", 3, 3}, {"aaaa", "aa", 4, 0},
      {"abc", "x", 1, 0},   {"aaaa", "aa", 0, 0}, {"abc", "a", 0, 0},   {"", "", 0, 0},
      {"a.b.c", ".", 1, 2}, {"a.b.c", ".", 2, 4}, {"a.b.c", ".", 3, 0}, {"abc", "abc", 1, 1},
      {"abc", "", 2, 2},    {"abc", "", 4, 0},    {"", "a", 1, 0},      {"a.b", ".", 65535, 0},
  };
  for (const NthCase& c : cases) {
    EXPECT_EQ(NthOccurrence(Text(c.text), Text(c.s), c.n), c.position)
        << c.text << " / " << c.s << " n " << c.n;
  }
}

struct FieldCase {
  std::string text;
  std::uint16_t n;
  std::string field;
};

TEST(NthField, FieldsBetweenDelimiters) {
  // An empty field and one past the end both give an empty text, so a caller cannot tell them
  // apart: in a..b, field 2 is empty and field 4 is missing.
  const std::vector<std::pair<std::string, std::vector<FieldCase>>> groups = {
      {":", {{"1:2/3.4", 1, "1"}, {"1:2/3.4", 2, "2/3.4"}, {"1:2/3.4", 3, ""}}},
      {"/", {{"2/3.4", 1, "2"}, {"2/3.4", 2, "3.4"}, {"2:246/1.0", 2, "1.0"}}},
      {".",
       {{"17.MSG", 1, "17"}, {"17.MSG", 2, "MSG"}, {"17.MSG", 3, ""},
        {"a..b", 1, "a"}, {"a..b", 2, ""}, {"a..b", 3, "b"}, {"a..b", 4, ""},
        {"a.", 1, "a"}, {"a.", 2, ""}, {"a.", 3, ""},
        {".a", 1, ""}, {".a", 2, "a"},
        {"", 1, ""}, {"", 2, ""}, {"", 0, ""},
        {"abc", 0, ""}, {"a.b", 0, ""}, {"abc", 1, "abc"}, {"abc", 2, ""},
        {"a.b.c", 65535, ""}}},
  };
  for (const auto& [delimiter, cases] : groups) {
    for (const FieldCase& c : cases) {
      EXPECT_EQ(NthField(Text(c.text), Text(delimiter), c.n).String(), c.field)
          << c.text << " at " << delimiter << " field " << c.n;
    }
  }
}

TEST(NthField, ZeroOnATextFullOfDelimiters) {
  // n = 0 asks for occurrence 65535 first; no text holds that many.
  Text dots(std::string(255, '.'));
  EXPECT_EQ(NthField(dots, Text("."), 0).String(), "");
  EXPECT_EQ(NthField(dots, Text("."), 256).String(), "");
  EXPECT_EQ(NthField(dots, Text("."), 255).String(), "");
  // Here z is character 255, the last that fits, and follows the 254th dot, so it is field 255.
  EXPECT_EQ(NthField(Text(std::string(254, '.') + "z"), Text("."), 255).String(), "z");
}

TEST(UpperCaseText, OnlySmallLettersChange) {
  // Only a to z change. Bytes from 0x80 up stay as they are, since they are code page characters
  // and not letters to convert.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/l:c:\\fd", "/L:C:\\FD"},
      {"1:2/3", "1:2/3"},
      {"\x80\xE1\xE4\xFF", "\x80\xE1\xE4\xFF"},
      {"az", "AZ"},
      {"`{@[", "`{@["},  // the neighbours of a to z and A to Z
      {"Help", "HELP"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    Text upper = UpperCaseText(Text(text));
    EXPECT_EQ(upper.String(), expected) << Show(Text(text));
    EXPECT_EQ(upper.length, text.size());
  }
}

}  // namespace
