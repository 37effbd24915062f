// The reader of SETUP.FD, for the start-up and for the netmail writer: they
// share every step and every exit code; the run tells a failure in the
// words of the one that read.
#include "mailer/setup.h"

#include <string>
#include <string_view>

#include "dos/paths.h"
#include "platform/platform.h"
#include "dos/little_endian.h"
#include "toolkit/strings.h"

namespace {

constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kVersionOffset = 5;
constexpr std::size_t kMailerLogOffset = 11;
constexpr std::size_t kSystemDirOffset = 9406;
constexpr std::size_t kNetmailDirOffset = 9477;
constexpr std::size_t kOwnAddressOffset = 9976;
constexpr std::size_t kSysopNameOffset = 10069;
constexpr std::size_t kPathFieldWidth = 71;
constexpr std::size_t kSysopNameUsed = 35;

constexpr std::string_view kSignature{"Zefa\0", 5};
constexpr std::uint16_t kVersion = 0x0100;

std::string_view Field(const SetupRecord& record, std::size_t offset, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(record.bytes.data()) + offset, width);
}

std::uint16_t Word(const SetupRecord& record, std::size_t offset) {
  return dos::LittleEndianWord(record.bytes.data() + offset);
}

// A NUL-filled directory field without the NULs at either end; one inside stays.
PathText DirectoryField(const SetupRecord& record, std::size_t offset) {
  return TrimChar(Text(Field(record, offset, kPathFieldWidth)), '\0');
}

// The mailer runs with the drive of FD current, so a path of its own without
// a drive is on that drive. Which directory is current there this program
// cannot know, so a relative path starts at the drive's root as a rooted one
// does. An empty directory is that root; an empty file path names no file and
// stays empty. A value of FD without a drive has none to give.
PathText OnDriveOfFd(const PathText& path, std::string_view fdValue, bool directory) {
  if (!dos::HasDrive(fdValue) || dos::HasDrive(path.View())) return path;
  if (path.Empty() && !directory) return path;
  Text onDrive(fdValue.substr(0, 2));
  if (path.Empty() || !dos::IsSeparator(path.At(1))) onDrive.Append('\\');
  onDrive += path;
  return onDrive;
}

// Reads the record of FD + \setup.fd into record and checks it. A read
// that finds less than a record fails with 100.
platform::Status ReadCheckedRecord(SetupRecord& record, SetupLoad& load) {
  std::string value;
  if (!platform::GetEnvironment("FD", value)) {
    load.failure = SetupFailure::kNoVariable;
    load.detail = "is not set";
    return platform::Status::Ok();
  }
  if (value.empty()) {
    load.failure = SetupFailure::kNoVariable;
    load.detail = "is empty";
    return platform::Status::Ok();
  }
  load.fdValue.Assign(value);
  load.path = SetupFilePath(load.fdValue);

  platform::File file;
  load.opened = platform::OpenRecordFile(load.path.View(), file);
  if (!load.opened.ok()) {
    load.failure = SetupFailure::kNotFound;
    return platform::Status::Ok();
  }
  platform::Status readError = platform::ReadRecord(file, record.bytes.data(), kSetupRecordSize);
  platform::Status closeError = platform::CloseFile(file);
  if (!readError.ok()) return readError;
  if (!closeError.ok()) return closeError;
  load.detail = SetupRecordFault(record);
  if (!load.detail.empty()) load.failure = SetupFailure::kCorrupted;
  return platform::Status::Ok();
}

}  // namespace

// Used as it stands: a trailing backslash gives a doubled one.
Text SetupFilePath(const PathText& fdValue) { return fdValue + "\\setup.fd"; }

void KeepMailerDirectoryNames() {
  std::string value;
  if (!platform::GetEnvironment("FD", value) || value.empty()) return;
  PathText fdValue;
  fdValue.Assign(value);
  Text path = SetupFilePath(fdValue);
  platform::KeepDirectoryNames(dos::SplitDosPath(path.View()).directory);
}

std::string SetupRecordFault(const SetupRecord& record) {
  if (Field(record, kSignatureOffset, kSignature.size()) != kSignature) return "no SETUP.FD signature";
  std::uint16_t version = Word(record, kVersionOffset);
  if (version == kVersion) return {};
  // The word holds the version as the mailer shows it: 0x0100 is 1.00.
  return "SETUP.FD version " + std::to_string(version >> 8) + "." +
         HexByte(static_cast<std::uint8_t>(version & 0xFF)).String() + " (word " + HexWord(version).String() +
         "h), but only 1.00 is read";
}

MailerSetup SetupFromRecord(const SetupRecord& record, std::string_view fdValue) {
  MailerSetup setup;
  std::string_view logField = Field(record, kMailerLogOffset, kPathFieldWidth);
  setup.mailerLogPath = OnDriveOfFd(PathText(logField.substr(0, logField.find('\0'))), fdValue, false);
  setup.systemDir = OnDriveOfFd(DirectoryField(record, kSystemDirOffset), fdValue, true);
  setup.netmailDir = OnDriveOfFd(DirectoryField(record, kNetmailDirOffset), fdValue, true);
  setup.sysopName = Field(record, kSysopNameOffset, kSysopNameUsed);
  setup.ownAddress.zone = Word(record, kOwnAddressOffset);
  setup.ownAddress.net = Word(record, kOwnAddressOffset + 2);
  setup.ownAddress.node = Word(record, kOwnAddressOffset + 4);
  setup.ownAddress.point = Word(record, kOwnAddressOffset + 6);
  return setup;
}

platform::Status LoadMailerSetup(SetupLoad& load) {
  load = {};
  SetupRecord record;
  if (platform::Status read = ReadCheckedRecord(record, load); !read.ok()) return read;
  if (load.ok()) load.setup = SetupFromRecord(record, load.fdValue.View());
  return platform::Status::Ok();
}
