// The activity log read back: each run's block from its header on, each
// entry dated by the block's header and the midnights that its times cross.
#include "history/log_history.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "mailer/node_address.h"
#include "sidefiles/log_entries.h"
#include "toolkit/bytes.h"
#include "toolkit/stamps.h"

namespace {

constexpr std::string_view kHeaderStart = "----------  ";
constexpr std::string_view kHeaderProgram = ", XFERWATCH ";

bool Printable(std::string_view line) {
  // Without an early exit, so that the compiler may take many bytes at once.
  unsigned bad = 0;
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    bad |= static_cast<unsigned>(byte < 0x20) | static_cast<unsigned>(byte == 0x7F);
  }
  return bad == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits as the program writes them: no sign, no leading zero.
bool Number(std::string_view text, std::size_t maxDigits, long& value) {
  if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The full address text the program writes: zone:net/node.point.
bool IsAddress(std::string_view text) {
  NodeAddress address;
  return ReadNodeAddress(text, AddressForm::kAsWritten, address);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

int MonthOf(std::string_view name) {
  for (int m = 0; m < 12; ++m) {
    if (kMonthNames[m] == name) return m + 1;
  }
  return 0;
}

// The day of a date written weekday first; nothing unless the weekday is the date's.
std::optional<std::int32_t> DayOf(int weekday, long year, int month, long day) {
  if (day < 1 || day > DaysInMonth(static_cast<int>(year) + 1900, month)) return std::nullopt;
  std::int32_t number = DayNumber({static_cast<int>(year) + 1900, month, static_cast<int>(day)});
  if (WeekdayOfDay(number) != weekday) return std::nullopt;
  return number;
}

}  // namespace

// Days from civil dates, after the proleptic Gregorian calendar.
std::int32_t DayNumber(const CivilDate& date) {
  int y = date.year - (date.month <= 2 ? 1 : 0);
  int era = (y >= 0 ? y : y - 399) / 400;
  int yearOfEra = y - era * 400;
  int dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CivilDate DateOfDay(std::int32_t dayNumber) {
  std::int32_t z = dayNumber + 719468;
  std::int32_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int32_t dayOfEra = z - era * 146097;
  std::int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  std::int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  std::int32_t mp = (5 * dayOfYear + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

int WeekdayOfDay(std::int32_t dayNumber) {
  // 1 January 1970 was a Thursday.
  return static_cast<int>(((dayNumber % 7) + 11) % 7);
}

namespace {

// Of two places, the one that stays: counted more often, then surer, then
// the first name in byte order, so that every host keeps the same.
bool Stays(const FrequentNames::Place& a, const FrequentNames::Place& b) {
  if (a.count != b.count) return a.count > b.count;
  if (a.error != b.error) return a.error < b.error;
  return a.name < b.name;
}

}  // namespace

void FrequentNames::Add(std::string_view name) {
  Place* least = &places_[0];
  for (Place& place : places_) {
    if (place.count != 0 && SameText(place.name, name)) {
      ++place.count;
      return;
    }
    // Counts first: the names are compared only on a tie.
    if (place.count < least->count || (place.count == least->count && &place != least && Stays(*least, place)))
      least = &place;
  }
  // A new name takes the least counted place and counts on from its count,
  // which is more than the name can have broken before.
  if (least->count != 0) unheld_ = std::max(unheld_, least->count);
  least->name.assign(name);
  least->error = least->count;
  ++least->count;
}

void FrequentNames::Merge(const FrequentNames& other) {
  // A name that one side does not hold broke there at most its Unheld().
  std::vector<Place> all;
  for (const Place& place : places_) {
    if (place.count == 0) continue;
    Place sum = place;
    sum.count += other.unheld_;
    sum.error += other.unheld_;
    for (const Place& theirs : other.places_) {
      if (theirs.count != 0 && theirs.name == place.name) {
        sum.count = place.count + theirs.count;
        sum.error = place.error + theirs.error;
      }
    }
    all.push_back(std::move(sum));
  }
  for (const Place& theirs : other.places_) {
    if (theirs.count == 0) continue;
    bool held = std::any_of(all.begin(), all.end(), [&](const Place& p) { return p.name == theirs.name; });
    if (held) continue;
    Place sum = theirs;
    sum.count += unheld_;
    sum.error += unheld_;
    all.push_back(std::move(sum));
  }
  std::sort(all.begin(), all.end(), Stays);
  unheld_ += other.unheld_;
  for (std::size_t i = kPlaces; i < all.size(); ++i) unheld_ = std::max(unheld_, all[i].count);
  all.resize(std::min(all.size(), kPlaces));
  places_ = {};
  std::move(all.begin(), all.end(), places_.begin());
}

std::vector<FrequentNames::Place> FrequentNames::Top(std::size_t count) const {
  std::vector<Place> top;
  for (const Place& place : places_) {
    if (place.count != 0) top.push_back(place);
  }
  std::sort(top.begin(), top.end(), Stays);
  top.resize(std::min(top.size(), count));
  return top;
}

HistoryScanner::HistoryScanner(HistoryFilter filter) : filter_(std::move(filter)) { carry_.reserve(kLongestLine + 1); }

// Lines are cut at each LF, and within a line at each CR (a CR LF leaves an
// empty piece behind, which counts for nothing): only a line that is none
// of the program's is looked at for a CR. A piece without an LF ends its
// lines at its last CR, so that a log of CR ends is not one long line.
void HistoryScanner::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const char* lineFeed = FindByte(bytes.data(), bytes.size(), '\n');
    if (lineFeed == nullptr) {
      std::size_t lastReturn = bytes.rfind('\r');
      if (lastReturn != std::string_view::npos) {
        EndLine(bytes.substr(0, lastReturn));
        bytes.remove_prefix(lastReturn + 1);
      }
      // The line goes on in the next piece.
      if (carry_.size() + bytes.size() > kLongestLine) {
        carryTooLong_ = true;
      } else {
        carry_.append(bytes);
      }
      return;
    }
    auto end = static_cast<std::size_t>(lineFeed - bytes.data());
    // A line whole in the piece, the most common, goes straight to be read.
    if (carry_.empty() && !carryTooLong_) {
      Line(bytes.substr(0, end));
    } else {
      EndLine(bytes.substr(0, end));
    }
    bytes.remove_prefix(end + 1);
  }
}

// piece ends a line: the one carried from earlier pieces, up to its first CR.
void HistoryScanner::EndLine(std::string_view piece) {
  if (carry_.empty() && !carryTooLong_) {
    Line(piece);
    return;
  }
  std::size_t firstReturn = std::min(piece.find('\r'), piece.size());
  if (carry_.size() + firstReturn > kLongestLine) carryTooLong_ = true;
  if (carryTooLong_) {
    ++history_.skippedLines;
  } else {
    carry_.append(piece.substr(0, firstReturn));
    Line(carry_);
  }
  carry_.clear();
  carryTooLong_ = false;
  if (firstReturn < piece.size()) Line(piece.substr(firstReturn + 1));
}

void HistoryScanner::FeedZeros(std::uint64_t length) {
  // Zero bytes end no line: the line they stand in is none of the program's.
  if (length != 0) carryTooLong_ = true;
}

void HistoryScanner::FlushDay() {
  if (pendingCount_ == 0) return;
  KeepDays(history_.brokenPerDay, pendingDay_, pendingCount_);
  pendingCount_ = 0;
}

void HistoryScanner::Finish() {
  FlushDay();
  if (carryTooLong_) {
    ++history_.skippedLines;
  } else if (!carry_.empty()) {
    Line(carry_);
  }
  carry_.clear();
  carryTooLong_ = false;
}

void HistoryScanner::Line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || Ours(line)) return;  // an empty line stands before each block
  if (line.find('\r') == std::string_view::npos) {
    ++history_.skippedLines;
    return;
  }
  while (!line.empty()) {
    std::size_t end = std::min(line.find('\r'), line.size());
    if (end != 0 && !Ours(line.substr(0, end))) ++history_.skippedLines;
    line.remove_prefix(std::min(end + 1, line.size()));
  }
}

// Every field is checked where it is read, the free texts (names, paths,
// the version) for control bytes.
bool HistoryScanner::Ours(std::string_view line) {
  if (line.size() > kLongestLine) return false;
  if (line.size() < kHeaderStart.size() || std::memcmp(line.data(), "----------  ", 12) != 0) return Entry(line);
  // Entries after a header that is not the program's have no date.
  if (Header(line.substr(kHeaderStart.size()))) return true;
  inBlock_ = false;
  return false;
}

bool HistoryScanner::Header(std::string_view rest) {
  // Runs of one day and release write the same header: it is read once.
  if (inBlock_ && SameText(rest, lastHeader_)) {
    StartBlock(lastDay_);
    return true;
  }
  std::size_t program = rest.find(kHeaderProgram);
  if (program == std::string_view::npos || program + kHeaderProgram.size() == rest.size() ||
      !Printable(rest.substr(program)))
    return false;
  std::string_view date = rest.substr(0, program);
  std::string_view word[4];
  for (int i = 0; i < 4; ++i) {
    std::size_t blank = i < 3 ? date.find(' ') : date.size();
    if (blank == std::string_view::npos) return false;
    word[i] = date.substr(0, blank);
    date.remove_prefix(i < 3 ? blank + 1 : blank);
  }
  int weekday = -1;
  for (int d = 0; d < 7; ++d) {
    if (kDayNames[d] == word[0]) weekday = d;
  }
  if (weekday < 0) return false;
  long first = 0, last = 0;
  std::optional<std::int32_t> day;
  int order = 0;
  if (int month = MonthOf(word[1]); month != 0) {
    if (!Number(word[2], 2, first) || !Number(word[3], 3, last)) return false;
    day = DayOf(weekday, last, month, first);
  } else if (int middle = MonthOf(word[2]); middle != 0) {
    if (!Number(word[1], 3, first) || !Number(word[3], 3, last)) return false;
    // Day first or year first: the weekday tells, else the order last read.
    std::optional<std::int32_t> dayFirst = first <= 31 ? DayOf(weekday, last, middle, first) : std::nullopt;
    std::optional<std::int32_t> yearFirst = last <= 31 ? DayOf(weekday, first, middle, last) : std::nullopt;
    if (dayFirst && (!yearFirst || lastDateOrder_ != 2)) {
      day = dayFirst;
      order = 1;
    } else {
      day = yearFirst;
      order = 2;
    }
  }
  if (!day) return false;
  lastDateOrder_ = order;
  lastHeader_.assign(rest.substr(0, 64));
  lastDay_ = *day;
  StartBlock(*day);
  return true;
}

void HistoryScanner::StartBlock(std::int32_t day) {
  inBlock_ = true;
  day_ = blockDay_ = day;
  lastSeconds_ = 0;
  runWithoutProblem_ = false;
  runNamedNode_ = false;
  runShown_ = !filter_.fromDay || day_ >= *filter_.fromDay;
  runInFuture_ = filter_.today && day_ > *filter_.today;
  if (!runShown_) return;
  if (runInFuture_) {
    history_.futureRuns.Add(day_);
    return;
  }
  if (history_.runs == 0 || day_ < history_.firstRunDay) history_.firstRunDay = day_;
  if (history_.runs == 0 || day_ > history_.lastRunDay) history_.lastRunDay = day_;
  ++history_.runs;
}

void HistoryScanner::NamedNode() {
  if (runNamedNode_ || !runShown_) return;
  runNamedNode_ = true;
  (runInFuture_ ? history_.nodeFutureRuns : history_.nodeRuns).Add(blockDay_);
}

bool HistoryScanner::Entry(std::string_view line) {
  if (line.size() < 13 || line[1] != ' ' || line[10] != ' ' || line[11] != ' ') return false;
  char separator = line[4];
  if (IsDigit(separator) || line[7] != separator) return false;
  // Each digit a byte's distance from '0' below ten, told at once: the hot path.
  auto digit = [line](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(line[at])) - 48u; };
  unsigned h1 = digit(2), h2 = digit(3), m1 = digit(5), m2 = digit(6), s1 = digit(8), s2 = digit(9);
  if (!((h1 <= 9) & (h2 <= 9) & (m1 <= 9) & (m2 <= 9) & (s1 <= 9) & (s2 <= 9))) return false;
  int hours = static_cast<int>(h1 * 10 + h2);
  int minutes = static_cast<int>(m1 * 10 + m2);
  int seconds = static_cast<int>(s1 * 10 + s2);
  if (hours > 23 || minutes > 59 || seconds > 59 || !inBlock_) return false;
  std::string_view text = line.substr(12);

