// The mailer-log scan: the last 100 lines of a log that only grows, read in
// one pass and held in a ring, and the judgement of the newest transfer end.
#include "run/log_scan.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"

LogRing logRing;

namespace {

constexpr std::size_t kSlots = 100;
constexpr std::size_t kWidth = 78;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfText = '\x1A';

// The mailer's own read buffer; the scan reads through scanBuffer instead.
constexpr std::size_t kMailerReadBuffer = 10241;

// Large enough that a gigabyte costs few reads, small enough to keep the
// resident set of a run on any log within a quarter of a megabyte of an
// empty one.
char scanBuffer[256 * 1024];

constexpr std::string_view kDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

bool Holds(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// Reads until size bytes are in or the source ends.
int ReadFully(const LogSource& source, std::uint64_t offset, char* buffer, std::size_t size,
              std::size_t& got) {
  got = 0;
  while (got < size) {
    std::size_t part = 0;
    int error = source.readAt(source.context, offset + got, buffer + got, size - got, part);
    if (error != 0) return error;
    if (part == 0) break;
    got += part;
  }
  return 0;
}

// The offset of the first 0x1A, or the length when there is none: any byte
// may end the text, so every byte up to that one is looked at once.
int FindTextEnd(const LogSource& source, char* buffer, std::size_t size, std::uint64_t& end) {
  end = 0;
  for (;;) {
    std::size_t got = 0;
    int error = source.readAt(source.context, end, buffer, size, got);
    if (error != 0 || got == 0) return error;
    const void* mark = std::memchr(buffer, kEndOfText, got);
    if (mark != nullptr) {
      end += static_cast<std::size_t>(static_cast<const char*>(mark) - buffer);
      return 0;
    }
    end += got;
  }
}

// The CRs that end the newest lines, newest first. One more than the ring
// holds, because the CR before the oldest held line tells where it starts;
// fewer means that every CR of the text is here.
struct LineEnds {
  std::uint64_t at[kSlots + 1];
  std::size_t count = 0;
};

// Adds the newest CRs of one piece of the text, older than those held.
void CollectPieceEnds(const char* piece, std::size_t size, std::uint64_t offset, LineEnds& ends) {
  const std::size_t need = kSlots + 1 - ends.count;
  std::uint64_t found[kSlots + 1];
  std::size_t total = 0;
  for (const char* p = piece; p < piece + size;) {
    const void* cr = std::memchr(p, kCr, static_cast<std::size_t>(piece + size - p));
    if (cr == nullptr) break;
    p = static_cast<const char*>(cr);
    found[total % need] = offset + static_cast<std::size_t>(p - piece);
    ++total;
    ++p;
  }
  for (std::size_t k = 0; k < std::min(total, need); ++k) {
    ends.at[ends.count++] = found[(total - 1 - k) % need];
  }
}

// Reads the text backwards from its end until enough CRs are known.
int FindLastLineEnds(const LogSource& source, char* buffer, std::size_t size, std::uint64_t end,
                     LineEnds& ends) {
  std::uint64_t high = end;
  while (ends.count < kSlots + 1 && high > 0) {
    std::uint64_t low = high > size ? high - size : 0;
    auto length = static_cast<std::size_t>(high - low);
    std::size_t got = 0;
    int error = ReadFully(source, low, buffer, length, got);
    if (error != 0) return error;
    if (got != length) return platform::kReadPastEnd;
    CollectPieceEnds(buffer, length, low, ends);
    high = low;
  }
  return 0;
}

// Pushes the line held in [from, to): its first 78 characters after an LF
// that follows the CR before it. A line without an end of its own counts
// only when it holds a character.
int PushLine(const LogSource& source, std::uint64_t from, std::uint64_t to, bool afterCr, bool hasEnd,
             LogRing& ring) {
  char head[kWidth + 1];
  auto length = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, sizeof head));
  std::size_t got = 0;
  int error = ReadFully(source, from, head, length, got);
  if (error != 0) return error;
  if (got != length) return platform::kReadPastEnd;
  std::string_view line(head, got);
  if (afterCr && !line.empty() && line.front() == kLf) line.remove_prefix(1);
  line = line.substr(0, kWidth);
  if (hasEnd || !line.empty()) PushLogLine(ring, line);
  return 0;
}

int PushTailLines(const LogSource& source, std::uint64_t end, const LineEnds& ends, LogRing& ring) {
  // With every CR known the oldest line starts the text; otherwise the oldest
  // CR only marks where the oldest line to keep begins.
  const bool fromStart = ends.count <= kSlots;
  std::size_t next = fromStart ? ends.count : ends.count - 1;
  std::uint64_t start = fromStart ? 0 : ends.at[next] + 1;
  bool afterCr = !fromStart;
  while (next > 0) {
    std::uint64_t cr = ends.at[--next];
    int error = PushLine(source, start, cr, afterCr, true, ring);
    if (error != 0) return error;
    start = cr + 1;
    afterCr = true;
  }
  return PushLine(source, start, end, afterCr, false, ring);
}

