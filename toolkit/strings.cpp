// STUB: to be replaced by the toolkit's implementation.
#include "toolkit/strings.h"
Text StripChar(const Text& text, char, char) { return text; }
Text WordToText(std::uint16_t) { return Text(); }
std::int16_t TextToInt(const Text&) { return 0; }
std::uint16_t CountOccurrences(const Text&, const Text&) { return 0; }
std::uint16_t NthOccurrence(const Text&, const Text&, std::uint16_t) { return 0; }
Text NthField(const Text& text, const Text&, std::uint16_t) { return text; }
Text UpperCaseText(const Text& text) { return text; }
