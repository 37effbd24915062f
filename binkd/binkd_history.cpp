// binkd's own logs read back for --history.
#include "binkd/binkd_history.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "binkd/binkd_log.h"
#include "binkd/binkd_source.h"
#include "toolkit/shared_work.h"

namespace {

// Months told back into years: a line whose month lies well before the last
// line's begins a new year; one well after it is a late line of the old year.
class Years {
 public:
  Years() = default;
  Years(int year, int month) : year_(year), month_(month) {}
  // The year of a line of month, counted from the file's first year as 0.
  int Of(int month) {
    if (month_ == 0) {
      month_ = month;
    } else if (month_ - month >= 6) {
      ++year_;
      month_ = month;
    } else if (month - month_ >= 6) {
      return year_ - 1;
    } else {
      month_ = std::max(month_, month);
    }
    return year_;
  }
  int Last() const { return year_; }
  int LastMonth() const { return month_; }

 private:
  int year_ = 0;
  int month_ = 0;
};

// One line parsed, handed to sessions: one not binkd's is foreign, else its
// year is counted into lineYear. The whole read and the shares share it, so
// that both tell the same.
void HandLine(const std::optional<BinkdLine>& parsed, std::uint64_t start, std::uint64_t end, BinkdSessions& sessions,
              Years& counted, int& lineYear) {
  if (!parsed) {
    sessions.Foreign();
    return;
  }
  lineYear = counted.Of(parsed->month);
  sessions.Line(*parsed, start, end);
}

// The lines from offset on, each handed to sessions with its year counted
// into lineYear; a line none of binkd's is counted as foreign.
auto SessionLines(std::uint64_t offset, BinkdSessions& sessions, Years& counted, int& lineYear) {
  return SplitLines(
      offset,
      [&sessions, &counted, &lineYear](std::string_view line, std::uint64_t start, std::uint64_t end) {
        HandLine(ParseBinkdLine(line), start, end, sessions, counted, lineYear);
      },
      [&sessions] { sessions.Foreign(); });
}

struct FileYears {
  int lastYear = 0;  // the counted year of the file's last line
  int lastMonth = 0;
};

// The first pass: how many years the file's lines span, and the month they end in.
platform::Status CountYears(const std::string& path, FileYears& years) {
  Years counted;
  auto splitter = SplitLines(
      0,
      [&](std::string_view line, std::uint64_t, std::uint64_t) {
        if (int month = BinkdLineMonth(line)) counted.Of(month);
      },
      [] {});
  platform::Status status = ReadLogSource(path, splitter);
  years.lastYear = counted.Last();
  years.lastMonth = counted.LastMonth();
  return status;
}

class Collector {
 public:
  Collector(const HistoryFilter& filter, std::int32_t today, LogHistory& history)
      : filter_(filter), today_(today), history_(history) {}

  void Session(const BinkdSession& session, int year) {
    std::int32_t day = DayNumber({year, session.month, session.day});
    if (filter_.fromDay && day < *filter_.fromDay) return;
    bool ofNode = filter_.node.empty() || session.address == filter_.node;
    if (day > today_) {
      history_.futureRuns.Add(day);
      if (!filter_.node.empty() && ofNode) history_.nodeFutureRuns.Add(day);
      return;
    }
    if (history_.runs == 0 || day < history_.firstRunDay) history_.firstRunDay = day;
    if (history_.runs == 0 || day > history_.lastRunDay) history_.lastRunDay = day;
    ++history_.runs;
    if (session.broken.empty() && !session.failed) ++history_.runsWithoutProblem;
    if (!ofNode) return;
    if (!filter_.node.empty()) history_.nodeRuns.Add(day);
    if (!session.failed && session.broken.empty()) return;
    NodeHistory* node = Node(session.address.empty() ? "0:0/0.0" : session.address);
    if (node == nullptr) {
      history_.brokenOfUntrackedNodes += session.broken.size();
      return;
    }
    if (session.failed) ++node->failedSessions;
    for (const BrokenTransfer& broken : session.broken) {
      BrokenKind kind = broken.mailPacket ? kMailPacket : broken.received ? kFileReceived : kFileSent;
      ++node->broken[kind];
      if (!broken.mailPacket) node->files.Add(broken.name);
      node->lastBroken = std::max<std::int64_t>(node->lastBroken, std::int64_t{day} * 86400 + session.seconds);
    }
    if (!session.broken.empty()) KeepDays(history_.brokenPerDay, day, session.broken.size());
  }