int ReadFromFile(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  return platform::ReadAt(*static_cast<platform::File*>(context), offset, buffer, size, got);
}

// The two letters after the first full stop name a day of the week.
bool HasDayCodeExtension(std::string_view line) {
  std::size_t stop = line.find('.');
  if (stop == std::string_view::npos) return false;
  std::string_view code = line.substr(stop + 1, 2);
  return std::find(std::begin(kDayCodes), std::end(kDayCodes), code) != std::end(kDayCodes);
}

void ShowIncompleteFile(std::string_view line, std::string_view direction) {
  platform::ConsoleLine("Incomplete file " + TransferFileName(line).String() + std::string(direction));
}

}  // namespace

void EmptyLogRing(LogRing& ring) {
  ring.heldLines = 0;
  ring.newestSlot = 0;
}

void PushLogLine(LogRing& ring, std::string_view line) {
  if (ring.heldLines > 0) ring.newestSlot = static_cast<std::uint16_t>((ring.newestSlot + 1) % kSlots);
  ring.slots[ring.newestSlot].Assign(line);
  if (ring.heldLines < kSlots) ++ring.heldLines;
}

std::string_view HeldLine(const LogRing& ring, std::uint16_t age) {
  return ring.slots[(ring.newestSlot + kSlots - age) % kSlots].View();
}

int ReadLogTail(const LogSource& source, char* buffer, std::size_t bufferSize, LogRing& ring) {
  std::uint64_t end = 0;
  int error = FindTextEnd(source, buffer, bufferSize, end);
  if (error != 0) return error;
  LineEnds ends;
  error = FindLastLineEnds(source, buffer, bufferSize, end, ends);
  if (error != 0) return error;
  return PushTailLines(source, end, ends, ring);
}

int FillLogRing(std::string_view dosPath, LogRing& ring) {
  platform::TextReader reader;
  int error = platform::OpenTextRead(dosPath, reader, kMailerReadBuffer);
  if (error != 0) return error;
  // Offsets of its own, so that whatever the reader has buffered does not matter.
  LogSource source{&reader.file, ReadFromFile};
  platform::IoCheck(ReadLogTail(source, scanBuffer, sizeof scanBuffer, ring));
  platform::IoCheck(platform::CloseText(reader));
  return 0;
}

void FindLastTransfer(const LogRing& ring, RunFlags& flags, BoundedText<78>& transferLine) {
  transferLine = BoundedText<78>();
  std::uint16_t age = 0;
  while (age < ring.heldLines && !Holds(HeldLine(ring, age), "Mail transfer completed")) ++age;
  if (age == ring.heldLines) return;
  if (age + 1 < ring.heldLines) transferLine.Assign(HeldLine(ring, static_cast<std::uint16_t>(age + 1)));

  std::string_view line = transferLine.View();
  if (!Holds(line, "incomplete")) {
    flags.transferComplete = true;
    return;
  }
  if (Holds(line, "Rcvd")) flags.received = true;
  if (Holds(line, "Sent")) flags.sent = true;
  flags.isFile = true;
  flags.transferIncomplete = true;
  flags.isMailPacket = false;
  if (HasDayCodeExtension(line)) {
    flags.isFile = false;
    flags.isMailPacket = true;
  }
}

void ScanMailerLog(const PathText& mailerLogPath, RunFlags& flags, BoundedText<78>& transferLine) {
  platform::ConsoleLine("Checking: " + mailerLogPath.String());
  if (FillLogRing(mailerLogPath.View(), logRing) != 0) {
    platform::ConsoleLine("No valid Logfile found, aborting!");
    platform::Terminate(2);
  }
  platform::ConsoleLine("Searching for last transfer");
  FindLastTransfer(logRing, flags, transferLine);
  // Told whatever the direction of the call; the outcome decides what to do.
  if (flags.received) ShowIncompleteFile(transferLine.View(), " received!");
  if (flags.sent) ShowIncompleteFile(transferLine.View(), " sent!");
}

// A line that holds both words reports one file, and its name follows the
// word that stands first: the other lies within that name or after it
// ("Sent Rcvd.txt" names Rcvd.txt), and joining the two names names no file.
Text TransferFileName(std::string_view line) {
  Text name;
  std::size_t word = std::min(line.find("Rcvd"), line.find("Sent"));
  if (word == std::string_view::npos || word + 5 >= line.size()) return name;
  std::string_view rest = line.substr(word + 5);
  name.Assign(rest.substr(0, rest.find(' ')));
  return name;
}