  // What the entry says, before its time moves the block's day on.
  std::optional<EntryFields> entry = ReadEntry(line[0], text);
  if (!entry) return false;
  enum class Says { kNothing, kNoProblem, kBroken, kRepair } says = Says::kNothing;
  int kind = 0;
  std::string_view address = entry->first, file;
  // The entry's row says what it means; a file it names comes first.
  switch (entry->form->meaning) {
    case EntryMeaning::kSemaphore:
      if (address.empty() || !Printable(address)) return false;
      break;
    case EntryMeaning::kNoProblem: says = Says::kNoProblem; break;
    case EntryMeaning::kBroken:
      says = Says::kBroken, kind = entry->form->counted;
      if (entry->form->fields == 2) {
        if (!Printable(entry->first)) return false;
        file = entry->first;
        address = entry->second;
      }
      break;
    case EntryMeaning::kRepair: says = Says::kRepair, kind = entry->form->counted; break;
  }
  if ((says == Says::kBroken || says == Says::kRepair) && !KnownAddress(address)) return false;

  int secondOfDay = hours * 3600 + minutes * 60 + seconds;
  if (secondOfDay < lastSeconds_) ++day_;  // past midnight
  lastSeconds_ = secondOfDay;
  bool shown = !filter_.fromDay || day_ >= *filter_.fromDay;
  if (!shown) return true;
  bool leftOut = false;
  switch (says) {
    case Says::kNoProblem:
      if (!runWithoutProblem_ && runShown_ && !runInFuture_) ++history_.runsWithoutProblem;
      runWithoutProblem_ = true;
      break;
    case Says::kBroken:
      if (!filter_.node.empty()) {
        if (address != filter_.node) break;
        NamedNode();
      }
      // A day after today is a wrong clock's: it would stretch the chart.
      if (!filter_.today || day_ <= *filter_.today) {
        if (pendingCount_ != 0 && pendingDay_ != day_) FlushDay();
        pendingDay_ = day_;
        ++pendingCount_;
      }
      if (NodeHistory* node = Node(address, leftOut)) {
        ++node->broken[kind];
        node->lastBroken = std::max<std::int64_t>(node->lastBroken, std::int64_t{day_} * 86400 + secondOfDay);
        if (kind == kFileReceived && !file.empty()) node->files.Add(file);
      } else if (leftOut) {
        ++history_.brokenOfUntrackedNodes;
      }
      break;
    case Says::kRepair:
      if (!filter_.node.empty()) {
        if (address != filter_.node) break;
        NamedNode();
      }
      if (NodeHistory* node = Node(address, leftOut)) ++node->repairs[kind];
      break;
    case Says::kNothing: break;
  }
  return true;
}

