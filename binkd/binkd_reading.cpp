// binkd's log read from where the last run stopped.
#include "binkd/binkd_reading.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "binkd/binkd_source.h"

namespace {

// The end of the log read first for its newest session; doubled until one is there.
constexpr std::uint64_t kFirstWindow = 64 * 1024;
// The text before the mark that tells the log again.
constexpr std::uint64_t kCheckedBytes = 256;
// A file that does not begin with this text is taken as no mark at all.
constexpr std::string_view kMarkHead = "xferwat binkd mark 1";

// 64-bit FNV-1a: xor the byte in, then multiply. The cast keeps a byte above 0x7F from spreading
// its sign over the high bits, so the hash is the same whether char is signed or not.
std::uint64_t Fnv(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The file's length: where its last data region ends, or, where the host
// cannot tell, the first offset that reads nothing.
platform::Status Length(platform::File& file, std::uint64_t& length) {
  std::uint64_t offset = 0;
  for (;;) {
    std::uint64_t dataStart = 0, dataEnd = 0;
    platform::Status status = platform::NextDataRegion(file, offset, dataStart, dataEnd);
    if (!status.ok()) return status;
    // UINT64_MAX as the region's end means the host cannot tell; the probing below then goes on
    // from the offset reached.
    if (dataEnd == UINT64_MAX) break;
    if (dataStart >= dataEnd) {
      length = std::max(offset, dataEnd);
      return platform::Status::Ok();
    }
    offset = dataEnd;
  }
  // Bytes there at offset: double, then halve down to the end.
  std::uint64_t low = offset, step = 1 << 20;
  char byte = 0;
  auto there = [&](std::uint64_t at, bool& has) {
    std::size_t got = 0;
    platform::Status status = platform::ReadAt(file, at, &byte, 1, got);
    // A read that succeeds but yields no byte means that the offset lies at or past the end.
    has = got == 1;
    return status;
  };
  bool has = false;
  platform::Status status = there(low, has);
  if (!status.ok()) return status;
  if (!has) {
    length = low;
    return platform::Status::Ok();
  }
  // low holds a byte; find the first offset above it without one.
  for (;;) {
    status = there(low + step, has);
    if (!status.ok()) return status;
    if (!has) break;
    low += step;
    step *= 2;
  }
  // Here low holds a byte and low + step does not, and each halving keeps that true. For a file of
  // 5 bytes, low stays 0 until step is 4, moves to 4, finds nothing at 6 or 5, and the length is 4
  // + 1.
  while (step > 1) {
    step /= 2;
    status = there(low + step, has);
    if (!status.ok()) return status;
    if (has) low += step;
  }
  length = low + 1;
  return platform::Status::Ok();
}

// Hashes up to 256 bytes before end; fewer near the start of the log, none when end is 0.
platform::Status CheckOf(platform::File& file, std::uint64_t end, std::uint64_t& check) {
  std::uint64_t from = end - std::min(end, kCheckedBytes);
  std::string bytes(static_cast<std::size_t>(end - from), '\0');
  std::size_t got = 0;
  platform::Status status = platform::ReadAt(file, from, bytes.data(), bytes.size(), got);
  if (!status.ok()) return status;
  bytes.resize(got);
  // The offset is mixed in, so that the same text standing at another place gives another check.
  check = Fnv(bytes) ^ end;
  return platform::Status::Ok();
}

// The splitter's handlers hold this object's address, so a Reading must stay where it was built
// and not be copied or moved.
struct Reading {
  BinkdSessions sessions;
  LineSplitter splitter;
  Reading(std::uint64_t from, BinkdSessions::Handler handler)
      : sessions(std::move(handler)),
        splitter(
            from,
            [this](std::string_view line, std::uint64_t start, std::uint64_t end) { sessions.Line(line, start, end); },
            [this] { sessions.Foreign(); }) {}
};

// The newest session that ends in the log's last bytes, read from as far back as needed.
platform::Status ReadNewest(platform::File& file, std::uint64_t length, NewSessions& found) {
  std::uint64_t window = kFirstWindow;
  for (;;) {
    std::uint64_t from = length - std::min(length, window);
    std::optional<BinkdSession> newest;
    std::uint64_t judged = 0;
    Reading reading(from, [&](const BinkdSession& session) {
      // Each ended session overwrites the one before, so the last handed over is left.
      newest = session;
      ++judged;
    });
    // A window that begins within a line: that line is torn by the window, not by binkd.
    bool first = from > 0;
    // Used in place of reading's own splitter, to swallow the first line or foreign line handed
    // over when the window starts inside the log.
    LineSplitter splitter(
        from,
        [&](std::string_view line, std::uint64_t start, std::uint64_t end) {
          if (!first) reading.sessions.Line(line, start, end);
          first = false;
        },
        [&] {
          if (!first) reading.sessions.Foreign();
          first = false;
        });
    platform::Status status = FeedRange(file, from, length, splitter);
    if (!status.ok()) return status;
    if (newest || from == 0) {
      // Only the newest session counts as judged; older ones in the window are passed over.
      found.judged = newest ? 1 : 0;
      if (newest && !newest->broken.empty()) found.brokenOff.push_back(*newest);
      found.foreign = reading.sessions.ForeignLines();
      found.binkdLines = reading.sessions.BinkdLines();
      // An unfinished last line stays outside the mark, to be read whole by the next run.
      found.mark.judged = splitter.Whole();
      // The start of the oldest open session, or the judged offset when none is open, so that the
      // next run sees an open session from its first line.
      found.mark.resume = reading.sessions.OpenFrom(splitter.Whole());
      return platform::Status::Ok();
    }
    // Windows of 64 KiB, 256 KiB, 1 MiB and so on, each read afresh with new counts. It ends at
    // the latest when the window covers the log and from is 0.
    window *= 4;
  }
}

}  // namespace

std::string MarkPathFor(const std::string& activityLogPath) {
  std::size_t separator = activityLogPath.find_last_of("/\\:");
  std::size_t dot = activityLogPath.rfind('.');
  // A dot before the last separator belongs to a directory: "logs.d/act" becomes "logs.d/act.BKD",
  // while "logs/act.log" becomes "logs/act.BKD".
  std::size_t stem =
      dot == std::string::npos || (separator != std::string::npos && dot < separator) ? activityLogPath.size() : dot;
  return activityLogPath.substr(0, stem) + ".BKD";
}

std::optional<BinkdMark> ReadMark(const std::string& path) {
  platform::File file;
  if (!platform::OpenReadOnly(path, file).ok()) return std::nullopt;
  char text[256] = {};
  std::size_t got = 0;
  platform::Status read = platform::ReadBlock(file, text, sizeof text - 1, got);
  (void)platform::CloseFile(file);
  if (!read.ok()) return std::nullopt;
  std::string_view view(text, got);
  if (!view.starts_with(kMarkHead)) return std::nullopt;
  BinkdMark mark;
  unsigned long long judged = 0, resume = 0, check = 0;
  // A copy, since sscanf needs a text that ends in a zero byte.
  std::string rest(view.substr(kMarkHead.size()));
  // All three numbers must be there, and resume may not lie past judged, since reading resumes at
  // or before the point already judged.
  if (std::sscanf(rest.c_str(), " %llu %llu %llx", &judged, &resume, &check) != 3 || resume > judged)
    return std::nullopt;
  mark.judged = judged;
  mark.resume = resume;
  mark.check = check;
  return mark;
}

platform::Status WriteMark(const std::string& path, const BinkdMark& mark) {
  char text[128];
  // At most 81 characters: the head's 20, two numbers of up to 20 digits, 16 hex digits, three
  // blanks and the line end.
  std::snprintf(text, sizeof text, "%s %llu %llu %016llx\r\n", std::string(kMarkHead).c_str(),
                static_cast<unsigned long long>(mark.judged), static_cast<unsigned long long>(mark.resume),
                static_cast<unsigned long long>(mark.check));
  platform::File file;
  platform::Status status = platform::CreateFile(path, file);
  if (!status.ok()) return status;
  status = platform::WriteBytes(file, text);
  platform::Status closed = platform::CloseFile(file);
  // The file is closed either way, and the earlier error is the one told.
  return status.ok() ? closed : status;
}

platform::Status ReadNewSessions(const std::string& path, const std::optional<BinkdMark>& last, NewSessions& found) {
  platform::File file;
  platform::Status status = platform::OpenReadOnly(path, file);
  if (!status.ok()) return status;
  std::uint64_t length = 0;
  status = Length(file, length);
  found.length = length;
  bool fits = false;
  // A log shorter than the mark cannot be the one it was made for, so its text is not even
  // checked.
  if (status.ok() && last && last->judged <= length) {
    std::uint64_t check = 0;
    status = CheckOf(file, last->judged, check);
    fits = status.ok() && check == last->check;
  }
  if (status.ok() && !fits) {
    found.fromNewest = !last;
    // There was a mark, but the log no longer bears it out.
    found.replaced = last.has_value();
    status = ReadNewest(file, length, found);
  } else if (status.ok()) {
    std::uint64_t judgedBefore = last->judged;
    Reading reading(last->resume, [&](const BinkdSession& session) {
      // Reading restarts at resume, so sessions already judged may come by again. With resume 1000
      // and judged 5000, one ending at 4000 is dropped and one ending at 6000 counts.
      if (session.end <= judgedBefore) return;
      ++found.judged;
      if (!session.broken.empty()) found.brokenOff.push_back(session);
    });
    status = FeedRange(file, last->resume, length, reading.splitter);
    found.foreign = reading.sessions.ForeignLines();
    found.binkdLines = reading.sessions.BinkdLines();
    // The mark does not move back, even if no whole line was read past it.
    found.mark.judged = std::max(reading.splitter.Whole(), judgedBefore);
    found.mark.resume = reading.sessions.OpenFrom(found.mark.judged);
  }
  // Taken last, as it covers the text before the new judged offset, which either branch above has
  // just set.
  if (status.ok()) status = CheckOf(file, found.mark.judged, found.mark.check);
  platform::Status closed = platform::CloseFile(file);
  return status.ok() ? closed : status;
}

platform::Status ReadAllSessions(const std::string& path, const BinkdSessions::Handler& handler, std::uint64_t& foreign,
                                 std::uint64_t& binkdLines) {
  platform::File file;
  platform::Status status = platform::OpenReadOnly(path, file);
  if (!status.ok()) return status;
  Reading reading(0, handler);
  status = FeedRange(file, 0, UINT64_MAX, reading.splitter);
  // The whole log is read once with no mark to come back to, so a last line without its line end
  // is taken now.
  reading.splitter.Finish();
  // Added to the caller's counts, not set, so the totals can run over several logs.
  foreign += reading.sessions.ForeignLines();
  binkdLines += reading.sessions.BinkdLines();
  platform::Status closed = platform::CloseFile(file);
  return status.ok() ? closed : status;
}
