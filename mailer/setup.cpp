// The two readers of SETUP.FD: the start-up's and the netmail writer's.
// They share every step and every exit code; only their wording differs.
#include "mailer/setup.h"

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "toolkit/little_endian.h"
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

enum class SetupFailure { kNone, kNoVariable, kNotFound, kCorrupted };

constexpr int kExitNoVariable = 25;
constexpr int kExitNotFound = 24;
constexpr int kExitCorrupted = 23;

std::string_view Field(const SetupRecord& record, std::size_t offset, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(record.bytes.data()) + offset, width);
}

std::uint16_t Word(const SetupRecord& record, std::size_t offset) {
  return LittleEndianWord(record.bytes.data() + offset);
}

// A NUL-filled directory field without the NULs at either end; one inside stays.
PathText DirectoryField(const SetupRecord& record, std::size_t offset) {
  return StripChar(Text(Field(record, offset, kPathFieldWidth)), '\0', 'B');
}

bool RecordIsValid(const SetupRecord& record) {
  return Field(record, kSignatureOffset, kSignature.size()) == kSignature &&
         Word(record, kVersionOffset) == kVersion;
}

// Steps shared by both readers. fdValue receives FD as kept (71 characters)
// for the messages; a read that finds less than a record ends the run.
SetupFailure ReadCheckedRecord(SetupRecord& record, PathText& fdValue) {
  std::string value;
  if (!platform::GetEnvironment("FD", value) || value.empty()) return SetupFailure::kNoVariable;
  fdValue.Assign(value);
  // Used as it stands: a trailing backslash gives a doubled one.
  Text path = fdValue + "\\setup.fd";

  platform::File file;
  if (platform::OpenRecordFile(path.View(), file) != platform::kOk) return SetupFailure::kNotFound;
  int readError = platform::ReadRecord(file, record.bytes.data(), kSetupRecordSize);
  int closeError = platform::CloseFile(file);
  platform::IoCheck(readError);
  platform::IoCheck(closeError);
  return RecordIsValid(record) ? SetupFailure::kNone : SetupFailure::kCorrupted;
}

}  // namespace

MailerSetup SetupFromRecord(const SetupRecord& record) {
  MailerSetup setup;
  std::string_view logField = Field(record, kMailerLogOffset, kPathFieldWidth);
  setup.mailerLogPath = logField.substr(0, logField.find('\0'));
  setup.systemDir = DirectoryField(record, kSystemDirOffset);
  setup.netmailDir = DirectoryField(record, kNetmailDirOffset);
  setup.sysopName = Field(record, kSysopNameOffset, kSysopNameUsed);
  setup.ownAddress.zone = Word(record, kOwnAddressOffset);
  setup.ownAddress.net = Word(record, kOwnAddressOffset + 2);
  setup.ownAddress.node = Word(record, kOwnAddressOffset + 4);
  setup.ownAddress.point = Word(record, kOwnAddressOffset + 6);
  return setup;
}

MailerSetup LoadMailerSetup() {
  SetupRecord record;
  PathText fdValue;
  switch (ReadCheckedRecord(record, fdValue)) {
    case SetupFailure::kNone:
      break;
    case SetupFailure::kNoVariable:
      platform::ConsoleLine("Environment-variable FD not found - aborting!");
      platform::Terminate(kExitNoVariable);
    case SetupFailure::kNotFound:
      platform::ConsoleLine("Configuration-file SETUP.FD not found - aborting!");
      platform::Terminate(kExitNotFound);
    case SetupFailure::kCorrupted:
      platform::ConsoleLine("Configuration-file SETUP.FD corrupted, aborting!");
      platform::Terminate(kExitCorrupted);
  }
  return SetupFromRecord(record);
}

void ReadSetupRecord(SetupRecord& record) {
  PathText fdValue;
  switch (ReadCheckedRecord(record, fdValue)) {
    case SetupFailure::kNone:
      break;
    case SetupFailure::kNoVariable:
      platform::ConsoleLine("Environment variable FD not found, aborting!");
      platform::Terminate(kExitNoVariable);
    case SetupFailure::kNotFound:
      platform::ConsoleLine(("File " + fdValue + " SETUP.FD not found, aborting!").View());
      platform::Terminate(kExitNotFound);
    case SetupFailure::kCorrupted:
      platform::ConsoleLine(("File " + fdValue + " SETUP.FD corrupted, aborting!").View());
      platform::Terminate(kExitCorrupted);
  }
}
