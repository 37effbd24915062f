// The scan of the mailer's log for the end of the last transfer.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/bounded_text.h"
#include "toolkit/common.h"

// The newest lines of the mailer's log, each cut to 78 characters.
struct LogRing {
  BoundedText<78> slots[100];
  std::uint16_t heldLines = 0;
  std::uint16_t newestSlot = 0;
};

extern LogRing logRing;

void EmptyLogRing(LogRing& ring);

// Adds a line as the newest, replacing the oldest when all slots are held.
void PushLogLine(LogRing& ring, std::string_view line);

// Fills the ring with the last 100 lines of the log as a DOS text file.
// Returns 0, or the error of the open; read errors end the run.
int FillLogRing(std::string_view dosPath, LogRing& ring);

// Reads the log, finds the newest "Mail transfer completed" line and sets the
// transfer members of flags and transferLine. Ends the run with 2 when the log
// cannot be opened.
void ScanMailerLog(const PathText& mailerLogPath, RunFlags& flags, BoundedText<78>& transferLine);

// The file name after "Rcvd" or "Sent" and their separator, up to a blank.
Text TransferFileName(std::string_view line);