 private:
  NodeHistory* Node(const std::string& address) {
    for (NodeHistory& node : history_.nodes) {
      if (node.address == address) return &node;
    }
    if (history_.nodes.size() == kMostNodes) return nullptr;
    history_.nodes.push_back({});
    history_.nodes.back().address = address;
    return &history_.nodes.back();
  }

  const HistoryFilter& filter_;
  std::int32_t today_;
  LogHistory& history_;
};

// The same but for the case of ASCII letters.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::vector<std::string> BinkdLogFiles(const std::string& logPath) {
  // One listing beside the log tells which rotated names are there, so that
  // only those are looked at; a listing that tells none, not even the log (a
  // directory that cannot be listed), leaves every name to be looked at.
  std::vector<std::string> beside = platform::ListNames(logPath + "*");
  const std::size_t stem = logPath.size() - std::min(logPath.size(), logPath.find_last_of("/\\:") + 1);
  auto listed = [&](std::string_view tail) {
    if (beside.empty()) return true;
    return std::any_of(beside.begin(), beside.end(), [&](const std::string& name) {
      return name.size() == stem + tail.size() && SameLetters(std::string_view(name).substr(stem), tail);
    });
  };
  std::vector<std::string> files;
  // logrotate's names, numbered from the newest, the older ones packed.
  for (int n = 99; n >= 1; --n) {
    for (std::string_view suffix : {"", ".gz"}) {
      std::string tail = ".";
      tail += std::to_string(n);
      tail += suffix;
      if (!listed(tail)) continue;
      std::string path = logPath + tail;
      platform::PathProbe probe = platform::Probe(path);
      if (probe.exists && probe.isFile) files.push_back(path);
    }
  }
  files.push_back(logPath);
  return files;
}

namespace {

constexpr unsigned kMostReaders = 16;
constexpr std::size_t kFeedSize = 256 * 1024;

// The month of the line that begins bytes, as a line that counts a month
// tells it; 0 when it tells none.
int MonthOfLineIn(std::string_view bytes) {
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (line.size() < bytes.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return BinkdLineMonth(line);
}

// The first line start at or after from: after an LF, or where data begin
// again after a hole; nothing within a line's room means none. month: what
// that line's month looks to be, 0 when the bytes read do not tell.
platform::Status LineStartAfter(platform::File& file, std::uint64_t from, std::uint64_t length,
                                std::optional<std::uint64_t>& start, int& month) {
  start.reset();
  month = 0;
  std::uint64_t dataStart = 0, dataEnd = 0;
  platform::Status status = platform::NextDataRegion(file, from, dataStart, dataEnd);
  if (!status.ok()) return status;
  if (dataStart > from) {
    if (dataStart < length) start = dataStart;
    return platform::Status::Ok();
  }
  char bytes[2 * LineSplitter::kLongest];
  std::size_t got = 0;
  std::uint64_t end = std::min({dataEnd, length, from + sizeof bytes});
  if (end <= from) return platform::Status::Ok();
  status = platform::ReadAt(file, from, bytes, static_cast<std::size_t>(end - from), got);
  if (!status.ok()) return status;
  const void* lf = std::memchr(bytes, '\n', got);
  if (lf != nullptr) {
    auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
    if (from + at < length) start = from + at;
    month = MonthOfLineIn(std::string_view(bytes + at, got - at));
  }
  return platform::Status::Ok();
}

// What the first and the last whole line of the file look to be of, 0 where the bytes do not tell.
platform::Status EndMonths(platform::File& file, std::uint64_t length, int& first, int& last) {
  char bytes[256];
  std::size_t got = 0;
  platform::Status status =
      platform::ReadAt(file, 0, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof bytes)), got);
  if (!status.ok()) return status;
  first = MonthOfLineIn(std::string_view(bytes, got));
  std::uint64_t from = length - std::min<std::uint64_t>(length, sizeof bytes);
  status = platform::ReadAt(file, from, bytes, static_cast<std::size_t>(length - from), got);
  if (!status.ok()) return status;
  // A last line without its end counts no month.
  std::string_view tail(bytes, got);
  std::size_t end = tail.rfind('\n');
  tail = tail.substr(0, end == std::string_view::npos ? 0 : end);
  std::size_t lf = tail.rfind('\n');
  last = lf == std::string_view::npos ? 0 : MonthOfLineIn(tail.substr(lf + 1));
  return platform::Status::Ok();
}

