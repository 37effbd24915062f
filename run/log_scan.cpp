// The mailer-log scan: the last 100 lines of a log that only grows, read in
// one pass and held in a ring, and the judgement of the newest transfer end.
#include "run/log_scan.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "toolkit/exit_status.h"
#include "toolkit/console.h"

namespace {

constexpr std::size_t kSlots = 100;
constexpr std::size_t kWidth = 78;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfText = '\x1A';

// The mailer's own read buffer; the scan reads through its own buffer instead.
constexpr std::size_t kMailerReadBuffer = 10241;

// Large enough that a gigabyte costs few reads, small enough to keep the
// resident set of a run on any log within a quarter of a megabyte of an
// empty one.
constexpr std::size_t kScanBufferSize = 256 * 1024;

constexpr std::string_view kDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

bool Holds(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

constexpr std::uint64_t kNoEnd = UINT64_MAX;

// A data region below this many bytes is searched by one reader, so that an
// ordinary log starts no thread; above it the readers that the host's cores
// allow each take a share.
constexpr std::uint64_t kSharedSearchFrom = 32u << 20;
constexpr unsigned kMaxReaders = 8;
// Each reader's share of the working buffer is at least this large.
constexpr std::size_t kMinReaderBuffer = 16 * 1024;

// The source seen through the working buffer: a read that the buffer's last
// piece covers is served from it, so a log that fits in it is read once.
struct Window {
  const LogSource& source;
  char* buffer;
  std::uint64_t from = 0;
  std::size_t held = 0;

  int Read(std::uint64_t offset, char* into, std::size_t size, std::size_t& got) {
    if (offset >= from && offset - from <= held && size <= held - (offset - from)) {
      std::memmove(into, buffer + (offset - from), size);
      got = size;
    } else if (int error = source.readAt(source.context, offset, into, size, got)) {
      return error;
    }
    // The end of the source leaves the buffer as it was.
    if (into == buffer && got > 0) {
      from = offset;
      held = got;
    }
    return 0;
  }
};

// Reads until size bytes are in or the source ends.
int ReadFully(Window& window, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    std::size_t part = 0;
    int error = window.Read(offset + got, buffer + got, size - got, part);
    if (error != 0) return error;
    if (part == 0) break;
    got += part;
  }
  return 0;
}

// The data regions that the forward pass read, oldest first, adjacent ones
// joined; the backward pass reads only these, as the holes between them hold
// no CR. Only the newest kRegions are kept: below them every byte is read.
constexpr std::size_t kRegions = 64;
struct DataRegions {
  struct Region {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
  } at[kRegions];
  std::size_t count = 0;

