// binkd's own log read as sessions: which transfers of each session broke off.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "toolkit/bytes.h"

// One line as binkd writes it: "<mark> DD Mon HH:MM:SS [pid] text". binkd
// writes no year.
struct BinkdLine {
  char mark = ' ';
  int day = 0;    // 1 to 31
  int month = 0;  // 1 to 12
  int seconds = 0;
  std::uint32_t pid = 0;
  std::string_view text;
};
// Nothing for a line of any other form. Inline, so that a reader of many
// lines takes the parsed line in place.
inline std::optional<BinkdLine> ParseBinkdLine(std::string_view line);
// Only the month of such a line, 1 to 12, looked at in its place alone; 0
// for a line that cannot be one.
inline int BinkdLineMonth(std::string_view line);

namespace binkd_line {

constexpr std::uint32_t MonthKey(const char* c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8 | static_cast<unsigned char>(c[2]);
}

// The months by their three letters, each in the slot its key multiplied
// out gives; no two of them share one.
constexpr std::uint32_t MonthSlot(std::uint32_t key) { return (key * 286659u) >> 27; }
struct MonthSlots {
  std::uint32_t key[32] = {};
  int month[32] = {};
};
constexpr MonthSlots MakeMonthSlots() {
  constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  MonthSlots slots;
  for (int m = 0; m < 12; ++m) {
    slots.key[MonthSlot(MonthKey(kNames[m]))] = MonthKey(kNames[m]);
    slots.month[MonthSlot(MonthKey(kNames[m]))] = m + 1;
  }
  return slots;
}
inline constexpr MonthSlots kMonthSlots = MakeMonthSlots();
static_assert(
    [] {
      int months = 0;
      for (int month : kMonthSlots.month) months += month != 0;
      return months;
    }() == 12,
    "each month has a slot of its own");

inline int MonthAt(const char* c) {
  // One look in a table on the three letters as one number: the log's hot path.
  const std::uint32_t key = MonthKey(c);
  const std::uint32_t slot = MonthSlot(key);
  return kMonthSlots.key[slot] == key ? kMonthSlots.month[slot] : 0;
}

inline bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace binkd_line

inline int BinkdLineMonth(std::string_view line) {
  if (line.size() < 22 || line[4] != ' ' || line[8] != ' ' || line[18] != '[') return 0;
  return binkd_line::MonthAt(line.data() + 5);
}

inline std::optional<BinkdLine> ParseBinkdLine(std::string_view line) {
  using binkd_line::Digit;
  // "+ 21 Dec 12:52:27 [25871] text": mark, blank, day, month, time, pid,
  // each in its place: the log's hot path.
  if (line.size() < 22 || line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[17] != ' ' || line[18] != '[')
    return std::nullopt;
  BinkdLine parsed;
  parsed.mark = line[0];
  if (static_cast<unsigned char>(parsed.mark) < 0x20 || parsed.mark == 0x7F) return std::nullopt;
  // The day: one digit after a blank, or two.
  if (!Digit(line[3]) || (line[2] != ' ' && !Digit(line[2]))) return std::nullopt;
  parsed.day = (line[2] == ' ' ? 0 : (line[2] - '0') * 10) + (line[3] - '0');
  if (parsed.day == 0 || parsed.day > 31) return std::nullopt;
  parsed.month = binkd_line::MonthAt(line.data() + 5);
  // "HH:MM:SS" told at once as one word of its eight bytes, each xor '0':
  // a digit is then 0 to 9 and a colon 10. A byte above 9 has its high bit
  // set, or gets it by adding 0x76; only such a byte can carry into the next.
  std::uint64_t word = 0;
  std::memcpy(&word, line.data() + 9, 8);
  word ^= 0x3030303030303030u;
  constexpr std::uint64_t kColons = 0x0000FF0000FF0000u;  // bytes 2 and 5, in either byte order
  const std::uint64_t figures = word & ~kColons;
  if (((figures | (figures + 0x7676767676767676u)) & 0x8080808080808080u) != 0 ||
      (word & kColons) != (0x0A0A0A0A0A0A0A0Au & kColons))
    return std::nullopt;
  auto digit = [&line](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(line[at])) - 48u; };
  unsigned hours = digit(9) * 10 + digit(10), minutes = digit(12) * 10 + digit(13),
           seconds = digit(15) * 10 + digit(16);
  if (parsed.month == 0 || hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;
  parsed.seconds = static_cast<int>(hours * 3600 + minutes * 60 + std::min(seconds, 59u));
  // The number: one to ten digits up to "]", at most 0xFFFFFFFF.
  const std::size_t limit = std::min<std::size_t>(line.size(), 29);
  std::size_t close = 19;
  std::uint64_t pid = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Most numbers end within the next eight bytes: found in one word as the
    // time is (a carry runs only towards later bytes, past the first
    // non-digit), their digits then added up in three steps.
    if (line.size() >= 27) {
      std::memcpy(&word, line.data() + 19, 8);
      word ^= 0x3030303030303030u;
      const std::uint64_t others = (word | (word + 0x7676767676767676u)) & 0x8080808080808080u;
      if (others != 0) {
        const int digits = std::countr_zero(others) / 8;
        if (digits == 0) return std::nullopt;
        std::uint64_t value = word << (8 * (8 - digits));
        value = (value * 10 + (value >> 8)) & 0x00FF00FF00FF00FFu;
        value = (value * 100 + (value >> 16)) & 0x0000FFFF0000FFFFu;
        value = (value * 10000 + (value >> 32)) & 0xFFFFFFFFu;
        pid = value;
        close = 19 + static_cast<std::size_t>(digits);
      }
    }
  }
  if (close == 19) {
    for (; close < limit; ++close) {
      unsigned value = digit(close);
      if (value > 9) break;
      pid = pid * 10 + value;
    }
  }
  if (close == 19 || close == line.size() || line[close] != ']' || pid > 0xFFFFFFFF) return std::nullopt;
  parsed.pid = static_cast<std::uint32_t>(pid);
  std::size_t from = close + 1 < line.size() && line[close + 1] == ' ' ? close + 2 : close + 1;
  parsed.text = std::string_view(line.data() + from, line.size() - from);
  return parsed;
}