// How a share moves the count of years on, for each month the lines before it ended in.
struct YearSteps {
  int years[13] = {};
  int month[13] = {};
};

struct Share {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  int firstMonth = 0;  // as its first line looks, 0 unknown
  platform::Status status;
  YearSteps steps;
  // Where the count of years stands as its lines begin, counted from the
  // file's first line: guessed before they are read, then as counted.
  int startYear = 0;
  int startMonth = 0;
  LogHistory history;
  std::unique_ptr<BinkdSessions> sessions;
  std::vector<std::pair<BinkdSession, int>> doubtfulEnded;  // with their years
  std::vector<BinkdSessions::Begun> doubts;
};

// Lines of [from, to) of the file, fed in pieces so that the reader may stop early.
platform::Status FeedShare(platform::File& file, std::uint64_t from, std::uint64_t to, TextSink& splitter,
                           const std::function<bool()>& goOn) {
  for (std::uint64_t at = from; at < to && goOn(); at += kFeedSize) {
    platform::Status status = FeedRange(file, at, std::min(to, at + kFeedSize), splitter);
    if (!status.ok()) return status;
  }
  return platform::Status::Ok();
}

// The sessions of a share, read from where its start stands, into its own
// history; with countSteps, in the same pass, how it moves the count of
// years on from each month it could begin in (a month told again changes
// nothing, so only a change of month costs).
void ReadShareSessions(platform::File& file, bool first, bool last, int firstYear, const HistoryFilter& filter,
                       std::int32_t today, bool countSteps, Share& share) {
  Collector collector(filter, today, share.history);
  Years counted(share.startYear, share.startMonth);
  int lineYear = share.startYear;
  BinkdSessions sessions([&](const BinkdSession& session) {
    if (session.doubtful) {
      share.doubtfulEnded.emplace_back(session, firstYear + lineYear);
    } else {
      collector.Session(session, firstYear + lineYear);
    }
  });
  if (!first) sessions.ReadAsShare();
  Years steps[13];
  for (int m = 0; m < 13; ++m) steps[m] = Years(0, m);
  int lastMonth = -1;
  auto splitter = SplitLines(
      share.from,
      [&](std::string_view line, std::uint64_t start, std::uint64_t end) {
        std::optional<BinkdLine> parsed = ParseBinkdLine(line);
        if (countSteps) {
          int month = parsed ? parsed->month : BinkdLineMonth(line);
          if (month != 0 && month != lastMonth) {
            lastMonth = month;
            for (Years& years : steps) years.Of(month);
          }
        }
        HandLine(parsed, start, end, sessions, counted, lineYear);
      },
      [&sessions] { sessions.Foreign(); });
  share.status = FeedRange(file, share.from, share.to, splitter);
  // A last line without its end counts no month, as in the whole read.
  for (int m = 0; countSteps && m < 13; ++m) {
    share.steps.years[m] = steps[m].Last();
    share.steps.month[m] = steps[m].LastMonth();
  }
  if (last) splitter.Finish();
  share.history.skippedLines += sessions.ForeignLines();
  // What the handler took stays; the sessions still open go on to the next share.
  share.sessions = std::make_unique<BinkdSessions>([](const BinkdSession&) {});
  share.sessions->Adopt(sessions);
  share.doubts = sessions.Doubtful();
}

