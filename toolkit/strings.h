// Pure operations on bounded texts. Positions count from 1; 0 means none.
#pragma once

#include <cstdint>

#include "toolkit/bounded_text.h"

// Removes c by mode: 'A' all, 'L' leading, 'T' trailing, 'B' both ends,
// 'R' runs reduced to one and none at either end; other modes change nothing.
Text StripChar(const Text& text, char c, char mode);

// Decimal digits of an unsigned 16-bit value.
Text WordToText(std::uint16_t value);

// Decimal or $hexadecimal after leading blanks and a sign; 0 for anything
// that is not wholly a number that fits. Yields the low 16 bits, signed.
std::int16_t TextToInt(const Text& text);

// Occurrences of s in text, overlapping ones too.
std::uint16_t CountOccurrences(const Text& text, const Text& s);

// Position of occurrence n of s, 0 for none.
std::uint16_t NthOccurrence(const Text& text, const Text& s, std::uint16_t n);

// Field n (from 1) of text between one-character delimiters.
Text NthField(const Text& text, const Text& delimiter, std::uint16_t n);

// a to z become A to Z; every other byte stays.
Text UpperCaseText(const Text& text);