// "2:1/2@fidonet" or "2:1/2.3" as "2:1/2.0" and "2:1/2.3"; nothing for a
// text that is no FidoNet address.
std::optional<std::string> FullAddress(std::string_view text);

// A mail packet by its name: "*.pkt", or a mail bundle whose extension is a
// day code and one more letter or digit ("*.mo0", "*.TU1").
bool IsMailPacketName(std::string_view name);

struct BrokenTransfer {
  bool received = false;  // else sent
  bool mailPacket = false;
  std::string name;  // as the other side named it
};

// One session of binkd, from its first line to its end.
struct BinkdSession {
  bool outgoing = false;  // this node called
  std::string address;    // the other node's full address; empty when never told
  int month = 0;          // of its last line
  int day = 0;
  int seconds = 0;
  bool failed = true;  // no "done (..., OK, ...)"
  std::vector<BrokenTransfer> broken;
  std::uint64_t start = 0;  // the offset of its first line
  std::uint64_t end = 0;    // the offset after its last line
  // Read in a share of the log, it may be the rest of one begun before the share.
  bool doubtful = false;
};

// Sessions, as their lines come. A session begins at "call to" or
// "incoming session with" (or "outgoing session with" without the first)
// and ends at its "done (...)", or, for a process killed before it could
// say so, at "session closed", at its manager's "rc(pid)=" or "process pid
// exited", or at a new session of the same number. Each ended session is
// handed to the handler once. Its transfers that began ("receiving",
// "sending ... as") and never ended ("rcvd:", "sent:", skipped, already
// had) broke off, unless binkd said the session went OK.
class BinkdSessions {
 public:
  using Handler = std::function<void(const BinkdSession&)>;
  explicit BinkdSessions(Handler handler);
  // One line, without its line end, standing at [start, end) of the log.
  void Line(std::string_view line, std::uint64_t start, std::uint64_t end);
  // The same for a line already parsed.
  void Line(const BinkdLine& line, std::uint64_t start, std::uint64_t end);
  // A line that is none of binkd's.
  void Foreign() { ++foreign_; }
  // Where the oldest session still open began; end when none is.
  std::uint64_t OpenFrom(std::uint64_t end) const;
  std::uint64_t ForeignLines() const { return foreign_; }
  std::uint64_t BinkdLines() const { return lines_; }

