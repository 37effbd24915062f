// The mailer's configuration file SETUP.FD, found through the variable FD.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <string>

#include "platform/platform.h"
#include "toolkit/bounded_text.h"
#include "mailer/node_address.h"

inline constexpr std::size_t kSetupRecordSize = 14699;

// The first record of SETUP.FD, byte for byte.
struct SetupRecord {
  std::array<std::uint8_t, kSetupRecordSize> bytes{};
};

struct MailerSetup {
  PathText mailerLogPath;
  PathText systemDir;
  PathText netmailDir;
  BoundedText<35> sysopName;
  NodeAddress ownAddress;
};

// Takes the values of a record: the log path up to its first NUL, the two
// directories with the NULs at both ends removed, the first 35 bytes of the
// sysop's name as stored, and the own address. Tests nothing. When fdValue
// (FD as kept) starts with a drive, each of the three paths that has none is
// put on that drive, since the mailer runs with it current: "\FD\FD.LOG"
// becomes "C:\FD\FD.LOG", "FD\FD.LOG" is taken from the root as
// "C:\FD\FD.LOG", an empty directory is the root "C:\"; an empty log path
// stays empty. The result is cut to 71 characters, as every derived path.
MailerSetup SetupFromRecord(const SetupRecord& record, std::string_view fdValue = {});

// Why a record is not the mailer's SETUP.FD ("no SETUP.FD signature", ...);
// empty for a valid one. Another version is named as found.
std::string SetupRecordFault(const SetupRecord& record);

// Where SETUP.FD is: the value of FD as it stands and "\setup.fd".
Text SetupFilePath(const PathText& fdValue);

// Keeps the names of the directory that holds SETUP.FD for the rest of the
// process (platform::KeepDirectoryNames): most of what a run looks up by name
// stands there, so one listing serves every lookup of a name in another case.
void KeepMailerDirectoryNames();

// Why SETUP.FD gives no setup: FD is not set or empty, the file cannot be
// opened for reading and writing, or its signature or version is wrong.
enum class SetupFailure { kNone, kNoVariable, kNotFound, kCorrupted };

// What LoadMailerSetup found: the setup when failure is kNone, else what
// failed, for the run to tell.
struct SetupLoad {
  SetupFailure failure = SetupFailure::kNone;
  MailerSetup setup;
  PathText fdValue;         // FD as kept (71 characters)
  Text path;                // FD + "\setup.fd"
  std::string detail;       // why the record is corrupted, or the variable is missing
  platform::Status opened;  // the failed open of kNotFound
  bool ok() const { return failure == SetupFailure::kNone; }
};

// Locates, reads and checks SETUP.FD into load; when it gives no setup,
// load says why. Writes nothing. Returns the failure of a read (100 for a
// file shorter than one record) or of the close, for the run to end with
// as a run-time error.
platform::Status LoadMailerSetup(SetupLoad& load);
