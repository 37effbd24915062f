// What the activity log remembers: every run's block read back in one pass,
// into counts per node and per day that do not grow with the log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "sidefiles/log_entries.h"

// Days counted from 1 January 1970; a moment is a day and the seconds into it.
struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};
std::int32_t DayNumber(const CivilDate& date);
CivilDate DateOfDay(std::int32_t dayNumber);
int WeekdayOfDay(std::int32_t dayNumber);  // 0 Sunday

// Which part of the log counts: entries from fromDay on (none: all), and
// one node's address text in its full form ("2:246/1.0"; empty: every node).
// Runs dated after today (none: no such day) are told apart: a wrong clock.
// The nodes counted apart are those of one of so many shares of the
// addresses, for a log that names more nodes than one pass keeps.
struct HistoryFilter {
  std::optional<std::int32_t> fromDay;
  std::string node;
  std::optional<std::int32_t> today;
  std::uint32_t addressShares = 1;  // a power of two
  std::uint32_t addressShare = 0;
};

// Runs counted, and the days of the first and the last.
struct RunSpan {
  std::uint64_t count = 0;
  std::int32_t firstDay = 0;  // valid when count > 0
  std::int32_t lastDay = 0;
  void Add(std::int32_t day, std::uint64_t runs = 1);
  void Add(const RunSpan& other);
};

// The files a node broke most often, in a fixed number of places: exact
// while the node broke no more distinct names than there are places; beyond,
// a new name takes the place of the least counted (the space-saving count),
// and every place knows how much of its count may be another name's.
class FrequentNames {
 public:
  static constexpr std::size_t kPlaces = 8;
  struct Place {
    std::string name;
    std::uint64_t count = 0;  // at most this often
    std::uint64_t error = 0;  // at least count - error times
    std::uint64_t Least() const { return count - error; }
  };
  void Add(std::string_view name);
  // Adds what other counted of the text after this one's.
  void Merge(const FrequentNames& other);
  // Most often first; names of the same count in byte order.
  std::vector<Place> Top(std::size_t count) const;
  // How often a name held in no place broke at most; 0 while every count is exact.
  std::uint64_t Unheld() const { return unheld_; }

 private:
  std::array<Place, kPlaces> places_{};
  std::uint64_t unheld_ = 0;
};

struct NodeHistory {
  std::string address;
  std::array<std::uint64_t, kBrokenKinds> broken{};
  std::array<std::uint64_t, kRepairKinds> repairs{};
  std::int64_t lastBroken = -1;  // day * 86400 + seconds; -1 none
  FrequentNames files;
  std::uint64_t failedSessions = 0;  // binkd's logs: sessions that did not end OK
  std::uint64_t Broken() const { return broken[kFileReceived] + broken[kFileSent] + broken[kMailPacket]; }
};

struct LogHistory {
  // Runs dated up to today.
  std::uint64_t runs = 0;
  std::uint64_t runsWithoutProblem = 0;
  std::int32_t firstRunDay = 0;  // valid when runs > 0
  std::int32_t lastRunDay = 0;
  RunSpan futureRuns;                                  // dated after today
  RunSpan nodeRuns;                                    // of those up to today, the runs naming the filter's node
  RunSpan nodeFutureRuns;                              // and of those after today
  std::uint64_t skippedLines = 0;                      // foreign, torn or binary lines, 0x1A marks
  std::vector<NodeHistory> nodes;                      // in the order of their first entry
  std::uint64_t brokenOfUntrackedNodes = 0;            // of the nodes without a row
  std::uint64_t nodesWithoutRow = 0;                   // when none was left out
  bool nodesLeftOut = false;                           // more nodes than one pass keeps
  std::map<std::int32_t, std::uint64_t> brokenPerDay;  // the newest kDaysKept days at most
};

// The days a report can show, the newest last; older counts per day are
// dropped as they fall out of it, so that the days kept stay this many.
inline constexpr int kWeeksPerLine = 8;
inline constexpr int kMostChartLines = 104;
inline constexpr std::int32_t kDaysKept = kMostChartLines * kWeeksPerLine * 7 + 7;
// Adds count to day's, then drops the days too old to be shown.
void KeepDays(std::map<std::int32_t, std::uint64_t>& perDay, std::int32_t day, std::uint64_t count);

