// DOS path texts as DOS reads them: a drive letter and colon, both
// separators, runs of separators as one, and the letters A to Z alike in
// either case.
#pragma once

#include <string_view>
#include <vector>

namespace dos {

// The capital of a small letter a to z; every other byte as it is. Inline:
// a crowded directory's names are folded byte by byte.
inline char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal when folded by UpperCase.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

bool IsSeparator(char c);

// True when the text starts with a letter and a colon.
bool HasDrive(std::string_view dosPath);

// A DOS path text split at its last separator: the directory part (with its
// drive and separator, empty for none) and the final name.
struct DosPathParts {
  std::string_view directory;
  std::string_view name;
};
DosPathParts SplitDosPath(std::string_view dosPath);

// A DOS path text in its parts. On a drive "." is passed over and ".." takes
// back the component before it, never above the drive's root; without a
// drive both stay components as given.
struct DosPath {
  bool onDrive = false;
  char drive = 0;         // as given; UpperCase it for the letter
  bool fromRoot = false;  // no drive, and the text starts with a separator
  std::vector<std::string_view> components;
};
DosPath ParseDosPath(std::string_view dosPath);

}  // namespace dos
