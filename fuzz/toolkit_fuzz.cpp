// The toolkit's text operations on arbitrary texts, each against a plain
// reading of its contract. The first byte chooses the operation; the bytes
// after it give its arguments.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "toolkit/strings.h"

namespace {

struct Input {
  std::string_view rest;
  std::uint8_t Byte() {
    if (rest.empty()) return 0;
    auto b = static_cast<std::uint8_t>(rest.front());
    rest.remove_prefix(1);
    return b;
  }
  // A text whose length is the next byte, cut to what is left.
  Text Counted() {
    std::size_t length = Byte();
    Text text(rest.substr(0, length));
    rest.remove_prefix(text.length);
    return text;
  }
  Text Rest() { return Text(rest); }
};

void Expect(bool holds, const char* what) {
  if (!holds) fuzz::Fail(what);
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text without c anywhere, or with ends only without c at its two ends.
std::string Stripped(std::string_view text, char c, bool ends) {
  std::string s(text);
  if (!ends) {
    std::erase(s, c);
    return s;
  }
  s.erase(0, s.find_first_not_of(c) == std::string::npos ? s.size() : s.find_first_not_of(c));
  s.erase(s.find_last_not_of(c) == std::string::npos ? 0 : s.find_last_not_of(c) + 1);
  return s;
}

// Positions (from 1) where s starts in text, overlapping ones too; an empty s
// starts at every position of the text.
std::vector<std::size_t> Starts(std::string_view text, std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < text.size(); ++p) {
    if (text.substr(p).starts_with(s)) starts.push_back(p + 1);
  }
  return starts;
}

// Leading blanks, a sign, decimal digits up to 2147483647 or "$" and hex
// digits up to 0xFFFFFFFF; the low 16 bits of the signed 32-bit value.
std::int16_t PlainInt(std::string_view s) {
  std::size_t p = s.find_first_not_of(' ');
  if (p == std::string_view::npos) return 0;
  bool negative = s[p] == '-';
  if (s[p] == '+' || s[p] == '-') ++p;
  bool hex = p < s.size() && s[p] == '$';
  if (hex) ++p;
  std::string_view digits = s.substr(p);
  if (digits.empty()) return 0;
  const std::string_view allowed = hex ? "0123456789ABCDEFabcdef" : "0123456789";
  if (digits.find_first_not_of(allowed) != std::string_view::npos) return 0;
  std::size_t significant = digits.find_first_not_of('0');
  digits = significant == std::string_view::npos ? "0" : digits.substr(significant);
  if (digits.size() > (hex ? 8u : 10u)) return 0;
  unsigned long long value = std::stoull(std::string(digits), nullptr, hex ? 16 : 10);
  if (value > (hex ? 0xFFFFFFFFull : 2147483647ull)) return 0;
  auto pattern = static_cast<std::uint32_t>(value);
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern));
}

// The byte after the character picks TrimChar when odd, RemoveChar when even.
void CheckStripping(Input& in) {
  char c = static_cast<char>(in.Byte());
  bool ends = (in.Byte() & 1) != 0;
  Text text = in.Rest();
  Text stripped = ends ? TrimChar(text, c) : RemoveChar(text, c);
  Expect(stripped.String() == Stripped(text.View(), c, ends), ends ? "TrimChar" : "RemoveChar");
}

void CheckTextToInt(Input& in) {
  Text text = in.Rest();
  Expect(TextToInt(text) == PlainInt(text.View()), "TextToInt");
}

void CheckWordToText(Input& in) {
  auto value = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);
  Text text = WordToText(value);
  Expect(text.String() == std::to_string(value), "WordToText");
  Expect(static_cast<std::uint16_t>(TextToInt(text)) == value, "TextToInt of WordToText");
}

void CheckOccurrences(Input& in) {
  std::uint16_t n = in.Byte();
  Text s = in.Counted();
  Text text = in.Rest();
  std::vector<std::size_t> starts = Starts(text.View(), s.View());
  std::size_t expected = n >= 1 && n <= starts.size() ? starts[n - 1] : 0;
  Expect(NthOccurrence(text, s, n) == expected, "NthOccurrence");
  Expect(NthOccurrence(text, s, static_cast<std::uint16_t>(0xFF00 | n)) == 0, "NthOccurrence past the count");
}

void CheckNthField(Input& in) {
  std::uint16_t n = in.Byte();
  char delimiter = static_cast<char>(in.Byte());
  Text text = in.Rest();
  // Field n of text split at every delimiter.
  std::string field;
  std::uint16_t number = 1;
  std::string_view rest = text.View();
  for (;;) {
    std::size_t at = rest.find(delimiter);
    if (number == n) field = rest.substr(0, at);
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
    ++number;
  }
  Expect(NthField(text, Text(std::string_view(&delimiter, 1)), n).String() == field, "NthField");
  // Delimiters of other lengths are no use, but must not break anything.
  Text other = in.Counted();
  (void)NthField(text, other, n);
}

void CheckUpperCase(Input& in) {
  Text text = in.Rest();
  std::string expected(text.View());
  for (char& c : expected) c = Upper(c);
  Expect(UpperCaseText(text).String() == expected, "UpperCaseText");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{fuzz::Bytes(data, size)};
  switch (in.Byte() % 6) {
    case 0:
      CheckStripping(in);
      break;
    case 1:
      CheckTextToInt(in);
      break;
    case 2:
      CheckWordToText(in);
      break;
    case 3:
      CheckOccurrences(in);
      break;
    case 4:
      CheckNthField(in);
      break;
    default:
      CheckUpperCase(in);
      break;
  }
  return 0;
}