  void Add(std::uint64_t start, std::uint64_t end) {
    if (count > 0 && at[(count - 1) % kRegions].end == start) {
      at[(count - 1) % kRegions].end = end;
    } else {
      at[count++ % kRegions] = {start, end};
    }
  }
  bool Kept(std::size_t index) const { return index + kRegions >= count; }
};

// What ends a search for the end of the text: a 0x1A, the end of the source
// or a read error, at an offset; the earliest one by offset counts.
struct TextStop {
  std::uint64_t at = kNoEnd;
  int error = 0;
};

// Searches [from, to) with up to kMaxReaders threads, each over a share of
// its own in order, each through its own part of the buffer; a reader stops
// at its first stop or once an earlier one is known. Returns the earliest
// stop, at kNoEnd when the range holds none.
TextStop SearchShared(const LogSource& source, char* buffer, std::size_t size, std::uint64_t from,
                      std::uint64_t to, unsigned readers) {
  std::atomic<std::uint64_t> earliest{kNoEnd};
  TextStop stops[kMaxReaders];
  const std::uint64_t share = (to - from + readers - 1) / readers;
  const std::size_t part = size / readers;
  auto search = [&](unsigned reader) {
    char* own = buffer + reader * part;
    std::uint64_t at = from + reader * share;
    const std::uint64_t shareEnd = std::min(to, at + share);
    TextStop& stop = stops[reader];
    while (at < shareEnd && at < earliest.load(std::memory_order_relaxed)) {
      std::size_t got = 0;
      stop.error = source.readAt(source.context, at, own, std::min<std::uint64_t>(part, shareEnd - at), got);
      const void* mark = got > 0 ? std::memchr(own, kEndOfText, got) : nullptr;
      if (stop.error != 0 || got == 0 || mark != nullptr) {
        stop.at = mark != nullptr ? at + static_cast<std::size_t>(static_cast<const char*>(mark) - own) : at;
        std::uint64_t known = earliest.load();
        while (stop.at < known && !earliest.compare_exchange_weak(known, stop.at)) {
        }
        return;
      }
      at += got;
    }
  };
  // A host that refuses a thread leaves its share, and every later one, to
  // this thread: the search goes on with the readers it got.
  std::vector<std::thread> threads;
  threads.reserve(readers - 1);
  unsigned started = 1;
  try {
    for (; started < readers; ++started) threads.emplace_back(search, started);
  } catch (const std::system_error&) {
  }
  search(0);
  for (unsigned reader = started; reader < readers; ++reader) search(reader);
  for (auto& thread : threads) thread.join();
  TextStop first;
  for (unsigned reader = 0; reader < readers; ++reader) {
    if (stops[reader].at < first.at) first = stops[reader];
  }
  return first;
}

unsigned SharedReaders(std::size_t bufferSize) {
  unsigned cores = std::min(std::thread::hardware_concurrency(), kMaxReaders);
  return static_cast<unsigned>(std::min<std::size_t>(cores, bufferSize / kMinReaderBuffer));
}

// The offset of the first 0x1A, or the length when there is none: any byte
// may end the text, so every byte up to that one is looked at once, but for
// those in holes, which are zero bytes. The first piece is read without
// asking where the data lie: a small log ends in it.
int FindTextEnd(const LogSource& source, Window& window, std::size_t size, std::uint64_t& end,
                DataRegions& regions) {
  end = 0;
  std::uint64_t regionEnd = size;
  for (;;) {
    if (end >= regionEnd) {
      std::uint64_t start = end;
      regionEnd = kNoEnd;
      // A host that cannot say where the data lie has every byte read.
      if (source.nextData == nullptr || source.nextData(source.context, end, start, regionEnd) != 0) {
        start = end;
        regionEnd = kNoEnd;
      }
      end = std::max(end, start);
      unsigned readers = SharedReaders(size);
      if (regionEnd != kNoEnd && regionEnd > end && regionEnd - end >= kSharedSearchFrom && readers > 1) {
        window.held = 0;
        TextStop stop = SearchShared(source, window.buffer, size, end, regionEnd, readers);
        if (stop.error != 0) return stop.error;
        std::uint64_t reached = std::min(stop.at, regionEnd);
        regions.Add(end, reached);
        end = reached;
        if (stop.at != kNoEnd) return 0;
        continue;
      }
    }
    std::size_t want = regionEnd > end ? static_cast<std::size_t>(std::min<std::uint64_t>(size, regionEnd - end)) : size;
    std::size_t got = 0;
    int error = window.Read(end, window.buffer, want, got);
    if (error != 0 || got == 0) return error;
    regions.Add(end, end + got);
    const void* mark = std::memchr(window.buffer, kEndOfText, got);
    if (mark != nullptr) {
      end += static_cast<std::size_t>(static_cast<const char*>(mark) - window.buffer);
      return 0;
    }
    end += got;
  }
}

// The line ends of the newest lines, newest first: a CR, or an LF that does
// not follow a CR (a log passed through a Unix tool; the mailer never writes
// an LF inside a line). One more than the ring holds, because the end before
// the oldest held line tells where it starts; fewer means that every end of
// the text is here.
struct LineEnds {
  std::uint64_t at[kSlots + 1];
  bool cr[kSlots + 1];
  std::size_t count = 0;
};

// Adds the newest line ends of one piece of the text, older than those
// held; before is the byte just older than the piece (0 at the start).
void CollectPieceEnds(const char* piece, std::size_t size, std::uint64_t offset, char before, LineEnds& ends) {
  const std::size_t need = kSlots + 1 - ends.count;
  std::uint64_t found[kSlots + 1];
  bool foundCr[kSlots + 1];
  std::size_t total = 0;
  for (std::size_t i = 0; i < size; ++i) {
    char c = piece[i];
    char previous = i == 0 ? before : piece[i - 1];
    if (c != kCr && (c != kLf || previous == kCr)) continue;
    found[total % need] = offset + i;
    foundCr[total % need] = c == kCr;
    ++total;
  }
  for (std::size_t k = 0; k < std::min(total, need); ++k) {
    ends.cr[ends.count] = foundCr[(total - 1 - k) % need];
    ends.at[ends.count++] = found[(total - 1 - k) % need];
  }
}

// Reads the text's data backwards from its end until enough CRs are known.
int FindLastLineEnds(Window& window, std::size_t size, std::uint64_t end, const DataRegions& regions,
                     LineEnds& ends) {
  std::uint64_t high = end;
  std::size_t next = regions.count;  // the newest region not yet passed is next - 1
  while (ends.count < kSlots + 1 && high > 0) {
    std::uint64_t floor = 0;
    for (; next > 0 && regions.Kept(next - 1); --next) {
      const DataRegions::Region& region = regions.at[(next - 1) % kRegions];
      if (region.start < high) {
        high = std::min(high, region.end);
        floor = region.start;
        break;
      }
    }
    if (next == 0) break;  // only holes are left
    std::uint64_t low = high - floor > size ? high - size : floor;
    auto length = static_cast<std::size_t>(high - low);
    std::size_t got = 0;
    int error = ReadFully(window, low, window.buffer, length, got);
    if (error != 0) return error;
    if (got != length) return platform::kReadPastEnd;
    char before = 0;
    if (low > 0) {
      std::size_t one = 0;
      if (int error = ReadFully(window, low - 1, &before, 1, one)) return error;
      if (one != 1) return platform::kReadPastEnd;
    }
    CollectPieceEnds(window.buffer, length, low, before, ends);
    high = low;
  }
  return 0;
}

// Pushes the line held in [from, to): its first 78 characters after an LF
// that follows the CR before it. A line without an end of its own counts
// only when it holds a character.
int PushLine(Window& window, std::uint64_t from, std::uint64_t to, bool afterCr, bool hasEnd, LogRing& ring) {
  char head[kWidth + 1];
  auto length = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, sizeof head));
  std::size_t got = 0;
  int error = ReadFully(window, from, head, length, got);
  if (error != 0) return error;
  if (got != length) return platform::kReadPastEnd;
  std::string_view line(head, got);
  if (afterCr && !line.empty() && line.front() == kLf) line.remove_prefix(1);
  line = line.substr(0, kWidth);
  if (hasEnd || !line.empty()) PushLogLine(ring, line);
  return 0;
}

