// The fast reading of a text's tail: a forward pass, shared among threads on
// a long text, finds its end; a backward pass over the data it read finds
// the newest line ends.
#include "mailer/text_tail.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "toolkit/shared_work.h"

namespace {

// Large enough that a gigabyte costs few reads, each reader's among them,
// small enough to keep the resident set of a run on any log within a
// megabyte of an empty one; only the pages a read reaches become resident.
constexpr std::size_t kFileBufferSize = 512 * 1024;

constexpr std::uint64_t kNoEnd = UINT64_MAX;

// Four readers of the program's own buffer read 128 KiB a call, so that the
// calls cost next to nothing beside the bytes they copy and the readers
// together spend about the CPU of one reader's pass; more readers than four
// only wait on the memory's bandwidth.
constexpr unsigned kMaxReaders = 4;
// Each reader's share of a caller's buffer is at least this large.
constexpr std::size_t kMinReaderBuffer = 16 * 1024;

// The source seen through the working buffer: a read that the buffer's last
// piece covers is served from it, so a log that fits in it is read once.
struct Window {
  const TailSource& source;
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

// True when the bytes hold a CR, or, where an LF alone ends a line, an LF: a
// region that holds either holds a line end, since an LF after a CR has
// that CR in the same region.
bool HoldsLineEnd(const char* bytes, std::size_t size, const dos::LineRules& rules) {
  return std::memchr(bytes, dos::kCr, size) != nullptr ||
         (rules.lineFeedEnds && std::memchr(bytes, dos::kLf, size) != nullptr);
}

// The data regions that the forward pass read, oldest first, adjacent ones
// joined. The backward pass reads only those that hold a line end, as the
// holes and the other regions hold none, so only those are kept, the newest
// one besides while it is read; each kept region gives at least one line
// end, so keeping one more than the ends looked for means that no byte below
// them is ever needed, however many regions the text has.
struct DataRegions {
  struct Region {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool endsLine = false;
  };
  explicit DataRegions(std::size_t lineEnds) : at(lineEnds + 1) {}
  std::vector<Region> at;
  std::size_t count = 0;

  Region& Newest() { return at[(count - 1) % at.size()]; }
  // True when the bytes from start on join a region already known to hold a line end.
  bool JoinsLineEnd(std::uint64_t start) { return count > 0 && Newest().end == start && Newest().endsLine; }
  void Add(std::uint64_t start, std::uint64_t end, bool endsLine) {
    if (count > 0 && Newest().end == start) {
      Newest().end = end;
      Newest().endsLine = Newest().endsLine || endsLine;
      return;
    }
    if (count > 0 && !Newest().endsLine) --count;  // the backward pass has nothing to read there
    at[count++ % at.size()] = {start, end, endsLine};
  }
  bool Kept(std::size_t index) const { return index + at.size() >= count; }
};

// What ends a search for the end of the text: a 0x1A, the end of the source
// or a read error, at an offset; the earliest one by offset counts.
struct TextStop {
  std::uint64_t at = kNoEnd;
  int error = 0;
  // The first line end (or LF) a reader met before its stop; kNoEnd for none.
  std::uint64_t lineEnd = kNoEnd;
};

// The offset of the first CR, or, where an LF alone ends a line, LF, of the bytes at offset.
std::uint64_t FirstLineEnd(const char* bytes, std::size_t size, std::uint64_t offset, const dos::LineRules& rules) {
  const void* cr = std::memchr(bytes, dos::kCr, size);
  const void* lf = rules.lineFeedEnds ? std::memchr(bytes, dos::kLf, size) : nullptr;
  const char* first = cr == nullptr   ? static_cast<const char*>(lf)
                      : lf == nullptr ? static_cast<const char*>(cr)
                                      : std::min(static_cast<const char*>(cr), static_cast<const char*>(lf));
  return first != nullptr ? offset + static_cast<std::size_t>(first - bytes) : kNoEnd;
}

// Searches [from, to) with up to kMaxReaders threads, each over a share of
// its own in order, each through its own part of the buffer; a reader stops
// at its first stop or once an earlier one is known. Returns the earliest
// stop, at kNoEnd when the range holds none, with the first line end before it.
TextStop SearchShared(const TailSource& source, char* buffer, std::size_t size, std::uint64_t from, std::uint64_t to,
                      unsigned readers, const dos::LineRules& rules) {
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
      // No more than part, which a size_t holds on every host.
      auto length = static_cast<std::size_t>(std::min<std::uint64_t>(part, shareEnd - at));
      stop.error = source.readAt(source.context, at, own, length, got);
      const void* mark = got > 0 ? std::memchr(own, dos::kEndOfText, got) : nullptr;
      if (stop.lineEnd == kNoEnd && stop.error == 0) {
        std::size_t before = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - own) : got;
        stop.lineEnd = FirstLineEnd(own, before, at, rules);
      }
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
  // the readers it granted.
  SharedWork shared;
  shared.items = readers;
  shared.threads = readers;
  shared.work = [&](std::size_t reader) { search(static_cast<unsigned>(reader)); };
  ShareWork(shared);
  TextStop first;
  std::uint64_t lineEnd = kNoEnd;
  for (unsigned reader = 0; reader < readers; ++reader) {
    if (stops[reader].at < first.at) first = stops[reader];
    lineEnd = std::min(lineEnd, stops[reader].lineEnd);
  }
  // A reader past the earliest stop met its line ends after the text's end.
  first.lineEnd = lineEnd < first.at ? lineEnd : kNoEnd;
  return first;
}

// The readers that pay: no more than the processors the process may use (on
// one, none besides the caller) and than the buffer has room for.
unsigned SharedReaders(std::size_t bufferSize) {
  return static_cast<unsigned>(std::min<std::size_t>(WorkThreads(kMaxReaders), bufferSize / kMinReaderBuffer));
}

// The offset of the first 0x1A, or the length when there is none: any byte
// may end the text, so every byte up to that one is looked at once, but for
// those in holes, which are zero bytes. The first piece is read without
// asking where the data lie: a small log ends in it.
int FindTextEnd(const TailSource& source, Window& window, std::size_t size, const dos::LineRules& rules,
                std::uint64_t& end, DataRegions& regions, std::uint64_t sharedFrom) {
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
      if (regionEnd != kNoEnd && regionEnd > end && regionEnd - end >= sharedFrom && readers > 1) {
        window.held = 0;
        TextStop stop = SearchShared(source, window.buffer, size, end, regionEnd, readers, rules);
        if (stop.error != 0) return stop.error;
        std::uint64_t reached = std::min(stop.at, regionEnd);
        regions.Add(end, reached, stop.lineEnd < reached);
        end = reached;
        if (stop.at != kNoEnd) return 0;
        continue;
      }
    }
    std::size_t want =
        regionEnd > end ? static_cast<std::size_t>(std::min<std::uint64_t>(size, regionEnd - end)) : size;
    std::size_t got = 0;
    int error = window.Read(end, window.buffer, want, got);
    if (error != 0 || got == 0) return error;
    const void* mark = std::memchr(window.buffer, dos::kEndOfText, got);
    std::size_t text = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - window.buffer) : got;
    // Once its region is known to hold a line end, a piece is not searched for one.
    regions.Add(end, end + text, regions.JoinsLineEnd(end) || HoldsLineEnd(window.buffer, text, rules));
    end += text;
    if (mark != nullptr) return 0;
  }
}

