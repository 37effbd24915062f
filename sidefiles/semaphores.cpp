// The semaphore pass: tidy the semaphore directory once per run, and mark
// the node whose mail packet broke off.
#include "sidefiles/semaphores.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "dos/paths.h"
#include "platform/platform.h"
#include "sidefiles/log_entries.h"
#include "toolkit/strings.h"

namespace {

constexpr std::uint32_t kAgeLimit = 3600;

// A host name with a backslash would reach another directory as a DOS path;
// one with a control byte is no DOS name and would reach the log raw.
bool NameableEntry(std::string_view name) {
  for (char c : name) {
    if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// Shown as it is logged, both cut at a text's capacity.
platform::Status Announce(EntryKind kind, std::string_view path, ActivityLog& activity) {
  Text line(EntryText(kind, path));
  if (platform::Status shown = platform::ConsoleLine(line.View()); !shown.ok()) return shown;
  return activity.WriteLogEntry(FormOf(kind).prefix, line.View());
}

// Removes one entry if it can be opened for removal and is, once held, still
// the one meant (stamped below removeBelow); a link goes as itself. An entry
// that another run removed or set anew meanwhile is passed over, and so is
// one that cannot be moved or removed (another user's in a shared directory,
// a disk that fails): that one told through leftInPlace, and the run goes
// on to its verdict.
platform::Status RemoveEntry(const PathText& path, std::uint32_t removeBelow, ActivityLog& activity,
                             const LeftInPlace& leftInPlace) {
  platform::File file;
  if (!platform::OpenEntryForRemoval(path.View(), file).ok()) return platform::Status::Ok();
  platform::Status error = platform::RemoveOpenedEntry(file, path.View(), removeBelow);
  if (platform::Status closed = platform::CloseFile(file); !closed.ok()) return closed;
  if (error.error() == platform::kFileNotFound) return platform::Status::Ok();
  if (!error.ok()) {
    leftInPlace(error);
    return platform::Status::Ok();
  }
  return Announce(EntryKind::kSemaphoreRemoved, path.View(), activity);
}

// The node's semaphore, empty; created is false when it cannot be created.
// Returns the failure of the close.
platform::Status CreateSemaphore(const PathText& path, bool& created) {
  platform::File file;
  created = platform::CreateFile(path.View(), file).ok();
  if (!created) return platform::Status::Ok();
  return platform::CloseFile(file);
}

}  // namespace

std::uint32_t AgeThreshold(std::uint32_t packedNow) { return packedNow < kAgeLimit ? 0 : packedNow - kAgeLimit; }

BoundedText<12> SemaphoreName(std::uint32_t semaphoreKey) {
  BoundedText<8> name("XW");
  name += HexLong(semaphoreKey).View().substr(2, 6);
  BoundedText<12> fileName(name);
  fileName += ".NOT";
  return fileName;
}

Text SemaphoreDirectory(const PathText& semaphoreDir) {
  Text dir(semaphoreDir);
  if (dir.Empty() || dir.At(dir.length) != '\\') dir.Append('\\');
  return dir;
}

platform::Status UpdateSemaphores(std::uint32_t semaphoreKey, const PathText& semaphoreDir, bool setSemaphore,
                                  ActivityLog& activity, const LeftInPlace& leftInPlace) {
  std::uint32_t threshold = AgeThreshold(platform::PackDateTime(platform::Now()));
  Text dir = SemaphoreDirectory(semaphoreDir);
  Text fullSemaphorePath = dir + SemaphoreName(semaphoreKey);
  // A path that does not fit would be cut to the name of some other file.
  std::optional<PathText> semaphorePath = Fit<kPathRoom>(fullSemaphorePath.View());

  for (const platform::DirectoryEntry& entry : platform::SearchDirectory((dir + "*.NOT").View(), 0x3F)) {
    Text fullPath = dir + std::string_view(entry.name);
    std::optional<PathText> path = Fit<kPathRoom>(fullPath.View());
    if (!NameableEntry(entry.name) || !path) continue;
    // Compared as DOS compares names: a DOS program may have set it in small letters.
    platform::Status removed = platform::Status::Ok();
    if (semaphorePath && dos::EqualIgnoringCase(path->View(), semaphorePath->View())) {
      removed = RemoveEntry(*path, platform::kAnyStamp, activity, leftInPlace);
    } else if (entry.stamp < threshold) {
      removed = RemoveEntry(*path, threshold, activity, leftInPlace);
    }
    if (!removed.ok()) return removed;
  }

  if (!setSemaphore) return platform::Status::Ok();
  // Announced only once it exists; a path that does not fit is shown whole.
  bool created = false;
  if (semaphorePath) {
    if (platform::Status closed = CreateSemaphore(*semaphorePath, created); !closed.ok()) return closed;
  }
  if (created) return Announce(EntryKind::kSemaphoreSet, semaphorePath->View(), activity);
  return Announce(EntryKind::kSemaphoreNotSet, fullSemaphorePath.View(), activity);
}
