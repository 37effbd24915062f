// Opening, creating and closing files by DOS path: the path checked, the
// host's opening asked for, the file object it gives taken into the File;
// the host's calls themselves are the backend's (files.cpp there).
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <memory>
#include <utility>

#include "platform/common/backend.h"
#include "platform/platform.h"

namespace platform {
namespace {

bool EndsWithSeparator(std::string_view dosPath) {
  return !dosPath.empty() && (dosPath.back() == '\\' || dosPath.back() == '/');
}

// Takes the file just opened; returns the Status of the opening.
Status Opened(const Status& opening, std::string_view operation, std::string_view dosPath, const std::string& hostPath,
              std::unique_ptr<OpenedFile>& opened, File& file) {
  if (opening.ok()) file = File(std::move(opened));
  return Failed(opening, operation, dosPath, hostPath);
}

constexpr char kEndOfText = 0x1A;
constexpr std::size_t kEndMarkWindow = 128;

// The offset of the first 0x1A among the last 128 bytes of the file; -1 when none is there.
Status FindEndMark(OpenedFile& file, std::int64_t& mark) {
  mark = -1;
  std::uint64_t length = 0;
  if (Status known = file.Length(length); !known.ok()) return known;
  std::uint64_t start = length < kEndMarkWindow ? 0 : length - kEndMarkWindow;
  char tail[kEndMarkWindow];
  std::size_t got = 0;
  if (length > start) {
    if (Status read = file.ReadAt(start, tail, static_cast<std::size_t>(length - start), got); !read.ok()) {
      return read;
    }
  }
  for (std::size_t i = 0; i < got; ++i) {
    if (tail[i] != kEndOfText) continue;
    mark = static_cast<std::int64_t>(start + i);
    break;
  }
  return Status::Ok();
}

// Cuts the file at the first 0x1A among its last 128 bytes, so that appended
// text follows the old text directly. The cut holds the lock alone and looks
// at the tail again under it: a block that another run appended after its
// own cut is never cut away.
Status CutAtEndMark(OpenedFile& file) {
  std::int64_t mark = -1;
  if (Status looked = FindEndMark(file, mark); !looked.ok() || mark < 0) return looked;
  file.LockAppends(true);
  Status cut = FindEndMark(file, mark);
  if (cut.ok() && mark >= 0) cut = file.CutAt(static_cast<std::uint64_t>(mark));
  file.UnlockAppends();
  return cut;
}

// An existing file emptied, or a new one created. A few tries only matter
// when another program creates or removes the same name between the two.
// An emptying that fails has closed the file.
Status CreateOrEmpty(Host& host, std::string_view dosPath, const std::string& hostPath,
                     std::unique_ptr<OpenedFile>& file) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Status opened = host.OpenToEmpty(dosPath, hostPath, file);
    if (opened.ok()) {
      Status emptied = file->Empty();
      if (!emptied.ok()) file.reset();
      return emptied;
    }
    if (opened.error() != kFileNotFound) return opened;
    Status created = host.CreateNewFile(dosPath, hostPath, FileAccess{}, file);
    if (created.ok()) NoteEntry(hostPath, true);
    if (created.error() != kFileExists) return created;
  }
  return Status::Error(kAccessDenied);
}

// The DOS path mapped as a file's, the last name as given unless the path
// names a directory.
Status OwnHostPath(std::string_view dosPath, std::string& hostPath) {
  return EndsWithSeparator(dosPath) ? FileHostPath(dosPath, hostPath) : TheHost().HostPathAsGiven(dosPath, hostPath);
}

}  // namespace

Status FileHostPath(std::string_view dosPath, std::string& hostPath) {
  if (Status mapped = TheHost().HostPath(dosPath, hostPath); !mapped.ok()) return mapped;
  if (!EndsWithSeparator(dosPath)) return Status::Ok();
  Status missing = TheHost().MissingEntry(hostPath);
  if (missing.error() == kPathNotFound) return missing;
  return HostFailure(kAccessDenied, "a path that ends in a separator names a directory");
}