// The line ends of the newest lines, newest first. One more than the count
// asked for, because the end before the oldest line tells where it starts;
// fewer means that every end of the text is here.
struct LineEnds {
  explicit LineEnds(std::size_t lines) : want(lines + 1), at(want), cr(want), found(want), foundCr(want) {}
  std::size_t want;
  std::vector<std::uint64_t> at;
  std::vector<bool> cr;
  std::size_t count = 0;
  // Room for the ends of one piece while it is searched.
  std::vector<std::uint64_t> found;
  std::vector<bool> foundCr;
};

// Adds the newest line ends of one piece of the text, older than those
// held; before is the byte just older than the piece (0 at the start).
void CollectPieceEnds(const char* piece, std::size_t size, std::uint64_t offset, char before,
                      const dos::LineRules& rules, LineEnds& ends) {
  const std::size_t need = ends.want - ends.count;
  std::size_t total = 0;
  for (std::size_t i = 0; i < size; ++i) {
    char c = piece[i];
    if (!dos::EndsLine(c, i == 0 ? before : piece[i - 1], rules)) continue;
    ends.found[total % need] = offset + i;
    ends.foundCr[total % need] = c == dos::kCr;
    ++total;
  }
  for (std::size_t k = 0; k < std::min(total, need); ++k) {
    ends.cr[ends.count] = ends.foundCr[(total - 1 - k) % need];
    ends.at[ends.count++] = ends.found[(total - 1 - k) % need];
  }
}

// Reads the text's data backwards from its end until enough line ends are known.
int FindLastLineEnds(Window& window, std::size_t size, std::uint64_t end, const DataRegions& regions,
                     const dos::LineRules& rules, LineEnds& ends) {
  std::uint64_t high = end;
  std::size_t next = regions.count;  // the newest region not yet passed is next - 1
  while (ends.count < ends.want && high > 0) {
    std::uint64_t floor = 0;
    for (; next > 0 && regions.Kept(next - 1); --next) {
      const DataRegions::Region& region = regions.at[(next - 1) % regions.at.size()];
      if (region.start < high && region.endsLine) {
        high = std::min(high, region.end);
        floor = region.start;
        break;
      }
    }
    if (next == 0) break;  // only holes and data without a line end are left
    std::uint64_t low = high - floor > size ? high - size : floor;
    auto length = static_cast<std::size_t>(high - low);
    std::size_t got = 0;
    int error = ReadFully(window, low, window.buffer, length, got);
    if (error != 0) return error;
    if (got != length) return platform::kReadPastEnd;
    char before = 0;
    if (low > 0) {
      std::size_t one = 0;
      if (int failed = ReadFully(window, low - 1, &before, 1, one)) return failed;
      if (one != 1) return platform::kReadPastEnd;
    }
    CollectPieceEnds(window.buffer, length, low, before, rules, ends);
    high = low;
  }
  return 0;
}

