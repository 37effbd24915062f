// Pure operations on bounded texts; each works on its own copy.
#include "toolkit/strings.h"

#include <string>
#include <string_view>

#include "dos/paths.h"

namespace {

char UpperCaseChar(char c) { return dos::UpperCase(c); }

// Deletes the one character at position (from 1).
void DeleteAt(std::string& s, std::size_t position) { s.erase(position - 1, 1); }

void StripLeading(std::string& s, char c) {
  while (!s.empty() && s.front() == c) DeleteAt(s, 1);
}

void StripTrailing(std::string& s, char c) {
  while (!s.empty() && s.back() == c) s.pop_back();
}

void StripAll(std::string& s, char c) {
  for (std::size_t p = s.find(c); p != std::string::npos; p = s.find(c)) DeleteAt(s, p + 1);
}

// The part of text at position (from 1) as long as s, shorter near the end, equals s.
bool MatchesAt(std::string_view text, std::string_view s, std::size_t position) {
  return text.substr(position - 1, s.size()) == s;
}

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The magnitude of digits as a 32-bit pattern; false when a character is no
// digit, there are none, or the number is too large.
bool ParseMagnitude(std::string_view digits, bool hexadecimal, std::uint32_t& magnitude) {
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  const std::uint64_t limit = hexadecimal ? 0xFFFFFFFFull : 2147483647ull;
  for (char c : digits) {
    int d = DigitValue(c, hexadecimal);
    if (d < 0) return false;
    value = value * (hexadecimal ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (value > limit) return false;
  }
  magnitude = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

Text RemoveChar(const Text& text, char c) {
  std::string s = text.String();
  StripAll(s, c);
  return Text(s);
}

Text TrimChar(const Text& text, char c) {
  std::string s = text.String();
  StripLeading(s, c);
  StripTrailing(s, c);
  return Text(s);
}
Text WordToText(std::uint16_t value) { return Text(std::to_string(value)); }

std::int16_t TextToInt(const Text& text) {
  std::string_view s = text.View();
  std::size_t p = 0;
  while (p < s.size() && s[p] == ' ') ++p;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  bool hexadecimal = p < s.size() && s[p] == '$';
  if (hexadecimal) ++p;
  std::uint32_t magnitude = 0;
  if (!ParseMagnitude(s.substr(p), hexadecimal, magnitude)) return 0;
  // The sign acts on the 32-bit value; only its low 16 bits are the result.
  std::uint32_t value = negative ? 0u - magnitude : magnitude;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

std::uint16_t NthOccurrence(const Text& text, const Text& s, std::uint16_t n) {
  if (n == 0) return 0;
  std::uint16_t count = 0;
  for (std::size_t p = 1; p <= text.length; ++p) {
    if (MatchesAt(text.View(), s.View(), p) && ++count == n) return static_cast<std::uint16_t>(p);
  }
  return 0;
}

Text NthField(const Text& text, const Text& delimiter, std::uint16_t n) {
  // n - 1 wraps to 65535 for n = 0, an occurrence no text holds.
  std::uint16_t before = NthOccurrence(text, delimiter, static_cast<std::uint16_t>(n - 1));
  if (before == 0 && n != 1) return Text();
  std::size_t start = before + 1u;
  std::uint16_t after = NthOccurrence(text, delimiter, n);
  std::size_t end = after != 0 ? after - 1u : text.length;
  if (end < start) return Text();
  return Text(text.View().substr(start - 1, end - start + 1));
}

Text UpperCaseText(const Text& text) {
  Text result = text;
  for (std::size_t i = 0; i < result.length; ++i) result.chars[i] = UpperCaseChar(result.chars[i]);
  return result;
}

Text JoinDosPath(const Text& directory, std::string_view name) {
  Text path = directory;
  if (!path.Empty()) {
    char last = path.At(path.length);
    if (last != '\\' && last != '/' && last != ':') path.Append('\\');
  }
  path += name;
  return path;
}

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

}  // namespace

Text HexByte(std::uint8_t value) {
  Text digits;
  digits.Append(kHexDigits[value >> 4]);
  digits.Append(kHexDigits[value & 0x0F]);
  return digits;
}

Text HexWord(std::uint16_t value) {
  return HexByte(static_cast<std::uint8_t>(value >> 8)) + HexByte(static_cast<std::uint8_t>(value & 0xFF));
}

Text HexLong(std::uint32_t value) {
  return HexWord(static_cast<std::uint16_t>(value >> 16)) + HexWord(static_cast<std::uint16_t>(value & 0xFFFF));
}

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