  // A share of a log read on its own, after the log's first: a session begun
  // by "outgoing session with" of a number not yet seen to begin or end in
  // the share may go on one begun before it, and is marked doubtful.
  void ReadAsShare() { share_ = true; }
  // Sessions carried over from the shares before: they take their lines, and
  // a line that would begin one only ends the one of its number.
  void ReadAsCarried() { carried_ = true; }
  struct Begun {
    std::uint32_t pid = 0;
    std::uint64_t start = 0;
  };
  // The doubtful sessions begun, in the order of their first lines.
  const std::vector<Begun>& Doubtful() const { return doubtful_; }
  bool Holds(std::uint32_t pid) const { return open_.count(pid) != 0; }
  bool Empty() const { return open_.empty(); }
  // Forgets the open session of pid begun at start, without handing it on.
  void Drop(std::uint32_t pid, std::uint64_t start) {
    auto found = open_.find(pid);
    if (found != open_.end() && found->second.session.start == start) open_.erase(found);
  }
  // Takes over the sessions still open in other, as they stand.
  void Adopt(BinkdSessions& other);

  // Sessions kept open at once, and transfers begun kept per session; the
  // oldest gives way, so that a damaged log cannot grow what is held.
  static constexpr std::size_t kMostOpen = 1024;
  static constexpr std::size_t kMostPending = 64;

 private:
  struct Open {
    BinkdSession session;
    std::vector<std::string> receiving;
    std::vector<std::pair<std::string, std::string>> sending;  // the path and the name it goes as
  };
  // The session begun, in room left by an ended one where there is.
  Open& Begin(const BinkdLine& line, bool outgoing, std::uint64_t start);
  void End(std::map<std::uint32_t, Open>::iterator open);
  void Stamp(BinkdSession& session, const BinkdLine& line, std::uint64_t end);
  void MakeRoom();
  void Settle(std::uint32_t pid) {
    if (share_) settled_.insert(pid);
  }

  Handler handler_;
  std::map<std::uint32_t, Open> open_;
  std::map<std::uint32_t, Open>::node_type spare_;  // an ended session's room, its lists kept
  std::uint64_t foreign_ = 0;
  std::uint64_t lines_ = 0;
  bool share_ = false;
  bool carried_ = false;
  std::unordered_set<std::uint32_t> settled_;
  std::vector<Begun> doubtful_;
};

// What the text of a log is handed to as it is read: its bytes in pieces,
// and the gaps of a sparse file.
class TextSink {
 public:
  virtual void Feed(std::string_view bytes) = 0;
  // A gap in the text (a hole of a sparse file) up to offset.
  virtual void Skip(std::uint64_t to) = 0;

 protected:
  ~TextSink() = default;
};

// The lines of a text in pieces of any size, each with its offset, handed
// to lines.Line(text, start, end): an LF ends a line (a CR before it is
// dropped); a line longer than kLongest or holding a zero byte goes to
// lines.Foreign(), never whole. Lines is a type of its own, so that the
// hand-over of each line is no call through a pointer.
template <class Lines>
class LineSplitterOf : public TextSink {
 public:
  static constexpr std::size_t kLongest = 4096;
  LineSplitterOf(std::uint64_t offset, Lines lines) : lines_(std::move(lines)), offset_(offset), lineStart_(offset) {}
  void Feed(std::string_view bytes) override;
  // A gap tears the line before it.
  void Skip(std::uint64_t to) override;
  // The offset after the last whole line.
  std::uint64_t Whole() const { return lineStart_; }
  // The last line, when it has no end.
  void Finish();

