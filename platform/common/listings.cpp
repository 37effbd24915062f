// Directories' names kept for a few steps, the same for every backend: each
// read once on first use and kept true to the program's own creating,
// renaming and removing there.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/paths.h"
#include "dos/wildcard.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

struct KeptListing {
  bool read = false;
  std::string directory;
  std::vector<std::string> names;
  std::string dosDirectory;  // as the keeper named it, to let go of it without a lookup
};
// A run keeps two at most: the mailer's directory and the netmail directory.
std::vector<KeptListing> keptListings;

KeptListing* KeptListingOf(const std::string& hostDirectory) {
  std::string directory = TrimmedDirectory(hostDirectory);
  for (KeptListing& kept : keptListings) {
    if (kept.directory == directory) return &kept;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>* KeptNames(const std::string& hostDirectory) {
  KeptListing* kept = KeptListingOf(hostDirectory);
  if (kept == nullptr) return nullptr;
  // A listing that failed is not kept: the next step reads again, and tells why.
  if (!kept->read) kept->read = TheHost().ListNames(hostDirectory, "*", kept->names);
  return kept->read ? &kept->names : nullptr;
}

bool NamesKept(const std::string& hostDirectory) { return KeptListingOf(hostDirectory) != nullptr; }

void NoteEntry(const std::string& hostPath, bool present) {
  std::string directory;
  std::string name;
  SplitHostPath(hostPath, directory, name);
  KeptListing* kept = KeptListingOf(directory);
  if (kept == nullptr || !kept->read) return;
  std::vector<std::string>& names = kept->names;
  auto at =
      std::find_if(names.begin(), names.end(), [&](const std::string& known) { return SameHostName(known, name); });
  if (present && at == names.end()) names.push_back(name);
  // The last takes its place: no order is kept, and a crowded directory's
  // names are not moved along.
  if (!present && at != names.end()) {
    *at = std::move(names.back());
    names.pop_back();
  }
}

void KeepDirectoryNames(std::string_view dosDirectory) {
  std::string directory;
  if (!TheHost().HostPath(dosDirectory, directory).ok()) return;
  if (KeptListing* kept = KeptListingOf(directory)) {
    *kept = KeptListing{false, kept->directory, {}, std::string(dosDirectory)};
    return;
  }
  keptListings.push_back(KeptListing{false, TrimmedDirectory(directory), {}, std::string(dosDirectory)});
}

void ForgetDirectoryNames(std::string_view dosDirectory) {
  if (std::erase_if(keptListings, [&](const KeptListing& kept) { return kept.dosDirectory == dosDirectory; }) != 0) {
    return;
  }
  std::string directory;
  if (!TheHost().HostPath(dosDirectory, directory).ok()) return;
  std::string trimmed = TrimmedDirectory(directory);
  std::erase_if(keptListings, [&](const KeptListing& kept) { return kept.directory == trimmed; });
}

void ForgetDirectoryNames() { keptListings.clear(); }

void VisitNames(std::string_view pattern, const std::function<void(const std::string&)>& visit) {
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (!TheHost().HostPath(parts.directory, directory).ok()) return;
  if (const std::vector<std::string>* kept = KeptNames(directory)) {
    for (const std::string& name : *kept) {
      if (dos::MatchesWildcard(name, parts.name)) visit(name);
    }
    return;
  }
  std::vector<std::string> names;
  TheHost().ListNames(directory, parts.name, names);
  for (const std::string& name : names) visit(name);
}

std::vector<std::string> ListNames(std::string_view pattern) {
  std::vector<std::string> names;
  VisitNames(pattern, [&](const std::string& name) { names.push_back(name); });
  return names;
}

std::vector<DirectoryEntry> SearchDirectory(std::string_view pattern, std::uint8_t mask) {
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (!TheHost().HostPath(parts.directory, directory).ok()) return {};
  // A kept directory is not read again: each entry of its names is looked at now.
  const std::vector<std::string>* kept = KeptNames(directory);
  std::vector<DirectoryEntry> entries = kept != nullptr ? TheHost().SearchNames(directory, *kept, parts.name, mask)
                                                        : TheHost().SearchDirectory(directory, parts.name, mask);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
