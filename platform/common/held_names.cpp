// One directory's names held for a few steps, the same for every backend:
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

// A directory can be held without having been read: held is set by HoldDirectoryNames, read only
// once HeldNames has filled the names.
struct HeldListing {
  bool held = false;
  bool read = false;
  std::string directory;
  std::vector<std::string> names;
};
HeldListing heldListing;

}  // namespace

// Null means that this directory is not the held one. Otherwise the pointer leads into the shared
// listing, which NoteEntry changes and a new hold or a release empties, so it must not be kept
// across those calls.
const std::vector<std::string>* HeldNames(const std::string& hostDirectory) {
  if (!heldListing.held || TrimmedDirectory(hostDirectory) != heldListing.directory) return nullptr;
  // A listing that failed is not held: the next step reads again.
  if (!heldListing.read) heldListing.read = TheHost().ReadNames(hostDirectory, "*", heldListing.names);
  return &heldListing.names;
}

void NoteEntry(const std::string& hostPath, bool present) {
  // Before the first read there is no list to correct.
  if (!heldListing.read) return;
  std::string directory;
  std::string name;
  SplitHostPath(hostPath, directory, name);
  if (TrimmedDirectory(directory) != heldListing.directory) return;
  std::vector<std::string>& names = heldListing.names;
  // Names are matched by the host's own rule, so noting an entry that is already listed adds no
  // second one.
  auto at = std::find_if(names.begin(), names.end(), [&](const std::string& held) { return SameHostName(held, name); });
  if (present && at == names.end()) names.push_back(name);
  if (!present && at != names.end()) names.erase(at);
}

// Only one directory is held at a time: a new hold drops the former one, even when the new path
// cannot be mapped and nothing is held afterwards.
void HoldDirectoryNames(std::string_view dosDirectory) {
  heldListing = HeldListing{};
  std::string directory;
  if (!TheHost().HostPath(dosDirectory, directory).ok()) return;
  heldListing.held = true;
  heldListing.directory = TrimmedDirectory(directory);
}

void ReleaseDirectoryNames() { heldListing = HeldListing{}; }

std::vector<std::string> ListNames(std::string_view pattern) {
  std::vector<std::string> names;
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (!TheHost().HostPath(parts.directory, directory).ok()) return names;
  // The held list has every name of the directory, so the pattern is applied here; without a hold
  // the host gets the pattern and does the matching.
  if (const std::vector<std::string>* held = HeldNames(directory)) {
    for (const std::string& name : *held) {
      if (dos::MatchesWildcard(name, parts.name)) names.push_back(name);
    }
    return names;
  }
  TheHost().ReadNames(directory, parts.name, names);
  return names;
}

std::vector<DirectoryEntry> SearchDirectory(std::string_view pattern, std::uint8_t mask) {
  dos::DosPathParts parts = dos::SplitDosPath(pattern);
  std::string directory;
  if (!TheHost().HostPath(parts.directory, directory).ok()) return {};
  // The host is asked even for a held directory, because the listing keeps names alone and cannot
  // answer for the mask or fill a DirectoryEntry.
  return TheHost().ListEntries(directory, parts.name, mask);
}

}  // namespace platform