// Sessions still open at a share's end take their lines from the next one:
// replayed here, in the order of the shares, with the doubtful sessions of
// the share told apart: one begun while a carried session of its number was
// open is that session's rest.
void Stitch(platform::File& file, bool last, BinkdSessions& carried, int& carriedYear, Collector& collector,
            Share& share) {
  std::vector<bool> rest(share.doubts.size(), false);
  std::size_t next = 0;
  Years counted(share.startYear, share.startMonth);
  auto splitter = SplitLines(
      share.from,
      [&](std::string_view line, std::uint64_t start, std::uint64_t end) {
        if (carried.Empty()) return;
        std::optional<BinkdLine> parsed = ParseBinkdLine(line);
        if (!parsed) return;
        carriedYear = counted.Of(parsed->month);
        while (next < share.doubts.size() && share.doubts[next].start < start) ++next;
        for (; next < share.doubts.size() && share.doubts[next].start == start; ++next)
          rest[next] = carried.Holds(share.doubts[next].pid);
        carried.Line(*parsed, start, end);
      },
      [] {});
  if (!carried.Empty()) {
    platform::Status status = FeedShare(file, share.from, share.to, splitter, [&] { return !carried.Empty(); });
    if (!status.ok() && share.status.ok()) share.status = status;
    if (last) splitter.Finish();
  }
  for (const auto& [session, year] : share.doubtfulEnded) {
    bool isRest = false;
    for (std::size_t i = 0; i < share.doubts.size(); ++i) {
      if (share.doubts[i].start == session.start) isRest = rest[i];
    }
    if (!isRest) collector.Session(session, year);
  }
  for (std::size_t i = 0; i < share.doubts.size(); ++i) {
    if (rest[i]) share.sessions->Drop(share.doubts[i].pid, share.doubts[i].start);
  }
  carried.Adopt(*share.sessions);
  share.sessions.reset();
  share.doubtfulEnded.clear();
}

// The end of a file's last line is in the month of its stamp or before it.
platform::Status FirstYearOf(const std::string& path, const FileYears& years, int& firstYear) {
  int stampYear = 0, stampMonth = 0;
  platform::Status status = LogSourceStamp(path, stampYear, stampMonth);
  if (!status.ok()) return status;
  int endYear = years.lastMonth > stampMonth ? stampYear - 1 : stampYear;
  firstYear = endYear - years.lastYear;
  return platform::Status::Ok();
}

// The shares' sessions on threads into history, each share's read from the
// start it holds, merged and stitched in order. With guessed, each share
// also counts its steps of years, and one whose start was guessed wrong is
// read again from the start counted. Returns the failure of the first share
// that failed, in order.
platform::Status ReadSharesOnce(platform::File& file, const HistoryFilter& filter, std::int32_t today, int firstYear,
                                bool guessed, std::vector<Share>& shares, LogHistory& history, FileYears& years) {
  Collector collector(filter, today, history);
  int carriedYear = 0;
  BinkdSessions carried([&](const BinkdSession& session) { collector.Session(session, firstYear + carriedYear); });
  carried.ReadAsCarried();
  SharedWork shared;
  shared.items = shares.size();
  shared.threads = WorkThreads(kMostReaders);
  shared.ahead = 2 * shared.threads;
  int year = 0, month = 0;
  bool failed = false;
  auto read = [&](std::size_t i, bool countSteps) {
    ReadShareSessions(file, i == 0, i + 1 == shares.size(), firstYear, filter, today, countSteps, shares[i]);
  };
  shared.work = [&](std::size_t i) { read(i, guessed); };
  shared.inOrder = [&](std::size_t i) {
    Share& share = shares[i];
    if (failed || !share.status.ok()) {
      failed = true;
      return;
    }
    if (guessed && (share.startYear != year || share.startMonth != month)) {
      share.startYear = year;
      share.startMonth = month;
      share.history = LogHistory{};
      share.doubtfulEnded.clear();
      read(i, false);
      if (!share.status.ok()) {
        failed = true;
        return;
      }
    }
    year += share.steps.years[month];
    month = share.steps.month[month];
    MergeHistory(history, share.history);
    share.history = LogHistory{};
    Stitch(file, i + 1 == shares.size(), carried, carriedYear, collector, share);
  };
  ShareWork(shared);
  for (const Share& share : shares) {
    if (!share.status.ok()) return share.status;
  }
  years.lastYear = year;
  years.lastMonth = month;
  return platform::Status::Ok();
}