namespace {

std::uint32_t AddressHash(std::string_view address) {
  std::uint32_t hash = 2166136261u;
  for (char c : address) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

}  // namespace

// An address counted apart already was read as one when it came first;
// its node is kept for the count that follows.
bool HistoryScanner::KnownAddress(std::string_view address) {
  // A run's entries mostly name one node: the node last found is tried first.
  if (lastKnown_ >= 0 && SameText(history_.nodes[static_cast<std::size_t>(lastKnown_)].address, address)) {
    known_ = &history_.nodes[static_cast<std::size_t>(lastKnown_)];
    return true;
  }
  known_ = nullptr;
  knownHash_ = AddressHash(address);
  if (!places_.empty()) {
    const std::size_t mask = places_.size() - 1;
    for (std::size_t at = knownHash_ & mask; places_[at] >= 0; at = (at + 1) & mask) {
      NodeHistory& node = history_.nodes[static_cast<std::size_t>(places_[at])];
      if (SameText(node.address, address)) {
        known_ = &node;
        lastKnown_ = places_[at];
        return true;
      }
    }
  }
  return IsAddress(address);
}

NodeHistory* HistoryScanner::Node(std::string_view address, bool& leftOut) {
  leftOut = false;
  if (known_ != nullptr) return known_;
  // Open addressing over twice as many places as nodes are kept; the hash
  // is the one KnownAddress took of the same address.
  std::uint32_t hash = knownHash_;
  // The share of the addresses from the high bits, the place from the low.
  if (filter_.addressShares > 1 && ((hash * 2654435761u) >> 20) % filter_.addressShares != filter_.addressShare)
    return nullptr;
  if (places_.empty()) places_.assign(kMostNodes * 2, -1);
  // The places are a power of two: the hash's low bits pick one.
  const std::size_t mask = places_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    std::int32_t index = places_[at];
    if (index < 0) {
      if (history_.nodes.size() >= kMostNodes) {
        leftOut = history_.nodesLeftOut = true;
        return nullptr;
      }
      places_[at] = lastKnown_ = static_cast<std::int32_t>(history_.nodes.size());
      history_.nodes.push_back(NodeHistory{});
      history_.nodes.back().address.assign(address);
      return &history_.nodes.back();
    }
    if (history_.nodes[static_cast<std::size_t>(index)].address == address)
      return &history_.nodes[static_cast<std::size_t>(index)];
  }
}

