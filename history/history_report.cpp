// The report of --history. Everything in it that came from the log (node
// addresses, file names) the console shows as it shows remote bytes anywhere.
#include "history/history_report.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Takes a moment of zero or more, counted in seconds as the scanner builds lastBroken: the day
// times 86400 plus the second of the day. 32700 seconds into a day give " 09:05": 32700 / 3600 is
// 9, and 32700 / 60 is 545, which leaves 5 over whole hours. Rows keeps negative moments away from
// here.
std::string Moment(std::int64_t moment) {
  auto day = static_cast<std::int32_t>(moment / 86400);
  auto seconds = static_cast<int>(moment % 86400);
  char time[16];  // wide enough for any two ints, so nothing is cut
  std::snprintf(time, sizeof time, " %02d:%02d", seconds / 3600, seconds / 60 % 60);
  return IsoDate(day) + time;
}

// The text begins with a blank, so that callers append it straight after a count or a comma.
std::string Period(std::int32_t first, std::int32_t last) {
  return first == last ? " on " + IsoDate(first) : " from " + IsoDate(first) + " to " + IsoDate(last);
}

// Runs of a clock set wrong are named, apart from the period they would stretch.
std::string Future(const RunSpan& future) {
  // Empty when there are none, so callers append the result without asking first.
  if (future.count == 0) return "";
  return ", and " + Plural(future.count, "run", "runs") + " dated after today," +
         Period(future.firstDay, future.lastDay);
}

std::string HeadLine(const LogHistory& history, const ReportView& view) {
  // binkd's sessions stand where the activity log's runs do.
  const char* one = view.binkd ? "session" : "run";
  const char* many = view.binkd ? "sessions" : "runs";
  std::string line = (view.binkd ? "binkd's log " : "Activity log ") + view.logPath + ": ";
  if (!view.node.empty()) {
    // The log names a node only in what broke and in the repairs.
    const RunSpan& runs = history.nodeRuns;
    // history.runs counts the runs whether or not they name the node, while nodeRuns holds just
    // those that do. Together they read like "3 of 12 runs with" the node, and the period is that
    // of the 3.
    std::string all = Plural(history.runs, one, many) + " with " + view.node;
    if (runs.count == 0) {
      line += "none of " + all;
    } else {
      line += std::to_string(runs.count) + " of " + all + "," + Period(runs.firstDay, runs.lastDay);
    }
    line += Future(history.nodeFutureRuns);
  } else if (history.runs == 0) {
    // Runs dated after today are not in history.runs. When there are some, a bare "no runs" would
    // contradict the clause that follows, hence "up to today".
    line += std::string("no ") + many + (history.futureRuns.count == 0 ? "" : " up to today");
    line += Future(history.futureRuns);
  } else {
    line += Plural(history.runs, one, many);
    line += Period(history.firstRunDay, history.lastRunDay);
    line += ", " + std::to_string(history.runsWithoutProblem) + " without a problem";
    line += Future(history.futureRuns);
  }
  if (view.fromDay) line += " (since " + IsoDate(*view.fromDay) + ")";
  return line;
}

// A count that may hold other names' is shown as the range it lies in.
std::string Names(const NodeHistory& node) {
  SureFiles files = FilesToName(node, kNamesShown);
  std::string names;
  for (const FrequentNames::Place& place : files.named) {
    if (!names.empty()) names += ", ";
    names += place.name + " (" + std::to_string(place.Least());
    // A place with an error took over the count of the name it pushed out, so its own share is
    // known only as a range. With no error the single number is exact.
    if (place.error != 0) names += " to " + std::to_string(place.count);
    names += ")";
  }
  // With nothing sure enough to name, the text reads "names at most 5 each"; after a named file it
  // goes on with ", others at most 5 each".
  if (files.heldBack) {
    names += names.empty() ? "names" : ", others";
    names += " at most " + std::to_string(files.restAtMost) + " each";
  }
  return names;
}