// Hands over the line held in [from, to), as dos::LineText makes it of its
// bytes. A line without an end of its own counts only when it holds a
// character.
int TakeLine(Window& window, std::uint64_t from, std::uint64_t to, bool afterCr, bool hasEnd,
             const dos::LineRules& rules, std::vector<char>& head, const TailLines& lines) {
  auto length = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, head.size()));
  std::size_t got = 0;
  int error = ReadFully(window, from, head.data(), length, got);
  if (error != 0) return error;
  if (got != length) return platform::kReadPastEnd;
  std::string_view line = dos::LineText(std::string_view(head.data(), got), afterCr, rules);
  if (hasEnd || !line.empty()) lines.take(lines.context, line);
  return 0;
}

int TakeTailLines(Window& window, std::uint64_t end, const LineEnds& ends, const dos::LineRules& rules,
                  const TailLines& lines) {
  // With every line end known the oldest line starts the text; otherwise the
  // oldest end only marks where the oldest line to keep begins.
  const bool fromStart = ends.count < ends.want;
  std::size_t next = fromStart ? ends.count : ends.count - 1;
  std::uint64_t start = fromStart ? 0 : ends.at[next] + 1;
  bool afterCr = !fromStart && ends.cr[next];
  // The capacity, and one byte more for the LF after a CR.
  std::vector<char> head(rules.capacity + 1);
  while (next > 0) {
    std::uint64_t lineEnd = ends.at[--next];
    int error = TakeLine(window, start, lineEnd, afterCr, true, rules, head, lines);
    if (error != 0) return error;
    start = lineEnd + 1;
    afterCr = ends.cr[next];
  }
  return TakeLine(window, start, end, afterCr, false, rules, head, lines);
}

// An open file as a source. The tail reading hands on only the number of a
// failure, so the first failed call's status, detail and all, is kept here;
// the readers share it.
struct FileSource {
  platform::File& file;
  std::mutex guard;
  platform::Status firstFailure;

  int Keep(platform::Status status) {
    if (status.ok()) return 0;
    std::lock_guard<std::mutex> lock(guard);
    if (firstFailure.ok()) firstFailure = status;
    return status.error();
  }
};

int ReadFromFile(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  auto& source = *static_cast<FileSource*>(context);
  return source.Keep(platform::ReadAt(source.file, offset, buffer, size, got));
}

int FindFileData(void* context, std::uint64_t offset, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
  auto& source = *static_cast<FileSource*>(context);
  return source.Keep(platform::NextDataRegion(source.file, offset, dataStart, dataEnd));
}

// Set before main, read by the main thread alone.
std::uint64_t sharedSearchFrom = kSharedSearchFrom;

}  // namespace

std::uint64_t SharedSearchFrom() { return sharedSearchFrom; }

void SetSharedSearchFrom(std::uint64_t bytes) { sharedSearchFrom = bytes; }

int ReadTextTail(const TailSource& source, char* buffer, std::size_t bufferSize, std::size_t count,
                 const dos::LineRules& rules, const TailLines& lines, std::uint64_t sharedFrom) {
  Window window{source, buffer};
  std::uint64_t end = 0;
  LineEnds ends(count);
  DataRegions regions(ends.want);
  int error = FindTextEnd(source, window, bufferSize, rules, end, regions, sharedFrom);
  if (error != 0) return error;
  error = FindLastLineEnds(window, bufferSize, end, regions, rules, ends);
  if (error != 0) return error;
  return TakeTailLines(window, end, ends, rules, lines);
}

platform::Status ReadFileTail(platform::File& file, std::size_t count, const dos::LineRules& rules,
                              const TailLines& lines, std::uint64_t sharedFrom) {
  // Left unfilled: only the pages that a read reaches become resident.
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
  FileSource source{file, {}, {}};
  int error = ReadTextTail(TailSource{&source, ReadFromFile, FindFileData}, buffer.get(), kFileBufferSize, count, rules,
                           lines, sharedFrom);
  // A read that failed is what ended the reading; else the number is the tail reading's own (100).
  if (error != 0 && !source.firstFailure.ok()) return source.firstFailure;
  return error == 0 ? platform::Status::Ok() : platform::Status::Error(error);
}
