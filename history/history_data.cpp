// The report of --history as data.
#include "history/history_data.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "dos/codepage.h"

namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

// Splits a count of seconds into day and time of day and drops the odd seconds: 90061 is day 1 and
// " 01:01". A negative moment stands for none and gives an empty text, which the CSV leaves as an
// empty field and the JSON turns into null.
std::string Moment(std::int64_t moment) {
  if (moment < 0) return "";
  auto seconds = static_cast<int>(moment % 86400);
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d", seconds / 3600, seconds / 60 % 60);
  return IsoDate(static_cast<std::int32_t>(moment / 86400)) + time;
}

// The rows in the text report's order: most broken first, then most repairs, then by address.
std::vector<const NodeHistory*> Ordered(const LogHistory& history) {
  // The pointers lead into history.nodes, so the result is valid only while that history lives and
  // its node list is unchanged.
  std::vector<const NodeHistory*> nodes;
  for (const NodeHistory& node : history.nodes) nodes.push_back(&node);
  auto repairs = [](const NodeHistory* n) {
    // The 64-bit start value makes the whole sum run in 64 bits.
    return std::accumulate(n->repairs.begin(), n->repairs.end(), std::uint64_t{0});
  };
  // A later key counts only when the earlier ones are equal: with 3 broken each, a node with 5
  // repairs comes before one with 2. Nodes equal in all three keep their order from the log
  // history.
  std::stable_sort(nodes.begin(), nodes.end(), [&](const NodeHistory* a, const NodeHistory* b) {
    if (a->Broken() != b->Broken()) return a->Broken() > b->Broken();
    if (repairs(a) != repairs(b)) return repairs(a) > repairs(b);
    return a->address < b->address;
  });
  return nodes;
}

// A field is quoted only if it holds a comma, a quote or a line end, and quotes inside it are
// doubled: a"b becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Gives "A.ZIP (3 to 5)" when the sure count is 3 and the upper one 5, or "A.ZIP (3)" when the
// error is 0. A node without names to show gives an empty text.
std::string Files(const NodeHistory& node, const char* between) {
  std::string names;
  // Sure counts only, as the report names them: a range where another name's may be in it.
  for (const FrequentNames::Place& place : FilesToName(node, FrequentNames::kPlaces).named) {
    if (!names.empty()) names += between;
    names += place.name + " (" + Number(place.Least());
    if (place.error != 0) names += " to " + Number(place.count);
    names += ")";
  }
  return names;
}

// The result is pure ASCII whatever bytes come in, so it does not depend on the encoding of the
// output.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Without this cast a byte from 0x80 up could be negative where char is signed, and would be
    // taken for a control byte below 0x20.
    auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // An escape takes six characters and the closing NUL, so 8 bytes are enough for values up to
      // 0xFFFF.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x",
                    static_cast<unsigned>(byte < 0x20 || byte == 0x7F ? byte : dos::DrawnCharacter(byte)));
      out += escape;
    }
  }
  return out + "\"";
}

std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : Json(text); }

}  // namespace

// The match is exact, case included: "JSON" gives no format, and the caller has to deal with that.
std::optional<ReportFormat> FindReportFormat(std::string_view word) {
  if (word == "text") return ReportFormat::kText;
  if (word == "csv") return ReportFormat::kCsv;
  if (word == "json") return ReportFormat::kJson;
  return std::nullopt;
}

std::vector<std::string> ReportLines(const LogHistory& history, const ReportView& view, ReportFormat format) {
  switch (format) {
    case ReportFormat::kCsv: return HistoryCsv(history, view);
    case ReportFormat::kJson: return HistoryJson(history, view);
    // Text leaves the switch and shares the return below it, which also serves as the fallback for
    // any other value.
    case ReportFormat::kText: break;
  }
  return HistoryReport(history, view);
}