int PushTailLines(Window& window, std::uint64_t end, const LineEnds& ends, LogRing& ring) {
  // With every CR known the oldest line starts the text; otherwise the oldest
  // CR only marks where the oldest line to keep begins.
  const bool fromStart = ends.count <= kSlots;
  std::size_t next = fromStart ? ends.count : ends.count - 1;
  std::uint64_t start = fromStart ? 0 : ends.at[next] + 1;
  bool afterCr = !fromStart && ends.cr[next];
  while (next > 0) {
    std::uint64_t lineEnd = ends.at[--next];
    int error = PushLine(window, start, lineEnd, afterCr, true, ring);
    if (error != 0) return error;
    start = lineEnd + 1;
    afterCr = ends.cr[next];
  }
  return PushLine(window, start, end, afterCr, false, ring);
}

int ReadFromFile(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  return platform::ReadAt(*static_cast<platform::File*>(context), offset, buffer, size, got);
}

int FindFileData(void* context, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
  return platform::NextDataRegion(*static_cast<platform::File*>(context), offset, dataStart, dataEnd);
}

// The two letters after the first full stop name a day of the week.
bool HasDayCodeExtension(std::string_view line) {
  std::size_t stop = line.find('.');
  if (stop == std::string_view::npos) return false;
  std::string_view code = line.substr(stop + 1, 2);
  return std::find(std::begin(kDayCodes), std::end(kDayCodes), code) != std::end(kDayCodes);
}

void ShowIncompleteFile(std::string_view line, std::string_view direction) {
  ConsoleLine("Incomplete file " + TransferFileName(line).String() + std::string(direction));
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
  Window window{source, buffer};
  std::uint64_t end = 0;
  DataRegions regions;
  int error = FindTextEnd(source, window, bufferSize, end, regions);
  if (error != 0) return error;
  LineEnds ends;
  error = FindLastLineEnds(window, bufferSize, end, regions, ends);
  if (error != 0) return error;
  return PushTailLines(window, end, ends, ring);
}

int FillLogRing(std::string_view dosPath, LogRing& ring) {
  platform::TextReader reader;
  int error = platform::OpenTextRead(dosPath, reader, kMailerReadBuffer);
  if (error != 0) return error;
  // Offsets of its own, so that whatever the reader has buffered does not matter.
  LogSource source{&reader.file, ReadFromFile, FindFileData};
  // Left unfilled: only the pages that a read reaches become resident.
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kScanBufferSize);
  CheckIo(ReadLogTail(source, buffer.get(), kScanBufferSize, ring));
  CheckIo(platform::CloseText(reader));
  return 0;
}

TransferFinding FindLastTransfer(const LogRing& ring) {
  TransferFinding finding;
  std::uint16_t age = 0;
  while (age < ring.heldLines && !Holds(HeldLine(ring, age), "Mail transfer completed")) ++age;
  if (age == ring.heldLines) return finding;
  if (age + 1 < ring.heldLines) finding.line.Assign(HeldLine(ring, static_cast<std::uint16_t>(age + 1)));

  std::string_view line = finding.line.View();
  if (!Holds(line, "incomplete")) {
    finding.state = TransferState::kComplete;
    return finding;
  }
  finding.state = TransferState::kIncomplete;
  finding.received = Holds(line, "Rcvd");
  finding.sent = Holds(line, "Sent");
  finding.mailPacket = HasDayCodeExtension(line);
  return finding;
}

TransferFinding ScanMailerLog(const PathText& mailerLogPath) {
  ConsoleLine("Checking: " + mailerLogPath.String());
  LogRing ring;
  if (FillLogRing(mailerLogPath.View(), ring) != 0) {
    platform::ReportFailure("cannot read the mailer log", mailerLogPath.View());
    ConsoleLine("No valid Logfile found, aborting!");
    EndRun(ExitStatus::kNoMailerLog);
  }
  ConsoleLine("Searching for last transfer");
  TransferFinding finding = FindLastTransfer(ring);
  // Told whatever the direction of the call; the outcome decides what to do.
  if (finding.received) ShowIncompleteFile(finding.line.View(), " received!");
  if (finding.sent) ShowIncompleteFile(finding.line.View(), " sent!");
  return finding;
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