// Nodes kept apart in one pass and rows shown, a power of two.
inline constexpr std::size_t kMostNodes = 4096;
// Shares of the addresses a log naming more nodes is read in, at most.
inline constexpr std::uint32_t kMostAddressShares = 64;

// The order of the rows: most broken transfers first, then most repairs,
// then by address.
bool RowBefore(const NodeHistory& a, const NodeHistory& b);
// A line longer than this is none the program writes.
inline constexpr std::size_t kLongestLine = 1024;

// Reads the log's lines as they come, in pieces of any size. The program's
// lines end in CR LF; a CR alone or an LF alone ends a line too, so that a
// line torn or edited elsewhere is skipped alone, and a log of CR ends
// reads as one of CR LF ends, whatever the pieces.
class HistoryScanner {
 public:
  explicit HistoryScanner(HistoryFilter filter);
  void Feed(std::string_view bytes);
  // length bytes of zero, as a hole of a sparse file reads, without the bytes.
  void FeedZeros(std::uint64_t length);
  // The end of the text: a last line without its end counts.
  void Finish();
  const LogHistory& History() const { return history_; }

 private:
  void EndLine(std::string_view piece);
  void Line(std::string_view line);
  bool Ours(std::string_view line);
  bool Header(std::string_view line);
  void StartBlock(std::int32_t day);
  void NamedNode();
  bool Entry(std::string_view line);
  bool Broken(BrokenKind kind, std::string_view address, std::string_view file);
  bool Repair(RepairKind kind, std::string_view address);
  NodeHistory* Node(std::string_view address, bool& leftOut);
  bool KnownAddress(std::string_view address);
  void FlushDay();

  HistoryFilter filter_;
  LogHistory history_;
  std::vector<std::int32_t> places_;  // of nodes by their address; -1 free
  NodeHistory* known_ = nullptr;      // the node of the entry being read, when it has one
  std::uint32_t knownHash_ = 0;       // and the hash of its address
  std::int32_t lastKnown_ = -1;       // the node last found or added; -1 none
  std::string carry_;                 // a line begun in an earlier piece
  bool carryTooLong_ = false;
  // The block being read.
  bool inBlock_ = false;
  bool runShown_ = false;
  bool runWithoutProblem_ = false;
  bool runInFuture_ = false;
  bool runNamedNode_ = false;
  std::int32_t blockDay_ = 0;
  std::int32_t day_ = 0;
  int lastSeconds_ = 0;
  int lastDateOrder_ = 1;
  std::string lastHeader_;  // the last header as written after its hyphens, and its day
  std::int32_t lastDay_ = 0;
  // Broken transfers of the day last counted, not yet in brokenPerDay.
  std::int32_t pendingDay_ = 0;
  std::uint64_t pendingCount_ = 0;
};

// Adds what part, the history of the text after history's, found to history.
void MergeHistory(LogHistory& history, const LogHistory& part);

// A log is read in shares of about this size, one reader each at a time, so
// that a small log starts no thread and a large one as many as pay.
inline constexpr std::uint64_t kHistoryShareSize = 32u << 20;

// The length of the file's text as its data regions tell it; nothing when
// the host cannot tell where they end.
platform::Status DataLength(platform::File& file, std::optional<std::uint64_t>& length);

// Reads [from, to) of the file through buffer, region by region: hole(at,
// dataStart) before each region (dataStart may not be past at), bytes with
// each read; a file that ends before to ends the range.
platform::Status ReadDataRegions(platform::File& file, std::uint64_t from, std::uint64_t to, std::vector<char>& buffer,
                                 const std::function<void(std::uint64_t, std::uint64_t)>& hole,
                                 const std::function<void(std::string_view)>& bytes);

// Reads the activity log at dosPath from its start to its end, holes
// unread. Returns 0, or the failure of opening or reading it. shareSize is
// the size of the shares that readers take (kHistoryShareSize; tests make
// it small).
platform::Status ReadActivityHistory(std::string_view dosPath, const HistoryFilter& filter, LogHistory& history,
                                     std::uint64_t shareSize = kHistoryShareSize);

// The same, read again as often as it takes for the rows to be exact: a log
// naming more nodes than one pass keeps is read once per share of the
// addresses, and the kMostNodes rows that come first in their order stay.
// Beyond kMostAddressShares shares, the first pass's rows stay and
// nodesLeftOut tells.
platform::Status ReadHistory(std::string_view dosPath, const HistoryFilter& filter, LogHistory& history);