void Rows(const LogHistory& history, const ReportView& view, std::vector<std::string>& lines) {
  // Pointers are sorted rather than the nodes, as history is const and the nodes need no copying.
  std::vector<const NodeHistory*> nodes;
  for (const NodeHistory& node : history.nodes) nodes.push_back(&node);
  std::sort(nodes.begin(), nodes.end(), [](const NodeHistory* a, const NodeHistory* b) { return RowBefore(*a, *b); });
  if (nodes.empty()) {
    lines.push_back(view.node.empty() ? "No broken transfers." : "No broken transfers of " + view.node + ".");
    return;
  }
  if (view.binkd) {
    lines.push_back("                          broken transfers  sessions");
    lines.push_back("Node                       Rcvd  Sent  Mail  Failed  Last broken       Files most often broken");
  } else {
    lines.push_back("                          broken transfers   repairs written");
    lines.push_back(
        "Node                       Rcvd  Sent  Mail  Poll   Req  Send  Last broken       Files most often broken");
  }
  for (const NodeHistory* node : nodes) {
    char counts[64];
    std::snprintf(counts, sizeof counts, "%5llu %5llu %5llu %5llu %5llu %5llu",
                  static_cast<unsigned long long>(node->broken[kFileReceived]),
                  static_cast<unsigned long long>(node->broken[kFileSent]),
                  static_cast<unsigned long long>(node->broken[kMailPacket]),
                  static_cast<unsigned long long>(node->repairs[kPoll]),
                  static_cast<unsigned long long>(node->repairs[kRequest]),
                  static_cast<unsigned long long>(node->repairs[kSend]));
    // binkd's rows have one column of failed sessions in place of the three repair columns, so the
    // text just built is replaced whole.
    if (view.binkd) {
      std::snprintf(counts, sizeof counts, "%5llu %5llu %5llu  %6llu",
                    static_cast<unsigned long long>(node->broken[kFileReceived]),
                    static_cast<unsigned long long>(node->broken[kFileSent]),
                    static_cast<unsigned long long>(node->broken[kMailPacket]),
                    static_cast<unsigned long long>(node->failedSessions));
    }
    std::string row = node->address;
    // A short address is padded to 25 characters; a longer one stays whole and pushes its row to
    // the right.
    row.resize(std::max<std::size_t>(row.size(), 25), ' ');
    row += counts;
    row += "  ";
    // A node can have a row for its repairs alone; a negative lastBroken then shows as "-".
    std::string last = node->lastBroken < 0 ? "-" : Moment(node->lastBroken);
    // Sixteen is the length of "2026-12-20 09:05", which keeps the file names in one column. Where
    // no names follow, the padding is stripped again below.
    last.resize(16, ' ');
    row += last;
    std::string names = Names(*node);
    if (!names.empty()) row += "  " + names;
    while (!row.empty() && row.back() == ' ') row.pop_back();
    lines.push_back(row);
  }
  std::string broken = Plural(history.brokenOfUntrackedNodes, "broken transfer", "broken transfers");
  // With nodesLeftOut set, the number of further nodes is not known and they may have broken more
  // than those shown. Once ReadHistory has gone through the addresses in shares, it has kept the
  // first rows by RowBefore, so the count and the bound by the last row both hold.
  if (history.nodesLeftOut) {
    lines.push_back("and " + broken + " of further nodes, more than one report counts apart");
  } else if (history.nodesWithoutRow != 0) {
    lines.push_back("and " + broken + " of " + Plural(history.nodesWithoutRow, "further node", "further nodes") +
                    ", none more than the last row");
  }
}

// No count, 1, 2, 3 or 4, 5 or more.
int Level(std::uint64_t count) { return count == 0 ? 0 : count <= 2 ? static_cast<int>(count) : count <= 4 ? 3 : 4; }