PathProbe Probe(std::string_view dosPath) {
  PathProbe probe;
  if (Status mapped = TheHost().HostPath(dosPath, probe.hostPath); !mapped.ok()) {
    probe.hostPath.clear();
    probe.reason = mapped.detail() != nullptr ? mapped.detail()->reason : std::string();
    return probe;
  }
  probe.resolved = true;
  TheHost().Probe(probe);
  // The full path, so that a relative one says where it lands.
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(probe.hostPath), error);
  if (!error) probe.hostPath = full.string();
  return probe;
}

Status OpenRecordFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = TheHost().OpenRecordFile(dosPath, hostPath, opened);
  return Opened(error, "opening", dosPath, hostPath, opened, file);
}

Status OpenReadOnly(std::string_view dosPath, File& file) {
  file = File{};
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = TheHost().OpenReadOnly(dosPath, hostPath, opened);
  return Opened(error, "opening", dosPath, hostPath, opened, file);
}

Status OpenEntryForRemoval(std::string_view dosPath, File& file) {
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  if (Status mapped = FileHostPath(dosPath, hostPath); !mapped.ok()) return Bare(mapped);
  if (Status error = TheHost().OpenEntryForRemoval(dosPath, hostPath, opened); !error.ok()) return Bare(error);
  file = File(std::move(opened));
  return Status::Ok();
}

Status CreateFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = CreateOrEmpty(TheHost(), dosPath, hostPath, opened);
  return Opened(error, "creating", dosPath, hostPath, opened, file);
}

Status CreateNewFile(std::string_view dosPath, File& file) {
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = TheHost().CreateNewFile(dosPath, hostPath, FileAccess{}, opened);
  if (error.ok()) NoteEntry(hostPath, true);
  return Opened(error, "creating", dosPath, hostPath, opened, file);
}

Status CreateTemporaryFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan) {
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  Status error = OwnHostPath(dosPath, hostPath);
  if (error.ok()) error = TheHost().CreateTemporaryFile(dosPath, hostPath, noWiderThan, opened);
  if (error.ok()) NoteEntry(hostPath, true);
  return Opened(error, "creating", dosPath, hostPath, opened, file);
}

void ReleaseTemporaryFile() { TheHost().ReleaseTemporaryFile(); }

Status EmptyTemporaryFile(std::string_view dosPath) {
  std::string hostPath;
  Status error = OwnHostPath(dosPath, hostPath);
  if (error.ok()) error = TheHost().EmptyTemporaryFile(dosPath, hostPath);
  return Failed(error, "emptying", dosPath, hostPath);
}

Status OpenAppend(std::string_view dosPath, File& file) {
  std::string hostPath;
  std::unique_ptr<OpenedFile> opened;
  Status error = FileHostPath(dosPath, hostPath);
  if (error.ok()) error = TheHost().OpenAppendUncut(dosPath, hostPath, opened);
  if (error.ok()) {
    error = CutAtEndMark(*opened);
    if (!error.ok()) (void)opened->CloseFile();
  }
  return Opened(error, "opening", dosPath, hostPath, opened, file);
}

Status HoldLockAlone(File& file) {
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "locking", "", "");
  // The lock the appends take, on a handle of its own: it goes when the handle is closed.
  file.object()->LockAppends(true);
  return Status::Ok();
}

Status AccessOf(File& file, FileAccess& access) {
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "reading", "", "");
  return FailedOn(file.object()->AccessOf(access), "reading", *file.object());
}

Status CloseFile(File& file) {
  if (!file.IsOpen()) return Failed(Status::Error(kFileNotOpen), "closing", "", "");
  Status closed = FailedOn(file.object()->CloseFile(), "closing", *file.object());
  file = File{};
  return closed;
}

File::File() = default;
File::File(std::unique_ptr<OpenedFile> object) : object_(std::move(object)) {}
File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;
File::~File() = default;

}  // namespace platform
