// The mailer's configuration file SETUP.FD, found through the variable FD.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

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
// sysop's name as stored, and the own address. Tests nothing.
MailerSetup SetupFromRecord(const SetupRecord& record);

// Why a record is not the mailer's SETUP.FD ("no SETUP.FD signature", ...);
// nullptr for a valid one.
const char* SetupRecordFault(const SetupRecord& record);

// Locates, reads and checks SETUP.FD at start-up. On failure writes its
// line and ends the run with 25 (no FD), 24 (cannot be opened for reading
// and writing) or 23 (wrong signature or version); a file shorter than one
// record ends it through the automatic I/O check (100).
MailerSetup LoadMailerSetup();

// The netmail writer's own reader: the same steps and exit codes, with
// messages that name the value of FD. Fills record when it returns.
void ReadSetupRecord(SetupRecord& record);
