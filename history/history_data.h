// The report of --history as data, for monitoring and spreadsheets: CSV with
// one row per node, or JSON with the head, the rows and the days.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_report.h"
#include "history/log_history.h"

enum class ReportFormat { kText, kCsv, kJson };

// "text", "csv" or "json"; nothing for any other word.
std::optional<ReportFormat> FindReportFormat(std::string_view word);

// The report's lines in the format asked for.
std::vector<std::string> ReportLines(const LogHistory& history, const ReportView& view, ReportFormat format);

// The header line, then a row per node in the report's order, quoted as RFC
// 4180 quotes; texts in code page 437, as the console shows them. Without
// line ends.
std::vector<std::string> HistoryCsv(const LogHistory& history, const ReportView& view);

// One JSON object, in lines without their line ends: every text in ASCII,
// code page 437's characters and control bytes as \u escapes.
std::vector<std::string> HistoryJson(const LogHistory& history, const ReportView& view);
