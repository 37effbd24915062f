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

// Takes the values of a record.
MailerSetup SetupFromRecord(const SetupRecord& record);

// Locates, reads and checks SETUP.FD at start-up. On failure writes its
// line and ends the run with 25, 24 or 23.
MailerSetup LoadMailerSetup();

// The netmail writer's own reader: the same checks with its own wording.
void ReadSetupRecord(SetupRecord& record);
