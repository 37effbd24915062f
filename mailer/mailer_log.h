// The mailer's log: which of its lines count, and how the newest transfer
// ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/bounded_text.h"
#include "mailer/text_tail.h"

// How many of the newest lines of the mailer's log are held, and the line
// that ends a call's transfers.
inline constexpr std::size_t kLogRingLines = 100;
inline constexpr std::string_view kTransferEndLine = "Mail transfer completed";

// The newest lines of the mailer's log, each cut to 78 characters.
struct LogRing {
  BoundedText<78> slots[kLogRingLines];
  std::uint16_t heldLines = 0;
  std::uint16_t newestSlot = 0;
};

// Adds a line as the newest, replacing the oldest when all slots are held.
void PushLogLine(LogRing& ring, std::string_view line);

// The held line of the given age: 0 is the newest, heldLines - 1 the oldest.
// Requires age < ring.heldLines.
std::string_view HeldLine(const LogRing& ring, std::uint16_t age);

// Adds to ring the last 100 lines of the log read from its start as a DOS
// text file, 78 characters of each (ReadTextTail): a CR ends a line, an LF
// right after it is skipped, an LF after anything else ends a line too (a
// log passed through a Unix tool; the mailer never writes an LF inside a
// line), a 0x1A ends the text. buffer is the working space. Returns 0 or
// the first read error; 100 when the source is shorter on the second look
// than on the first.
int ReadLogTail(const TailSource& source, char* buffer, std::size_t bufferSize, LogRing& ring,
                std::uint64_t sharedFrom = kSharedSearchFrom);

// Fills the ring with the last 100 lines of the open log file and closes
// it. Returns the failure of a read, which leaves the file open, or of the
// close. A data region of sharedFrom bytes or more is searched by several
// threads.
platform::Status FillLogRing(platform::File& file, LogRing& ring, std::uint64_t sharedFrom = kSharedSearchFrom);

// How the newest transfer of the log ended.
enum class TransferState { kNoEndLine, kComplete, kIncomplete };

// What the scan found about the newest transfer.
struct TransferFinding {
  TransferState state = TransferState::kNoEndLine;
  // The line just older than the end line; empty when there is none.
  BoundedText<78> line;
  // For an incomplete transfer: the line's words, which may both stand in
  // it, whether its name carries a day code, which makes it a mail packet
  // rather than a file, and the file's name (TransferFileName).
  bool received = false;
  bool sent = false;
  bool mailPacket = false;
  Text fileName;

  bool Incomplete() const { return state == TransferState::kIncomplete; }
};

// Searches the held lines from the newest for "Mail transfer completed" and
// judges the line just older than it (the finding's line, empty when the end
// line is the oldest held). Finding no end line gives kNoEndLine.
TransferFinding FindLastTransfer(const LogRing& ring);

// Reads the log, shows its progress and puts into finding what the newest
// "Mail transfer completed" line tells. When the log cannot be opened,
// leaves finding empty and puts the open's failure into notOpened, for the
// run to tell. Returns the failure of a read, of the close or of the
// console, for the run to end with as a run-time error.
platform::Status ScanMailerLog(const PathText& mailerLogPath, std::optional<TransferFinding>& finding,
                               platform::Status& notOpened);

// The file name after "Rcvd" or "Sent" and their separator, up to a blank.
Text TransferFileName(std::string_view line);