std::vector<std::string> HistoryCsv(const LogHistory& history, const ReportView& view) {
  std::vector<std::string> lines;
  // The header must keep the same columns in the same order as the rows built below, seven for
  // binkd and nine otherwise; a column added to one needs its match in the other.
  lines.push_back(view.binkd ? "node,received,sent,mail_packets,sessions_failed,last_broken,files"
                             : "node,received,sent,mail_packets,polls,requests,sends,last_broken,files");
  for (const NodeHistory* node : Ordered(history)) {
    std::string row = CsvField(node->address) + "," + Number(node->broken[kFileReceived]) + "," +
                      Number(node->broken[kFileSent]) + "," + Number(node->broken[kMailPacket]) + ",";
    if (view.binkd) {
      row += Number(node->failedSessions) + ",";
    } else {
      row += Number(node->repairs[kPoll]) + "," + Number(node->repairs[kRequest]) + "," + Number(node->repairs[kSend]) +
             ",";
    }
    // The names are joined by "; " to keep them apart from the column commas, and the joined text
    // is still quoted if a name itself needs it.
    row += Moment(node->lastBroken) + "," + CsvField(Files(*node, "; "));
    lines.push_back(row);
  }
  return lines;
}

// The lines together form one JSON object. Commas and brackets are placed by hand, so a member
// added at the end or taken out must leave no comma before a closing bracket.
std::vector<std::string> HistoryJson(const LogHistory& history, const ReportView& view) {
  std::vector<std::string> lines;
  const char* runs = view.binkd ? "sessions" : "runs";
  lines.push_back("{");
  lines.push_back("  \"log\": " + Json(view.logPath) + ",");
  lines.push_back(std::string("  \"kind\": ") + (view.binkd ? "\"binkd\"" : "\"activity\"") + ",");
  lines.push_back("  \"since\": " + (view.fromDay ? Json(IsoDate(*view.fromDay)) : std::string("null")) + ",");
  lines.push_back("  \"node\": " + JsonOrNull(view.node) + ",");
  lines.push_back(std::string("  \"") + runs + "\": " + Number(history.runs) + ",");
  lines.push_back("  \"without_problem\": " + Number(history.runsWithoutProblem) + ",");
  // With no runs counted there is no first or last day to name, so both become null.
  lines.push_back("  \"first_day\": " + (history.runs ? Json(IsoDate(history.firstRunDay)) : std::string("null")) +
                  ",");
  lines.push_back("  \"last_day\": " + (history.runs ? Json(IsoDate(history.lastRunDay)) : std::string("null")) + ",");
  lines.push_back(std::string("  \"dated_after_today\": ") + Number(history.futureRuns.count) + ",");
  lines.push_back("  \"skipped_lines\": " + Number(history.skippedLines) + ",");
  std::vector<const NodeHistory*> nodes = Ordered(history);
  lines.push_back("  \"nodes\": [");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeHistory& node = *nodes[i];
    std::string row = "    {\"node\": " + Json(node.address) + ", \"received\": " + Number(node.broken[kFileReceived]) +
                      ", \"sent\": " + Number(node.broken[kFileSent]) +
                      ", \"mail_packets\": " + Number(node.broken[kMailPacket]);
    if (view.binkd) {
      row += ", \"sessions_failed\": " + Number(node.failedSessions);
    } else {
      row += ", \"polls\": " + Number(node.repairs[kPoll]) + ", \"requests\": " + Number(node.repairs[kRequest]) +
             ", \"sends\": " + Number(node.repairs[kSend]);
    }
    row += ", \"last_broken\": " + JsonOrNull(Moment(node.lastBroken)) + ", \"files\": [";
    bool first = true;
    // "count" is the number that is certain; "at_most" is added only when the count has an error,
    // so a reader can take its absence to mean an exact count.
    for (const FrequentNames::Place& place : FilesToName(node, FrequentNames::kPlaces).named) {
      row +=
          std::string(first ? "" : ", ") + "{\"name\": " + Json(place.name) + ", \"count\": " + Number(place.Least());
      if (place.error != 0) row += ", \"at_most\": " + Number(place.count);
      row += "}";
      first = false;
    }
    row += "]}";
    // JSON allows no comma after the last element, and with no nodes the list is simply empty.
    if (i + 1 < nodes.size()) row += ",";
    lines.push_back(row);
  }
  lines.push_back("  ],");
  lines.push_back("  \"days\": [");
  // Counts the days still to come, as the loop has no index: with 3 days it falls to 2, 1 and 0,
  // and the last gets no comma.
  std::size_t left = history.brokenPerDay.size();
  for (const auto& [day, count] : history.brokenPerDay) {
    lines.push_back("    {\"day\": " + Json(IsoDate(day)) + ", \"broken\": " + Number(count) + "}" +
                    (--left > 0 ? "," : ""));
  }
  lines.push_back("  ]");
  lines.push_back("}");
  return lines;
}
