// The activity log of arbitrary bytes, read back for --history. Read in one
// piece, in pieces of any size and from its file it gives the same counts,
// and no line of the report holds a control byte, whatever the log held.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "history/history_report.h"
#include "history/log_history.h"

namespace {

LogHistory Scan(std::string_view log, std::size_t piece) {
  HistoryScanner scanner({});
  for (std::size_t at = 0; at < log.size(); at += piece) scanner.Feed(log.substr(at, piece));
  scanner.Finish();
  return scanner.History();
}

bool SameCounts(const LogHistory& a, const LogHistory& b) {
  if (a.runs != b.runs || a.runsWithoutProblem != b.runsWithoutProblem || a.skippedLines != b.skippedLines ||
      a.brokenPerDay != b.brokenPerDay || a.nodes.size() != b.nodes.size())
    return false;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    if (a.nodes[i].address != b.nodes[i].address || a.nodes[i].broken != b.nodes[i].broken ||
        a.nodes[i].repairs != b.nodes[i].repairs || a.nodes[i].lastBroken != b.nodes[i].lastBroken)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view log = fuzz::Bytes(data, size);
  LogHistory whole = Scan(log, log.size() + 1);
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    if (!SameCounts(Scan(log, piece), whole)) fuzz::Fail("pieces of the log give other counts");
  }
  LogHistory read;
  std::string path = fuzz::WriteScratchFile("XFERWAT.LOG", log);
  if (ReadActivityHistory(path, {}, read).error() != 0) fuzz::Fail("the log's file cannot be read");
  if (!SameCounts(read, whole)) fuzz::Fail("the file gives other counts than its bytes");
  ReportView view;
  view.logPath = "C:\\FD\\XFERWAT.LOG";
  view.today = DayNumber({2026, 12, 20});
  for (bool blocks : {false, true}) {
    view.blocks = blocks;
    for (const std::string& line : HistoryReport(whole, view)) {
      for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) fuzz::Fail("a report line holds a control byte");
      }
    }
  }
  return 0;
}
