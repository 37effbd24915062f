// --history --binkd: the report of binkd's own logs.
#include "run/binkd_history.h"

#include <optional>
#include <string_view>
#include <vector>

#include "binkd/binkd_history.h"
#include "binkd/binkd_log.h"
#include "history/history_data.h"
#include "history/history_report.h"
#include "platform/platform.h"
#include "run/failures.h"
#include "run/switches.h"

namespace {

// Turns the argument words into a filter and a view, has binkd's logs read through that filter,
// and writes the report's lines to the console. The words are judged first, so a wrong value ends
// with kBadLongOption before a log is read. ParseWords fills one Asked, whose days and node go
// both to the filter that limits the reading and to the view that shapes the report.
constexpr long kMostDays = 36500;

// Returns false so that ParseWords can tell the mistake and fail in one statement.
bool Refuse(const std::string& text) {
  platform::ErrorLine(Printable(text));
  return false;
}

// Five digits at most keep the sum within 99999, so it cannot overflow. "36500" passes, "36501",
// "0" and "-1" fail; after a failure days may hold a part of the number.
bool Days(std::string_view text, long& days) {
  if (text.empty() || text.size() > 5) return false;
  days = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    days = days * 10 + (c - '0');
  }
  return days >= 1 && days <= kMostDays;
}

// Zero days means that no --since was given, since Days accepts nothing below 1.
struct Asked {
  long days = 0;
  std::string node;
  ReportFormat format = ReportFormat::kText;
};

bool ParseWords(const std::vector<std::string>& words, Asked& asked) {
  for (std::size_t i = 0; i + 1 <= words.size(); ++i) {
    const std::string& word = words[i];
    bool hasValue = i + 1 < words.size();
    if (word == "--since") {
      if (!hasValue || !Days(words[i + 1], asked.days))
        return Refuse("--since takes a number of days, 1 to " + std::to_string(kMostDays));
      ++i;
    } else if (word == "--node") {
      std::optional<std::string> node = hasValue ? FullAddress(words[i + 1]) : std::nullopt;
      // An address with a domain ("@") is refused even where FullAddress can read it.
      if (!node || words[i + 1].find('@') != std::string::npos)
        return Refuse("--node takes a node's address, zone:net/node or zone:net/node.point");
      asked.node = *node;
      ++i;
    } else if (word == "--format") {
      std::optional<ReportFormat> format = hasValue ? FindReportFormat(words[i + 1]) : std::nullopt;
      if (!format) return Refuse("--format takes text, csv or json");
      asked.format = *format;
      ++i;
    }
  }
  return true;
}

}  // namespace

ExitStatus BinkdHistory(const std::string& logPath) {
  Asked asked;
  if (!ParseWords(platform::ArgumentWords(), asked)) return ExitStatus::kBadLongOption;
  platform::DateTime now = platform::Now();
  ReportView view;
  view.logPath = logPath;
  view.today = DayNumber({now.year, now.month, now.day});
  view.node = asked.node;
  view.blocks = platform::ConsoleDrawsBlocks();
  view.binkd = true;
  HistoryFilter filter;
  // Today counts as one of the days: --since 1 starts today, --since 7 six days earlier.
  if (asked.days != 0) view.fromDay = filter.fromDay = view.today - static_cast<std::int32_t>(asked.days - 1);
  filter.node = asked.node;

  LogHistory history;
  std::string failed;
  platform::Status read = ReadBinkdHistory(BinkdLogFiles(logPath), filter, view.today, history, failed);
  if (!read.ok()) {
    return Tell(NotRead(FailureKind::kBinkdLogUnread, failed, read));
  }
  // A reader that has left (a closed pipe) ends the report quietly.
  for (const std::string& line : ReportLines(history, view, asked.format)) {
    if (!platform::ConsoleLine(line).ok()) break;
  }
  return ExitStatus::kNoProblem;
}
