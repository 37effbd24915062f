// The scan of the mailer's log for the end of the last transfer.
#pragma once

#include <cstddef>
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

void EmptyLogRing(LogRing& ring);

// Adds a line as the newest, replacing the oldest when all slots are held.
void PushLogLine(LogRing& ring, std::string_view line);

// The held line of the given age: 0 is the newest, heldLines - 1 the oldest.
// Requires age < ring.heldLines.
std::string_view HeldLine(const LogRing& ring, std::uint16_t age);

// Where the log's bytes come from. readAt puts up to size bytes from offset
// into buffer and sets got, 0 at the end; it returns a DOS error number. It
// may be called from several threads at once when nextData tells of a long
// data region. nextData, when given, tells where the data lie at or after
// offset as platform::NextDataRegion does; without it every byte is data.
struct LogSource {
  void* context = nullptr;
  int (*readAt)(void* context, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got) = nullptr;
  int (*nextData)(void* context, std::uint64_t offset, std::uint64_t& dataStart,
                  std::uint64_t& dataEnd) = nullptr;
};

// Adds to ring the lines that reading the source from its start as a DOS
// text file would add, of which only the last 100 can stay held: a CR ends a
// line, an LF right after it is skipped, an LF after anything else ends a
// line too (a log passed through a Unix tool), a 0x1A ends the text, a last
// line without an end counts, and a final CR, CR LF or LF is followed by no
// line.
// One forward pass over the bytes finds the end of the text; only the tail
// is then read again, backwards; neither reads the holes that nextData
// tells of, which are zero bytes. buffer (bufferSize >= 1 bytes) is the
// working space, shared among the readers of a long log; nothing else grows
// with the log. Returns 0 or the first
// read error; 100 when the source is shorter on the second look than on
// the first.
int ReadLogTail(const LogSource& source, char* buffer, std::size_t bufferSize, LogRing& ring);

// Fills the ring with the last 100 lines of the log as a DOS text file.
// Returns 0, or the error of the open; read errors end the run.
int FillLogRing(std::string_view dosPath, LogRing& ring);

// How the newest transfer of the log ended.
enum class TransferState { kNoEndLine, kComplete, kIncomplete };

// What the scan found about the newest transfer.
struct TransferFinding {
  TransferState state = TransferState::kNoEndLine;
  // The line just older than the end line; empty when there is none.
  BoundedText<78> line;
  // For an incomplete transfer: the line's words, which may both stand in
  // it, and whether its name carries a day code, which makes it a mail
  // packet rather than a file.
  bool received = false;
  bool sent = false;
  bool mailPacket = false;

  bool Incomplete() const { return state == TransferState::kIncomplete; }
};

// Searches the held lines from the newest for "Mail transfer completed" and
// judges the line just older than it (the finding's line, empty when the end
// line is the oldest held). Finding no end line gives kNoEndLine.
TransferFinding FindLastTransfer(const LogRing& ring);

// Reads the log, shows its progress and finds the newest "Mail transfer
// completed" line. Ends the run with kNoMailerLog when the log cannot be
// opened.
TransferFinding ScanMailerLog(const PathText& mailerLogPath);

// The file name after "Rcvd" or "Sent" and their separator, up to a blank.
Text TransferFileName(std::string_view line);