void KeepDays(std::map<std::int32_t, std::uint64_t>& perDay, std::int32_t day, std::uint64_t count) {
  perDay[day] += count;
  // Only the newest days can be shown: the older ones go.
  while (perDay.begin()->first <= perDay.rbegin()->first - kDaysKept) perDay.erase(perDay.begin());
}

void RunSpan::Add(std::int32_t day, std::uint64_t runs) {
  if (runs == 0) return;
  if (count == 0 || day < firstDay) firstDay = day;
  if (count == 0 || day > lastDay) lastDay = day;
  count += runs;
}

void RunSpan::Add(const RunSpan& other) {
  if (other.count == 0) return;
  if (count == 0 || other.firstDay < firstDay) firstDay = other.firstDay;
  if (count == 0 || other.lastDay > lastDay) lastDay = other.lastDay;
  count += other.count;
}

void MergeHistory(LogHistory& history, const LogHistory& part) {
  history.futureRuns.Add(part.futureRuns);
  history.nodeRuns.Add(part.nodeRuns);
  history.nodeFutureRuns.Add(part.nodeFutureRuns);
  if (part.runs != 0) {
    if (history.runs == 0 || part.firstRunDay < history.firstRunDay) history.firstRunDay = part.firstRunDay;
    if (history.runs == 0 || part.lastRunDay > history.lastRunDay) history.lastRunDay = part.lastRunDay;
  }
  history.runs += part.runs;
  history.runsWithoutProblem += part.runsWithoutProblem;
  history.skippedLines += part.skippedLines;
  history.brokenOfUntrackedNodes += part.brokenOfUntrackedNodes;
  history.nodesLeftOut = history.nodesLeftOut || part.nodesLeftOut;
  for (const auto& [day, count] : part.brokenPerDay) KeepDays(history.brokenPerDay, day, count);
  // The rows by their address; room for every row added, so that no address moves while it is a key.
  history.nodes.reserve(std::min(kMostNodes, history.nodes.size() + part.nodes.size()));
  std::unordered_map<std::string_view, std::size_t> rows;
  rows.reserve(history.nodes.size() + part.nodes.size());
  for (std::size_t i = 0; i < history.nodes.size(); ++i) rows.emplace(history.nodes[i].address, i);
  for (const NodeHistory& node : part.nodes) {
    auto row = rows.find(node.address);
    if (row == rows.end()) {
      if (history.nodes.size() >= kMostNodes) {
        history.brokenOfUntrackedNodes += node.Broken();
        history.nodesLeftOut = true;
        continue;
      }
      history.nodes.push_back(node);
      rows.emplace(history.nodes.back().address, history.nodes.size() - 1);
      continue;
    }
    auto same = history.nodes.begin() + static_cast<std::ptrdiff_t>(row->second);
    for (int k = 0; k < kBrokenKinds; ++k) same->broken[k] += node.broken[k];
    for (int k = 0; k < kRepairKinds; ++k) same->repairs[k] += node.repairs[k];
    same->failedSessions += node.failedSessions;
    same->lastBroken = std::max(same->lastBroken, node.lastBroken);
    same->files.Merge(node.files);
  }
}

