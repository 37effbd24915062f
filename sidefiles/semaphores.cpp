// The semaphore pass: tidy the semaphore directory once per run, and mark
// the node whose mail packet broke off.
#include "sidefiles/semaphores.h"

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr std::uint32_t kAgeLimit = 3600;
constexpr std::size_t kPathCapacity = 71;

// A path that does not fit would be cut to the name of some other file.
bool FitsInPath(std::string_view path) { return path.size() <= kPathCapacity; }

// A host name with a backslash would reach another directory as a DOS path.
bool NameableEntry(std::string_view name) {
  return name.find('\\') == std::string_view::npos && name.find('/') == std::string_view::npos;
}

void Announce(const PathText& path, std::string_view what, LogEntryWriter writeLogEntry) {
  Text line("Semaphore-file ");
  line += path;
  line += what;
  platform::ConsoleLine(line.View());
  writeLogEntry('!', line.View());
}

// Removes one entry if it can be opened for removal; a link goes as itself.
void RemoveEntry(const PathText& path, LogEntryWriter writeLogEntry) {
  platform::File file;
  if (platform::OpenEntryForRemoval(path.View(), file) != platform::kOk) return;
  platform::IoCheck(platform::CloseFile(file));
  platform::IoCheck(platform::DeleteFile(path.View()));
  Announce(path, " removed!", writeLogEntry);
}

// The node's semaphore, empty; a file that cannot be created is let be.
void CreateSemaphore(const PathText& path) {
  platform::File file;
  if (platform::CreateFile(path.View(), file) != platform::kOk) return;
  platform::IoCheck(platform::CloseFile(file));
}

}  // namespace

Text HexByte(std::uint8_t value) {
  Text digits;
  digits.Append(kHexDigits[value >> 4]);
  digits.Append(kHexDigits[value & 0x0F]);
  return digits;
}

Text HexWord(std::uint16_t value) {
  return HexByte(static_cast<std::uint8_t>(value >> 8)) + HexByte(static_cast<std::uint8_t>(value & 0xFF));
}

Text HexLong(std::uint32_t value) {
  return HexWord(static_cast<std::uint16_t>(value >> 16)) + HexWord(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::int32_t AgeThreshold(std::uint32_t packedNow) {
  return static_cast<std::int32_t>(packedNow - kAgeLimit);
}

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

void UpdateSemaphores(std::uint32_t semaphoreKey, const PathText& semaphoreDir,
                      const RunFlags& flags, LogEntryWriter writeLogEntry) {
  std::int32_t threshold = AgeThreshold(platform::PackDateTime(platform::Now()));
  Text dir = SemaphoreDirectory(semaphoreDir);
  Text fullSemaphorePath = dir + SemaphoreName(semaphoreKey);
  PathText semaphorePath(fullSemaphorePath);

  for (const platform::DirectoryEntry& entry : platform::SearchDirectory((dir + "*.NOT").View(), 0x3F)) {
    Text fullPath = dir + std::string_view(entry.name);
    if (!NameableEntry(entry.name) || !FitsInPath(fullPath.View())) continue;
    PathText path(fullPath);
    bool stale = threshold > static_cast<std::int32_t>(entry.stamp);
    if (path == semaphorePath || stale) RemoveEntry(path, writeLogEntry);
  }

  if (flags.transferIncomplete && flags.isMailPacket) {
    Announce(semaphorePath, " set!", writeLogEntry);
    if (FitsInPath(fullSemaphorePath.View())) CreateSemaphore(semaphorePath);
  }
}
