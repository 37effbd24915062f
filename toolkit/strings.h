// Pure operations on bounded texts. Positions count from 1; 0 means none.
// Every comparison is exact on bytes; only a to z have a case.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/bounded_text.h"

// The text without any c (RemoveChar), or without the c at its two ends
// (TrimChar).
Text RemoveChar(const Text& text, char c);
Text TrimChar(const Text& text, char c);

// Decimal digits of an unsigned 16-bit value, without sign or leading zeros.
Text WordToText(std::uint16_t value);

// Leading blanks, an optional sign, then decimal digits (magnitude at most
// 2147483647) or "$" and at most eight significant hexadecimal digits, to the
// end of the text. The sign acts on the 32-bit value and the result is its
// low 16 bits, signed. Anything else, a trailing blank too, gives 0.
std::int16_t TextToInt(const Text& text);

// Position of occurrence n of s, 0 for n = 0 or fewer occurrences.
std::uint16_t NthOccurrence(const Text& text, const Text& s, std::uint16_t n);

// Whether part stands anywhere in text.
bool Holds(std::string_view text, std::string_view part);

// Field n (from 1) of text between one-character delimiters; empty for
// n = 0 and for a field the text does not have.
Text NthField(const Text& text, const Text& delimiter, std::uint16_t n);

// Upper-case hexadecimal digits, most significant first, always full width:
// HexByte gives 2, HexWord 4 (upper byte first), HexLong 8 (upper word first).
Text HexByte(std::uint8_t value);
Text HexWord(std::uint16_t value);
Text HexLong(std::uint32_t value);

// a to z become A to Z; every other byte stays.
Text UpperCaseText(const Text& text);

// The DOS path of name in directory: a "\\" goes between them unless the
// directory already ends with a separator ("\\", "/" or a drive's ":") or is
// empty, when name stands alone.
Text JoinDosPath(const Text& directory, std::string_view name);
