// One directory's names kept for a few steps, the same for every backend:
// read once on first use and kept true to the program's own creating,
// renaming and removing there.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dos/paths.h"
#include "dos/wildcard.h"
#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

struct KeptListing {
  bool kept = false;
  bool read = false;
  std::string directory;
  std::vector<std::string> names;
};
KeptListing keptListing;

}  // namespace

const std::vector<std::string>* KeptNames(const std::string& hostDirectory) {
  if (!keptListing.kept || TrimmedDirectory(hostDirectory) != keptListing.directory) return nullptr;
  // A listing that failed is not kept: the next step reads again, and tells why.
  if (!keptListing.read) keptListing.read = TheHost().ListNames(hostDirectory, "*", keptListing.names);
  return keptListing.read ? &keptListing.names : nullptr;
}

void NoteEntry(const std::string& hostPath, bool present) {
  if (!keptListing.read) return;
  std::string directory;
  std::string name;
  SplitHostPath(hostPath, directory, name);
  if (TrimmedDirectory(directory) != keptListing.directory) return;
  std::vector<std::string>& names = keptListing.names;
  auto at = std::find_if(names.begin(), names.end(), [&](const std::string& kept) { return SameHostName(kept, name); });
  if (present && at == names.end()) names.push_back(name);
  if (!present && at != names.end()) names.erase(at);
}

void KeepDirectoryNames(std::string_view dosDirectory) {
  keptListing = KeptListing{};
  std::string directory;
  if (!TheHost().HostPath(dosDirectory, directory).ok()) return;
  keptListing.kept = true;
  keptListing.directory = TrimmedDirectory(directory);
}

void ForgetDirectoryNames() { keptListing = KeptListing{}; }

std::vector<std::string> ListNames(std::string_view pattern) {
  std::vector<std::string> names;
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (!TheHost().HostPath(parts.directory, directory).ok()) return names;
  if (const std::vector<std::string>* kept = KeptNames(directory)) {
    for (const std::string& name : *kept) {
      if (dos::MatchesWildcard(name, parts.name)) names.push_back(name);
    }
    return names;
  }
  TheHost().ListNames(directory, parts.name, names);
  return names;
}

std::vector<DirectoryEntry> SearchDirectory(std::string_view pattern, std::uint8_t mask) {
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (!TheHost().HostPath(parts.directory, directory).ok()) return {};
  std::vector<DirectoryEntry> entries = TheHost().SearchDirectory(directory, parts.name, mask);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace platform