void Chart(const LogHistory& history, const ReportView& view, std::vector<std::string>& lines) {
  std::int32_t first = view.fromDay ? *view.fromDay : history.firstRunDay;
  // With a first day given the chart runs up to today, even over days without runs. The maximum
  // keeps the end from falling before a first day that lies in the future.
  std::int32_t last = view.fromDay ? std::max(view.today, first) : history.lastRunDay;
  if (!view.fromDay && history.runs == 0 && history.brokenPerDay.empty()) return;
  // A broken transfer can lie outside the days of the runs, as a run is counted on its header's
  // day. One started at 23:50 that breaks a file at 00:10 has it on the next day, and the chart
  // must reach that far.
  if (!history.brokenPerDay.empty()) {
    if (!view.fromDay && (history.runs == 0 || history.brokenPerDay.begin()->first < first))
      first = history.brokenPerDay.begin()->first;
    last = std::max(last, history.brokenPerDay.rbegin()->first);
  }
  // Weeks from Monday; a very long period shows its end.
  std::int32_t monday = first - (WeekdayOfDay(first) + 6) % 7;
  std::int32_t mostDays = kMostChartLines * kWeeksPerLine * 7;
  // WeekdayOfDay gives 0 for Sunday, so adding 6 modulo 7 counts the days since Monday: Thursday,
  // 4, goes back 3. Stepping back mostDays - 7 from the last week's Monday leaves exactly
  // kMostChartLines lines, the last day's week being the final one.
  if (last - monday >= mostDays) monday = last - (WeekdayOfDay(last) + 6) % 7 - (mostDays - 7);
  first = std::max(first, monday);

  // Both tables are indexed by Level, 0 to 4, and the legend below spells out the same steps; the
  // three change together.
  static constexpr const char* kPlain[5] = {".", "-", "+", "*", "#"};
  static constexpr const char* kBlocks[5] = {"\xFA", "\xB0", "\xB1", "\xB2", "\xDB"};
  const char* const* marks = view.blocks ? kBlocks : kPlain;
  lines.push_back("");
  lines.push_back(std::string("Broken transfers per day, ") + IsoDate(first) + " to " + IsoDate(last) + " (" +
                  marks[0] + " none, " + marks[1] + " 1, " + marks[2] + " 2, " + marks[3] + " 3 or 4, " + marks[4] +
                  " 5 or more):");
  // The days are visited in rising order, so this iterator only moves forward and the map is
  // walked once.
  auto perDay = history.brokenPerDay.lower_bound(first);
  for (std::int32_t week = monday; week <= last; week += 7 * kWeeksPerLine) {
    std::string line = IsoDate(week) + " ";
    for (std::int32_t day = week; day < week + 7 * kWeeksPerLine && day <= last; ++day) {
      if ((day - week) % 7 == 0) line += ' ';
      std::uint64_t count = 0;
      while (perDay != history.brokenPerDay.end() && perDay->first < day) ++perDay;
      if (perDay != history.brokenPerDay.end() && perDay->first == day) count = perDay->second;
      // Days of the first week before the period are blanks, not the mark for none, which keeps
      // the weekdays in their columns.
      line += day < first ? " " : marks[Level(count)];
    }
    lines.push_back(line);
  }
}

}  // namespace

SureFiles FilesToName(const NodeHistory& node, std::size_t most) {
  std::vector<FrequentNames::Place> held = node.files.Top(FrequentNames::kPlaces);
  // The highest count that a name from this place on may have, names without a place included
  // through Unheld().
  auto mostOfTheRest = [&](std::size_t from) {
    std::uint64_t bound = node.files.Unheld();
    for (std::size_t i = from; i < held.size(); ++i) bound = std::max(bound, held[i].count);
    return bound;
  };
  SureFiles files;
  while (files.named.size() < held.size() && files.named.size() < most) {
    const FrequentNames::Place& place = held[files.named.size()];
    // Say the held counts are 9, 5 and 4, their Least() 9, 2 and 4, and Unheld() is 3. The first
    // is named, as 9 is not below 5. The second is not, as 2 is below 4, and the loop ends there
    // even though the third is surer. restAtMost then becomes 5.
    if (place.Least() < mostOfTheRest(files.named.size() + 1)) break;
    files.named.push_back(place);
  }
  // While no name has lost its place, Unheld() is 0 and the counts are exact, so nothing is held
  // back. Nor is it when the row already has all the names asked for.
  files.heldBack = files.named.size() < most && node.files.Unheld() != 0;
  files.restAtMost = mostOfTheRest(files.named.size());
  return files;
}

std::string IsoDate(std::int32_t day) {
  CivilDate date = DateOfDay(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::vector<std::string> HistoryReport(const LogHistory& history, const ReportView& view) {
  std::vector<std::string> lines;
  lines.push_back(HeadLine(history, view));
  if (history.skippedLines != 0) {
    lines.push_back("Skipped " + Plural(history.skippedLines, "line", "lines") +
                    " that xferwat did not write: foreign, torn or binary");
  }
  if (!view.node.empty()) lines.push_back("Node " + view.node + " alone");
  lines.push_back("");
  Rows(history, view, lines);
  // Chart adds its own blank line in front, since it may add nothing at all.
  Chart(history, view, lines);
  return lines;
}