 private:
  void Emit(std::string_view line, std::uint64_t end, bool zeroFree);
  Lines lines_;
  std::uint64_t offset_;     // of the next byte fed
  std::uint64_t lineStart_;  // of the line being gathered
  std::string carry_;
  std::string gathered_;  // the last line gathered from pieces
  bool tooLong_ = false;
};

// Two callables as what lines go to.
template <class OnLine, class OnForeign>
struct LineTakers {
  OnLine line;
  OnForeign foreign;
  void Line(std::string_view text, std::uint64_t start, std::uint64_t end) { line(text, start, end); }
  void Foreign() { foreign(); }
};
template <class OnLine, class OnForeign>
LineSplitterOf<LineTakers<OnLine, OnForeign>> SplitLines(std::uint64_t offset, OnLine line, OnForeign foreign) {
  return LineSplitterOf<LineTakers<OnLine, OnForeign>>(offset, {std::move(line), std::move(foreign)});
}

// The same with its handlers held as functions, where a line's cost matters little.
using LineHandler = std::function<void(std::string_view, std::uint64_t, std::uint64_t)>;
using ForeignHandler = std::function<void()>;
class LineSplitter : public LineSplitterOf<LineTakers<LineHandler, ForeignHandler>> {
 public:
  using LineHandler = ::LineHandler;
  using ForeignHandler = ::ForeignHandler;
  LineSplitter(std::uint64_t offset, LineHandler line, ForeignHandler foreign)
      : LineSplitterOf(offset, {std::move(line), std::move(foreign)}) {}
};

template <class Lines>
void LineSplitterOf<Lines>::Emit(std::string_view line, std::uint64_t end, bool zeroFree) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (tooLong_ || (!zeroFree && std::memchr(line.data(), 0, line.size()) != nullptr)) {
    lines_.Foreign();
  } else if (!line.empty()) {
    lines_.Line(line, lineStart_, end);
  }
  tooLong_ = false;
  lineStart_ = end;
}

template <class Lines>
void LineSplitterOf<Lines>::Feed(std::string_view bytes) {
  // Whole lines in the piece go out as they stand there, never copied; a
  // piece without a zero byte needs no look for one in each line.
  bool zeroFree = std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
  while (carry_.empty() && !tooLong_ && !bytes.empty()) {
    const char* found = FindByte(bytes.data(), bytes.size(), '\n');
    if (found == nullptr) break;
    auto lf = static_cast<std::size_t>(found - bytes.data());
    offset_ += lf + 1;
    if (lf > kLongest) {
      tooLong_ = true;
      Emit({}, offset_, true);
    } else {
      Emit(bytes.substr(0, lf), offset_, zeroFree);
    }
    bytes.remove_prefix(lf + 1);
  }
  while (!bytes.empty()) {
    std::size_t lf = bytes.find('\n');
    std::string_view piece = bytes.substr(0, lf);
    if (!tooLong_) {
      if (carry_.size() + piece.size() > kLongest) {
        tooLong_ = true;
        carry_.clear();
      } else {
        carry_.append(piece);
      }
    }
    if (lf == std::string_view::npos) {
      offset_ += bytes.size();
      return;
    }
    offset_ += lf + 1;
    gathered_.swap(carry_);
    carry_.clear();
    Emit(gathered_, offset_, false);
    bytes.remove_prefix(lf + 1);
    if (carry_.empty() && !tooLong_) return Feed(bytes);
  }
}

template <class Lines>
void LineSplitterOf<Lines>::Skip(std::uint64_t to) {
  if (to <= offset_) return;
  if (!carry_.empty() || tooLong_) lines_.Foreign();
  carry_.clear();
  tooLong_ = false;
  offset_ = lineStart_ = to;
}

template <class Lines>
void LineSplitterOf<Lines>::Finish() {
  if (carry_.empty() && !tooLong_) return;
  gathered_.swap(carry_);
  carry_.clear();
  Emit(gathered_, offset_, false);
}
