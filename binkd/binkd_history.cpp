// binkd's own logs read back for --history.
#include "binkd/binkd_history.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "binkd/binkd_log.h"
#include "binkd/binkd_source.h"

namespace {

// Months told back into years: a line whose month lies well before the last
// line's begins a new year; one well after it is a late line of the old year.
class Years {
 public:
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

platform::Status ReadBinkdHistory(const std::vector<std::string>& files, const HistoryFilter& filter,
                                  std::int32_t today, LogHistory& history, std::string& failedPath) {
  Collector collector(filter, today, history);
  for (const std::string& path : files) {
    FileYears years;
    platform::Status status = CountYears(path, years);
    int stampYear = 0, stampMonth = 0;
    if (status.ok()) status = LogSourceStamp(path, stampYear, stampMonth);
    if (!status.ok()) {
      failedPath = path;
      return status;
    }
    // The last line was written in the month of the stamp or before it.
    int endYear = years.lastMonth > stampMonth ? stampYear - 1 : stampYear;
    int firstYear = endYear - years.lastYear;
    // A session ends on the line being read, of the year that line is of.
    Years counted;
    int lineYear = 0;
    BinkdSessions sessions([&](const BinkdSession& session) { collector.Session(session, firstYear + lineYear); });
    LineSplitter splitter(
        0,
        [&](std::string_view line, std::uint64_t start, std::uint64_t end) {
          std::optional<BinkdLine> parsed = ParseBinkdLine(line);
          if (!parsed) {
            sessions.Foreign();
            return;
          }
          lineYear = counted.Of(parsed->month);
          sessions.Line(*parsed, start, end);
        },
        [&] { sessions.Foreign(); });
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
