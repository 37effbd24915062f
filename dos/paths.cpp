// DOS path texts, without any file system.
#include "dos/paths.h"

namespace dos {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperCase(a[i]) != UpperCase(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDrive(std::string_view dosPath) {
  // The size test comes first, so an empty or one-character text is never indexed past its end.
  if (dosPath.size() < 2 || dosPath[1] != ':') return false;
  char c = dosPath[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

DosPathParts SplitDosPath(std::string_view dosPath) {
  std::size_t start = HasDrive(dosPath) ? 2 : 0;
  // Starting behind the drive keeps it in the directory part when no separator follows: "C:A.TXT"
  // splits into "C:" and "A.TXT", and "C:\FD\" leaves the name empty.
  std::size_t cut = start;
  for (std::size_t i = start; i < dosPath.size(); ++i) {
    if (IsSeparator(dosPath[i])) cut = i + 1;
  }
  return DosPathParts{dosPath.substr(0, cut), dosPath.substr(cut)};
}

// The components are views into dosPath, so its text must outlive the result.
DosPath ParseDosPath(std::string_view dosPath) {
  DosPath path;
  std::size_t position = 0;
  path.onDrive = HasDrive(dosPath);
  if (path.onDrive) {
    path.drive = dosPath[0];
    position = 2;
  } else {
    // Set only without a drive: "C:\A" and "C:A" parse alike.
    path.fromRoot = !dosPath.empty() && IsSeparator(dosPath[0]);
  }
  while (position < dosPath.size()) {
    if (IsSeparator(dosPath[position])) {
      ++position;
      continue;
    }
    std::size_t end = position;
    while (end < dosPath.size() && !IsSeparator(dosPath[end])) ++end;
    std::string_view component = dosPath.substr(position, end - position);
    position = end;
    // On a drive no path leaves the directory that the drive stands for.
    if (path.onDrive && component == ".") continue;
    if (path.onDrive && component == "..") {
      // At the root there is nothing to take back, so "C:\A\..\..\B" leaves just B.
      if (!path.components.empty()) path.components.pop_back();
      continue;
    }
    path.components.push_back(component);
  }
  return path;
}

}  // namespace dos
