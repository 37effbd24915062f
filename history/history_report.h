// The answer of --history: a head line, a row per node, a chart per day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/log_history.h"

struct ReportView {
  std::string logPath;                  // as the sysop knows it, a DOS path
  std::optional<std::int32_t> fromDay;  // --since: the first day shown
  std::int32_t today = 0;
  std::string node;     // --node: its full address text
  bool blocks = false;  // the chart in code page 437's block characters
  bool binkd = false;   // binkd's own logs: sessions for runs, failed sessions for repairs
};

// The files of a row: its first few names.
inline constexpr std::size_t kNamesShown = 3;

// The files of a node that may be named, at most most of them, most often
// first: each only while it surely broke at least as often as every name
// after it, so that none is left out for one that broke less. restAtMost
// bounds the others when some are held back.
struct SureFiles {
  std::vector<FrequentNames::Place> named;
  bool heldBack = false;
  std::uint64_t restAtMost = 0;
};
SureFiles FilesToName(const NodeHistory& node, std::size_t most);

// "2026-12-20", and with seconds into the day "2026-12-20 09:05".
std::string IsoDate(std::int32_t day);

// The report's lines in code page 437, without their line ends.
std::vector<std::string> HistoryReport(const LogHistory& history, const ReportView& view);
