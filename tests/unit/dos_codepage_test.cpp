// Code page 437 as the console shows it, without a console.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "dos/codepage.h"

namespace {

// The code point of bytes when they are exactly one UTF-8 character in its
// shortest form; -1 otherwise.
long DecodeUtf8(std::string_view bytes) {
  static constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (bytes.empty()) return -1;
  auto first = static_cast<unsigned char>(bytes[0]);
  std::size_t length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3
                                       : (first & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || bytes.size() != length) return -1;
  long code = length == 1 ? first : first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return -1;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  return code;
}

TEST(Cp437Console, KnownCharactersBecomeTheirUtf8Form) {
  const std::pair<unsigned char, std::string> cases[] = {
      {0x80, "Ç"}, {0x81, "ü"}, {0x84, "ä"}, {0x8E, "Ä"}, {0x94, "ö"}, {0x99, "Ö"}, {0x9A, "Ü"},
      {0x9B, "¢"}, {0x9E, "₧"}, {0x9F, "ƒ"}, {0xA9, "⌐"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},
      {0xB3, "│"}, {0xBA, "║"}, {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xDF, "▀"},
      {0xE0, "α"}, {0xE1, "ß"}, {0xE3, "π"}, {0xE6, "µ"}, {0xEC, "∞"}, {0xF1, "±"}, {0xF8, "°"},
      {0xF9, "∙"}, {0xFA, "·"}, {0xFB, "√"}, {0xFC, "ⁿ"}, {0xFD, "²"}, {0xFE, "■"},
      {0xFF, "\u00A0"},
  };
  for (const auto& [byte, expected] : cases) {
    EXPECT_EQ(dos::ConsoleBytes(std::string(1, static_cast<char>(byte)), true), expected)
        << "byte " << static_cast<int>(byte);
  }
}

TEST(Cp437Console, EveryUpperByteIsOneDistinctPrintableCharacter) {
  std::set<long> seen;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string bytes = dos::ConsoleBytes(std::string(1, static_cast<char>(byte)), true);
    long code = DecodeUtf8(bytes);
    EXPECT_GE(code, 0xA0) << "byte " << byte << " is not one printable UTF-8 character";
    EXPECT_TRUE(seen.insert(code).second) << "byte " << byte << " repeats U+" << std::hex << code;
  }
  EXPECT_EQ(seen.size(), 128u);
}

TEST(Cp437Console, PrintableAsciiPassesUnchanged) {
  std::string printable;
  for (int byte = 0x20; byte < 0x7F; ++byte) printable += static_cast<char>(byte);
  EXPECT_EQ(dos::ConsoleBytes(printable, true), printable);
  EXPECT_EQ(dos::ConsoleBytes(printable, false), printable);
}

// A node name from the remote's handshake must not retitle or clear the
// terminal: each control byte shows as the character it draws, or "?".
TEST(Cp437Console, ControlBytesShowAsCharactersNeverAsControls) {
  const std::pair<int, std::string> cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x07, "•"}, {0x08, "◘"}, {0x09, "○"}, {0x0A, "◙"},
      {0x0D, "♪"}, {0x14, "¶"}, {0x15, "§"}, {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"}, {0x7F, "⌂"},
  };
  for (const auto& [byte, expected] : cases) {
    EXPECT_EQ(dos::ConsoleBytes(std::string(1, static_cast<char>(byte)), true), expected)
        << "byte " << byte;
    EXPECT_EQ(dos::ConsoleBytes(std::string(1, static_cast<char>(byte)), false), "?")
        << "byte " << byte;
  }
  EXPECT_EQ(dos::ConsoleBytes("\x1b]2;owned\x07\x1b[2J", false), "?]2;owned??[2J");
}

TEST(Cp437Console, WithoutUtf8EveryByteButTheControlsGoesOutAsItIs) {
  std::string all, shown;
  for (int byte = 0; byte < 0x100; ++byte) {
    all += static_cast<char>(byte);
    shown += (byte < 0x20 || byte == 0x7F) ? '?' : static_cast<char>(byte);
  }
  EXPECT_EQ(dos::ConsoleBytes(all, false), shown);
}

// A character set that holds Latin-1 alone, as ISO-8859-1 does.
bool EncodeLatin1(char16_t character, std::string& out) {
  if (character > 0xFF) return false;
  out += static_cast<char>(character);
  return true;
}

bool EncodeNothing(char16_t, std::string&) { return false; }

TEST(Cp437InAnotherCharset, CharactersTheSetHoldsBecomeItsBytesTheRestQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"Caf\x82", "Caf\xE9"},            // e acute
      {"Stra\xE1" "e", "Stra\xDF" "e"},  // sharp s
      {"\x9B" "2J", "\xA2" "2J"},        // 0x9B draws a cent sign, never the 8-bit CSI
      {"\xB0\xB1\xB2", "???"},          // the blocks are in no Latin-1
      {"\x9E", "?"},                     // the peseta sign U+20A7
      {"a\x1B[2J\x07" "b", "a?[2J?b"},  // control bytes are never passed on
      {"\x7F", "?"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(dos::ConsoleBytesIn(text, EncodeLatin1), shown) << text;
}

TEST(Cp437InAnotherCharset, NoByteFrom0x80To0x9FReachesAnAsciiTerminal) {
  std::string all, shown;
  for (int byte = 0; byte < 0x100; ++byte) {
    all += static_cast<char>(byte);
    shown += (byte < 0x20 || byte >= 0x7F) ? '?' : static_cast<char>(byte);
  }
  EXPECT_EQ(dos::ConsoleBytesIn(all, EncodeNothing), shown);
}

// A carried set is found by the name a locale gives it, in any spelling the
// C library takes; a set the program does not carry shows "?" for the whole
// upper half, ASCII as it is.
TEST(Cp437InAnotherCharset, ACarriedSetIsFoundByAnySpellingOfItsName) {
  const std::pair<std::string, std::string> cases[] = {
      {"ISO-8859-1", "Caf\xE9 ?"}, {"iso8859-1", "Caf\xE9 ?"}, {"ISO_8859_1", "Caf\xE9 ?"},
      {"KOI8-R", "Caf? \x90"},     {"NO-SUCH-SET", "Caf? ?"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(dos::ConsoleBytesIn("Caf\x82 \xB0", dos::CarriedCharset(name)), shown) << name;
  }
  EXPECT_EQ(dos::CarriedCharset("NO-SUCH-SET"), nullptr);
}

// A locale's name says its character set after the dot, before a modifier.
TEST(LocaleCharset, TheNameAfterTheDotSaysTheSetAndWhetherItIsUtf8) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"xx_YY.UTF-8", "UTF-8", true},     {"de_DE.utf8", "utf8", true},
      {"de_DE.ISO-8859-1@euro", "ISO-8859-1", false}, {"C", "", false},
      {"sr_RS.UTF-8@latin", "UTF-8", true},
  };
  for (const auto& [name, charset, utf8] : cases) {
    EXPECT_EQ(dos::LocaleCharset(name), charset) << name;
    EXPECT_EQ(dos::IsUtf8Charset(dos::LocaleCharset(name)), utf8) << name;
  }
}

}  // namespace
