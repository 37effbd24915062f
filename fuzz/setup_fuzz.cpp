// SETUP.FD records of arbitrary bytes: the values taken from a record, and the
// reader on a real file. A record with the wrong signature or version, or
// shorter than a record, ends the run on purpose, so the reader gets the
// input with a valid head, padded to a record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mailer/setup.h"

namespace {

constexpr std::size_t kMailerLogOffset = 11;
constexpr std::size_t kSystemDirOffset = 9406;
constexpr std::size_t kNetmailDirOffset = 9477;
constexpr std::size_t kSysopNameOffset = 10069;
constexpr std::size_t kFieldWidth = 71;

std::string_view Field(const SetupRecord& record, std::size_t offset, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(record.bytes.data()) + offset, width);
}

bool SameSetup(const MailerSetup& a, const MailerSetup& b) {
  return a.mailerLogPath == b.mailerLogPath && a.systemDir == b.systemDir && a.netmailDir == b.netmailDir &&
         a.sysopName == b.sysopName && a.ownAddress.zone == b.ownAddress.zone &&
         a.ownAddress.net == b.ownAddress.net && a.ownAddress.node == b.ownAddress.node &&
         a.ownAddress.point == b.ownAddress.point;
}

// A directory keeps what stands between its first and last byte that is not NUL.
void CheckDirectory(std::string_view field, const PathText& value, const char* what) {
  std::size_t first = field.find_first_not_of('\0');
  std::string_view expected = first == std::string_view::npos
                                  ? std::string_view()
                                  : field.substr(first, field.find_last_not_of('\0') - first + 1);
  if (value.View() != expected) fuzz::Fail(std::string(what) + " is not its field without the outer NULs");
}

MailerSetup CheckedValues(const SetupRecord& record) {
  MailerSetup setup = SetupFromRecord(record);
  std::string_view logField = Field(record, kMailerLogOffset, kFieldWidth);
  if (setup.mailerLogPath.View() != logField.substr(0, logField.find('\0'))) {
    fuzz::Fail("the log path is not its field up to the first NUL");
  }
  CheckDirectory(Field(record, kSystemDirOffset, kFieldWidth), setup.systemDir, "the system directory");
  CheckDirectory(Field(record, kNetmailDirOffset, kFieldWidth), setup.netmailDir, "the netmail directory");
  if (setup.sysopName.View() != Field(record, kSysopNameOffset, 35)) fuzz::Fail("the sysop's name");
  return setup;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  setenv("FD", fuzz::ScratchDir().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SetupRecord record;
  std::memcpy(record.bytes.data(), data, std::min(size, kSetupRecordSize));
  CheckedValues(record);

  // The reader: a valid head, the rest as given, at least one record long.
  std::string file(fuzz::Bytes(data, size));
  if (file.size() < kSetupRecordSize) file.resize(kSetupRecordSize, '\0');
  file.replace(0, 7, std::string("Zefa\0\0\x01", 7));
  fuzz::WriteScratchFile("SETUP.FD", file);
  std::memcpy(record.bytes.data(), file.data(), kSetupRecordSize);
  MailerSetup expected = CheckedValues(record);
  SetupLoad load;
  if (!LoadMailerSetup(load).ok() || !load.ok() || !SameSetup(load.setup, expected))
    fuzz::Fail("LoadMailerSetup differs from the record's values");
  return 0;
}