// One pass over the shares, each read from the start that the months of the
// shares' first lines tell; the count of years each share makes in the same
// pass proves the guess. A share guessed wrong is read again; where the
// file's first year comes out other than guessed, the shares are read again
// from their counted starts, as a first pass over the months alone and a
// second over the sessions would have read them.
platform::Status ReadShares(platform::File& file, const std::string& path, const HistoryFilter& filter,
                            std::int32_t today, int firstMonth, int lastMonth, std::vector<Share>& shares,
                            LogHistory& history) {
  Years guess;
  FileYears guessed;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (int month = i == 0 ? firstMonth : shares[i].firstMonth) guess.Of(month);
    shares[i].startYear = i == 0 ? 0 : guess.Last();
    shares[i].startMonth = i == 0 ? 0 : guess.LastMonth();
  }
  if (lastMonth != 0) guess.Of(lastMonth);
  guessed.lastYear = guess.Last();
  guessed.lastMonth = guess.LastMonth();
  int guessedFirstYear = 0;
  (void)FirstYearOf(path, guessed, guessedFirstYear);  // a failure is told below, as the count is

  const LogHistory before = history;
  FileYears years;
  platform::Status status = ReadSharesOnce(file, filter, today, guessedFirstYear, true, shares, history, years);
  if (!status.ok()) return status;
  int firstYear = 0;
  status = FirstYearOf(path, years, firstYear);
  if (!status.ok() || firstYear == guessedFirstYear) return status;
  history = before;
  for (Share& share : shares) {
    share.history = LogHistory{};
    share.doubtfulEnded.clear();
  }
  return ReadSharesOnce(file, filter, today, firstYear, false, shares, history, years);
}

// A plain log in shares on threads; false in ready when it is not one to share.
platform::Status ReadPlainLog(const std::string& path, const HistoryFilter& filter, std::int32_t today,
                              std::uint64_t shareSize, LogHistory& history, bool& ready) {
  ready = false;
  if (path.ends_with(".gz") || path.ends_with(".GZ")) return platform::Status::Ok();
  platform::File file;
  platform::Status status = platform::OpenReadOnly(path, file);
  if (!status.ok()) return platform::Status::Ok();  // told again, the same way, by the whole read
  std::optional<std::uint64_t> length;
  status = DataLength(file, length);
  std::vector<Share> shares;
  if (status.ok() && length && *length > shareSize) {
    shares.push_back({});
    for (std::uint64_t from = shareSize; from < *length && status.ok(); from += shareSize) {
      std::optional<std::uint64_t> start;
      int month = 0;
      status = LineStartAfter(file, from, *length, start, month);
      if (!start || *start <= shares.back().from) continue;
      shares.back().to = *start;
      shares.push_back({});
      shares.back().from = *start;
      shares.back().firstMonth = month;
    }
    shares.back().to = *length;
  }
  int firstMonth = 0, lastMonth = 0;
  if (status.ok() && shares.size() > 1) status = EndMonths(file, *length, firstMonth, lastMonth);
  if (status.ok() && shares.size() > 1) {
    ready = true;
    status = ReadShares(file, path, filter, today, firstMonth, lastMonth, shares, history);
  }
  platform::Status closed = platform::CloseFile(file);
  if (!ready) return platform::Status::Ok();
  return status.ok() ? closed : status;
}

}  // namespace

platform::Status ReadBinkdHistory(const std::vector<std::string>& files, const HistoryFilter& filter,
                                  std::int32_t today, LogHistory& history, std::string& failedPath,
                                  std::uint64_t shareSize) {
  Collector collector(filter, today, history);
  for (const std::string& path : files) {
    bool ready = false;
    platform::Status status = ReadPlainLog(path, filter, today, shareSize, history, ready);
    if (ready) {
      if (!status.ok()) {
        failedPath = path;
        return status;
      }
      continue;
    }
    FileYears years;
    status = CountYears(path, years);
    int firstYear = 0;
    if (status.ok()) status = FirstYearOf(path, years, firstYear);
    if (!status.ok()) {
      failedPath = path;
      return status;
    }
    // A session ends on the line being read, of the year that line is of.
    Years counted;
    int lineYear = 0;
    BinkdSessions sessions([&](const BinkdSession& session) { collector.Session(session, firstYear + lineYear); });
    auto splitter = SessionLines(0, sessions, counted, lineYear);
    status = ReadLogSource(path, splitter);
    splitter.Finish();
    history.skippedLines += sessions.ForeignLines();
    if (!status.ok()) {
      failedPath = path;
      return status;
    }
  }
  return platform::Status::Ok();
}
