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

// The lines from offset on, each handed to sessions with its year counted
// into lineYear; a line none of binkd's is counted as foreign.
LineSplitter SessionLines(std::uint64_t offset, BinkdSessions& sessions, Years& counted, int& lineYear) {
  return LineSplitter(
      offset,
      [&sessions, &counted, &lineYear](std::string_view line, std::uint64_t start, std::uint64_t end) {
        std::optional<BinkdLine> parsed = ParseBinkdLine(line);
        if (!parsed) {
          sessions.Foreign();
          return;
        }
        lineYear = counted.Of(parsed->month);
        sessions.Line(*parsed, start, end);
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
  LineSplitter splitter(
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

}  // namespace

std::vector<std::string> BinkdLogFiles(const std::string& logPath) {
  std::vector<std::string> files;
  // logrotate's names, numbered from the newest, the older ones packed.
  for (int n = 99; n >= 1; --n) {
    for (std::string_view suffix : {"", ".gz"}) {
      std::string path = logPath + "." + std::to_string(n) + std::string(suffix);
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

// The first line start at or after from: after an LF, or where data begin
// again after a hole; nothing within a line's room means none.
platform::Status LineStartAfter(platform::File& file, std::uint64_t from, std::uint64_t length,
                                std::optional<std::uint64_t>& start) {
  start.reset();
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
    std::uint64_t after = from + static_cast<std::uint64_t>(static_cast<const char*>(lf) - bytes) + 1;
    if (after < length) start = after;
  }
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
  platform::Status status;
  YearSteps steps;
  int startYear = 0;  // counted from the file's first line
  int startMonth = 0;
  LogHistory history;
  std::unique_ptr<BinkdSessions> sessions;
  std::vector<std::pair<BinkdSession, int>> doubtfulEnded;  // with their years
  std::vector<BinkdSessions::Begun> doubts;
};

// Lines of [from, to) of the file, fed in pieces so that the reader may stop early.
platform::Status FeedShare(platform::File& file, std::uint64_t from, std::uint64_t to, LineSplitter& splitter,
                           const std::function<bool()>& goOn) {
  for (std::uint64_t at = from; at < to && goOn(); at += kFeedSize) {
    platform::Status status = FeedRange(file, at, std::min(to, at + kFeedSize), splitter);
    if (!status.ok()) return status;
  }
  return platform::Status::Ok();
}

void CountShareYears(platform::File& file, Share& share) {
  Years counted[13];
  for (int m = 0; m < 13; ++m) counted[m] = Years(0, m);
  int last = -1;
  LineSplitter splitter(
      share.from,
      [&](std::string_view line, std::uint64_t, std::uint64_t) {
        int month = BinkdLineMonth(line);
        // A month told again changes nothing.
        if (month == 0 || month == last) return;
        last = month;
        for (Years& years : counted) years.Of(month);
      },
      [] {});
  // A last line without its end counts no month, as in the whole read.
  share.status = FeedShare(file, share.from, share.to, splitter, [] { return true; });
  for (int m = 0; m < 13; ++m) {
    share.steps.years[m] = counted[m].Last();
    share.steps.month[m] = counted[m].LastMonth();
  }
}

void ReadShareSessions(platform::File& file, bool first, bool last, int firstYear, const HistoryFilter& filter,
                       std::int32_t today, Share& share) {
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
  LineSplitter splitter = SessionLines(share.from, sessions, counted, lineYear);
  share.status = FeedShare(file, share.from, share.to, splitter, [] { return true; });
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
  LineSplitter splitter(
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

platform::Status ReadShares(platform::File& file, const HistoryFilter& filter, std::int32_t today,
                            std::vector<Share>& shares, LogHistory& history, FileYears& years,
                            const std::function<platform::Status(int&)>& firstYearOf) {
  SharedWork shared;
  shared.items = shares.size();
  shared.threads = WorkThreads(kMostReaders);
  shared.work = [&](std::size_t i) { CountShareYears(file, shares[i]); };
  ShareWork(shared);
  int year = 0, month = 0;
  for (Share& share : shares) {
    if (!share.status.ok()) return share.status;
    share.startYear = year;
    share.startMonth = month;
    year += share.steps.years[month];
    month = share.steps.month[month];
  }
  years.lastYear = year;
  years.lastMonth = month;
  int firstYear = 0;
  if (platform::Status status = firstYearOf(firstYear); !status.ok()) return status;

  Collector collector(filter, today, history);
  int carriedYear = 0;
  BinkdSessions carried([&](const BinkdSession& session) { collector.Session(session, firstYear + carriedYear); });
  carried.ReadAsCarried();
  shared.ahead = 2 * shared.threads;
  shared.work = [&](std::size_t i) {
    ReadShareSessions(file, i == 0, i + 1 == shares.size(), firstYear, filter, today, shares[i]);
  };
  shared.inOrder = [&](std::size_t i) {
    MergeHistory(history, shares[i].history);
    shares[i].history = LogHistory{};
    Stitch(file, i + 1 == shares.size(), carried, carriedYear, collector, shares[i]);
  };
  ShareWork(shared);
  for (const Share& share : shares) {
    if (!share.status.ok()) return share.status;
  }
  return platform::Status::Ok();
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
      status = LineStartAfter(file, from, *length, start);
      if (!start || *start <= shares.back().from) continue;
      shares.back().to = *start;
      shares.push_back({});
      shares.back().from = *start;
    }
    shares.back().to = *length;
  }
  if (status.ok() && shares.size() > 1) {
    ready = true;
    FileYears years;
    status = ReadShares(file, filter, today, shares, history, years,
                        [&](int& firstYear) { return FirstYearOf(path, years, firstYear); });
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
    LineSplitter splitter = SessionLines(0, sessions, counted, lineYear);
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