bool RowBefore(const NodeHistory& a, const NodeHistory& b) {
  if (a.Broken() != b.Broken()) return a.Broken() > b.Broken();
  auto repairs = [](const NodeHistory& n) { return n.repairs[kPoll] + n.repairs[kRequest] + n.repairs[kSend]; };
  if (repairs(a) != repairs(b)) return repairs(a) > repairs(b);
  return a.address < b.address;
}

platform::Status ReadHistory(std::string_view dosPath, const HistoryFilter& filter, LogHistory& history) {
  platform::Status status = ReadActivityHistory(dosPath, filter, history);
  if (!status.ok() || !history.nodesLeftOut) return status;
  // Each share of the addresses read alone, more shares while one still
  // names more nodes than a pass keeps; the rows that come first stay.
  for (std::uint32_t shares = 4; shares <= kMostAddressShares; shares *= 4) {
    std::vector<NodeHistory> rows;
    std::uint64_t brokenWithoutRow = 0, withoutRow = 0;
    bool fits = true;
    for (std::uint32_t share = 0; share < shares && fits; ++share) {
      HistoryFilter one = filter;
      one.addressShares = shares;
      one.addressShare = share;
      LogHistory pass;
      status = ReadActivityHistory(dosPath, one, pass);
      if (!status.ok()) return status;
      fits = !pass.nodesLeftOut;
      std::move(pass.nodes.begin(), pass.nodes.end(), std::back_inserter(rows));
      if (rows.size() <= kMostNodes) continue;
      std::nth_element(rows.begin(), rows.begin() + kMostNodes, rows.end(), RowBefore);
      for (auto row = rows.begin() + kMostNodes; row != rows.end(); ++row) {
        brokenWithoutRow += row->Broken();
        ++withoutRow;
      }
      rows.erase(rows.begin() + kMostNodes, rows.end());
    }
    if (!fits) continue;
    history.nodes = std::move(rows);
    history.brokenOfUntrackedNodes = brokenWithoutRow;
    history.nodesWithoutRow = withoutRow;
    history.nodesLeftOut = false;
    return status;
  }
  return platform::Status::Ok();
}
