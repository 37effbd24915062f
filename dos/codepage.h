// Code page 437, the character set of the console and of every file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dos {

// The character that code page 437 draws for a byte: the upper half's
// letters and lines, the control bytes' glyphs (0x00 a space, 0x7F U+2302),
// printable ASCII as itself.
char16_t DrawnCharacter(unsigned char byte);

// The bytes that show code page 437 text: under UTF-8 each byte from 0x80 to
// 0xFF and each control byte (0x00 to 0x1F, 0x7F) becomes the UTF-8 form of
// the character it draws; without UTF-8 a control byte becomes "?". Printable
// ASCII, and the upper half without UTF-8, goes out as it is. Text from the
// mailer's files thus never moves the cursor or talks to the terminal.
std::string ConsoleBytes(std::string_view text, bool utf8);

// Appends the bytes of one character in another character set to out and
// returns true, or returns false when that set has no such character.
using CharacterEncoder = std::function<bool(char16_t character, std::string& out)>;

// The bytes that show code page 437 text in another character set: printable
// ASCII as it is, a control byte as "?", each byte from 0x80 to 0xFF as the
// encoder writes the character it draws, or "?" where the set has none.
std::string ConsoleBytesIn(std::string_view text, const CharacterEncoder& encode);

// Code page 437's upper half in a character set of the C library's locales,
// as the program carries it (dos/charset_tables.h); nullptr for a set it
// does not carry. Names match as the C library matches them: without case,
// dashes and underscores ("iso8859-1" is ISO-8859-1).
struct CharsetTable;
const CharsetTable* CarriedCharset(std::string_view name);

// ConsoleBytesIn for a carried set, "?" where it has no such character; with
// no table (a set not carried), "?" for the whole upper half.
std::string ConsoleBytesIn(std::string_view text, const CharsetTable* table);

// Whether a character set's name says UTF-8, in any case, dashes aside.
bool IsUtf8Charset(std::string_view name);

// The character set that a locale's name says, the part after the dot
// ("xx_YY.UTF-8", without a "@modifier"); empty when the name has none. A
// locale that is not installed still says so what the terminal speaks.
std::string LocaleCharset(std::string_view localeName);

}  // namespace dos
