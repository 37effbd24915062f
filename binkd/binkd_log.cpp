// binkd's own log read as sessions: which transfers of each session broke off.
#include "binkd/binkd_log.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "toolkit/bytes.h"

namespace {

// Turns log lines into sessions kept in open_ by pid, and hands each one that ends to handler_
// with the transfers that broke off. Line picks the session by the line's pid, or by the pid the
// text names when a child has exited, and moves file names in and out of its pending lists. A
// session stays failed until a "done (" line reports OK, and End turns the names still pending in
// a failed one into broken transfers. Lines have to come in log order, as each builds on the state
// the earlier ones left. share_ and carried_ change how a beginning is taken when a log is read in
// shares.
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Takes digits alone, so a sign or a blank fails. Ten digits at most keep value far from overflow;
// after a failure it may hold a part of the number.
bool Number(std::string_view text, std::int64_t most, std::int64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (!Digit(c)) return false;
    value = value * 10 + (c - '0');
    if (value > most) return false;
  }
  return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The word before " (" or the end: a name as binkd writes it in a line.
std::string_view NameBefore(std::string_view text, char stop) {
  std::size_t at = text.find(stop);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// Where a word stops at the first stop of two bytes ("A.ZIP (9 byte(s)"):
// each second byte looked for at once, then the one before it.
std::size_t FindPair(std::string_view text, char first, char second) {
  // Starts at 1 because the byte before each hit is looked at. In "A(1).ZIP (9" the "(" at 1
  // follows an "A" and is passed over; the one at 9 follows a space, so 8 is returned.
  for (std::size_t i = 1; i < text.size(); ++i) {
    const void* found = std::memchr(text.data() + i, second, text.size() - i);
    if (found == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (text[i - 1] == first) return i - 1;
  }
  return std::string_view::npos;
}

std::string_view NameBefore(std::string_view text, char first, char second) {
  std::size_t at = FindPair(text, first, second);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// A text that begins with a word known when compiled: compared as bytes of
// that length, which the compiler writes out in place, once its first letter
// is the word's (most lines of a session begin with another).
template <std::size_t N>
inline bool Starts(std::string_view text, const char (&prefix)[N]) {
  return text.size() >= N - 1 && text[0] == prefix[0] && SameBytes<N - 1>(text.data(), prefix);
}

// Cuts the prefix off on a match and leaves text as it was otherwise, so a chain of tries can go
// on with the same text.
template <std::size_t N>
inline bool Take(std::string_view& text, const char (&prefix)[N]) {
  if (!Starts(text, prefix)) return false;
  text.remove_prefix(N - 1);
  return true;
}

template <std::size_t N>
bool Ends(std::string_view text, const char (&suffix)[N]) {
  return text.size() >= N - 1 && SameBytes<N - 1>(text.data() + text.size() - (N - 1), suffix);
}

void Forget(std::vector<std::string>& names, std::string_view name) {
  auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) names.erase(found);
}

// A file sent goes by its path ("sent:") or by the name it went as (skipped, already had).
void ForgetSent(std::vector<std::pair<std::string, std::string>>& sending, std::string_view path,
                std::string_view name) {
  // An empty path or name is not compared, so a caller may know just one of the two. The first
  // match alone is erased.
  auto found = std::find_if(sending.begin(), sending.end(), [&](const auto& sent) {
    return (!path.empty() && sent.first == path) || (!name.empty() && sent.second == name);
  });
  if (found != sending.end()) sending.erase(found);
}

// A name already pending keeps its place. A full list gives up its oldest name, which then can no
// longer be told as broken.
void Remember(std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return;
  if (names.size() == BinkdSessions::kMostPending) names.erase(names.begin());
  names.emplace_back(name);
}

// The number in "rc(1234)=0" or "process 1234 exited by signal 9".
std::optional<std::uint32_t> EndedChild(std::string_view text) {
  std::string_view number;
  if (Take(text, "rc(")) {
    number = NameBefore(text, ')');
  } else if (Take(text, "process ")) {
    std::size_t space = text.find(" exited");
    if (space == std::string_view::npos) return std::nullopt;
    number = text.substr(0, space);
  } else {
    return std::nullopt;
  }
  std::int64_t value = 0;
  if (!Number(number, 0xFFFFFFFF, value)) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Gives one spelling for each address, so that addresses compare as strings: "2:1/2@fidonet"
// becomes "2:1/2.0", and leading zeros go. Nothing is returned when text is left over before the
// "@", as in "2:1/2x".
std::optional<std::string> FullAddress(std::string_view text) {
  // "zone:net/node[.point]" up to an "@" or the end, read in one pass: four
  // numbers of one to ten digits, each at most 65535.
  const std::size_t end = std::min(text.size(), text.find('@'));
  std::size_t at = 0;
  std::uint32_t values[4] = {0, 0, 0, 0};
  auto number = [&](std::uint32_t& value) {
    const std::size_t first = at;
    for (; at < end && Digit(text[at]); ++at) {
      value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
      // Checked at each digit, so value cannot overflow however long the run of digits is.
      if (at - first == 10 || value > 65535) return false;
    }
    return at > first;
  };
  auto mark = [&](char c) { return at < end && text[at++] == c; };
  if (!number(values[0]) || !mark(':') || !number(values[1]) || !mark('/') || !number(values[2])) return std::nullopt;
  if (at < end && (!mark('.') || !number(values[3]) || at < end)) return std::nullopt;
  // Written out in place: the four numbers and their three marks.
  char full[24];
  // Four numbers of up to five digits and three marks make 23 bytes at most, which full holds.
  std::size_t length = 0;
  constexpr char kAfter[4] = {':', '/', '.', 0};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t value = values[i];
    char digits[5];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) full[length++] = digits[--count];
    if (kAfter[i] != 0) full[length++] = kAfter[i];
  }
  return std::string(full, length);
}

// True for "0001.pkt" and for a weekday's two letters with one more letter or digit, as in
// "0001.MO3" or "0001.sua"; "notes.txt" is none.
bool IsMailPacketName(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot + 1);
  if (SameLetters(extension, "pkt")) return true;
  if (extension.size() != 3) return false;
  constexpr std::string_view kDays[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
  char last = Lower(extension[2]);
  bool letterOrDigit = Digit(last) || (last >= 'a' && last <= 'z');
  return letterOrDigit && std::any_of(std::begin(kDays), std::end(kDays),
                                      [&](std::string_view day) { return SameLetters(extension.substr(0, 2), day); });
}

BinkdSessions::BinkdSessions(Handler handler) : handler_(std::move(handler)) {}

// The lowest start among the open sessions, or end itself when none is open.
std::uint64_t BinkdSessions::OpenFrom(std::uint64_t end) const {
  for (const auto& [pid, open] : open_) end = std::min(end, open.session.start);
  return end;
}

// Called for each later line too, so a session bears the date, time and end of its last line,
// while start stays at its first.
void BinkdSessions::Stamp(BinkdSession& session, const BinkdLine& line, std::uint64_t end) {
  session.month = line.month;
  session.day = line.day;
  session.seconds = line.seconds;
  session.end = end;
}

BinkdSessions::Open& BinkdSessions::Begin(const BinkdLine& line, bool outgoing, std::uint64_t start) {
  auto found = open_.find(line.pid);
  // A pid begun anew means its old session is over. Ending it first frees the key, without which
  // the insert of the spare node would not take place.
  if (found != open_.end()) End(found);
  MakeRoom();
  Open* open = nullptr;
  if (spare_) {
    spare_.key() = line.pid;
    open = &open_.insert(std::move(spare_)).position->second;
  } else {
    open = &open_[line.pid];
  }
  open->session.outgoing = outgoing;
  open->session.start = start;
  return *open;
}

// Bounds open_: when full, the session that began earliest is ended as it stands, its pending
// transfers broken if it is still failed.
void BinkdSessions::MakeRoom() {
  if (open_.size() < kMostOpen) return;
  auto oldest = std::min_element(open_.begin(), open_.end(), [](const auto& a, const auto& b) {
    return a.second.session.start < b.second.session.start;
  });
  End(oldest);
}

// Takes over the open sessions of other, ending one of the same pid here first. Only open_ of
// other is emptied; its doubtful_ stays, which ReadShareSessions reads afterwards.
void BinkdSessions::Adopt(BinkdSessions& other) {
  for (auto& [pid, open] : other.open_) {
    auto found = open_.find(pid);
    if (found != open_.end()) End(found);
    MakeRoom();
    open.session.doubtful = false;
    open_.emplace(pid, std::move(open));
  }
  other.open_.clear();
}

void BinkdSessions::End(std::map<std::uint32_t, Open>::iterator found) {
  // Out of the map before the handler runs; found is not valid after this.
  auto node = open_.extract(found);
  Open& open = node.mapped();
  BinkdSession& session = open.session;
  if (session.failed) {
    for (const std::string& name : open.receiving) session.broken.push_back({true, IsMailPacketName(name), name});
    for (const auto& [path, name] : open.sending) session.broken.push_back({false, IsMailPacketName(name), name});
  }
  // The session is wiped right after this call, so a handler has to copy what it wants to keep.
  handler_(session);
  // Its room is the next session's, as a new one is, but with the room its lists took.
  session.outgoing = false;
  session.address.clear();
  session.month = session.day = session.seconds = 0;
  // The next session in this node starts as failed, so one that stops without a "done (" line
  // counts as failed.
  session.failed = true;
  session.broken.clear();
  session.start = session.end = 0;
  session.doubtful = false;
  open.receiving.clear();
  open.sending.clear();
  spare_ = std::move(node);
}

void BinkdSessions::Line(std::string_view bytes, std::uint64_t start, std::uint64_t end) {
  std::optional<BinkdLine> parsed = ParseBinkdLine(bytes);
  if (!parsed) {
    ++foreign_;
    return;
  }
  Line(*parsed, start, end);
}

void BinkdSessions::Line(const BinkdLine& line, std::uint64_t start, std::uint64_t end) {
  ++lines_;
  std::string_view text = line.text;
  if (text.empty()) return;
  // Most lines tell what a session negotiates; only these letters begin one that counts.
  switch (text[0]) {
    case 'c':
    case 'i':
    case 'o':
    case 'p':
    case 'r':
    case 'a':
    case 's':
    case 'd': break;
    default:
      // A line "NAME skipped by remote" begins with the file's name, so any letter may open it.
      // Other lines here just move the session's stamp on.
      if (!Ends(text, " skipped by remote")) {
        auto found = open_.find(line.pid);
        if (found != open_.end()) Stamp(found->second.session, line, end);
        return;
      }
  }
  bool calls = Starts(text, "call to ");
  bool begins = calls || Starts(text, "incoming session with ");
  // After "call to" the same pid may log "outgoing session with"; its session is then open already
  // and goes on instead of beginning again.
  bool goesOut = !begins && Starts(text, "outgoing session with ");
  if (carried_ && (begins || (goesOut && open_.find(line.pid) == open_.end()))) {
    // A carried session ends where a new one of its number begins; the new one is the share's own.
    auto found = open_.find(line.pid);
    if (found != open_.end()) End(found);
    return;
  }
  if (begins) Settle(line.pid);
  if (calls) {
    Open& open = Begin(line, true, start);
    if (std::optional<std::string> address = FullAddress(text.substr(8))) open.session.address = *address;
  } else if (begins) {
    Begin(line, false, start);
  } else if (goesOut && open_.find(line.pid) == open_.end()) {
    // In a share, the first such line of a pid may belong to a call begun in an earlier share. It
    // is marked with its start, by which Stitch finds it and decides.
    bool doubtful = share_ && settled_.insert(line.pid).second;
    Open& open = Begin(line, true, start);
    if (doubtful) {
      open.session.doubtful = true;
      doubtful_.push_back({line.pid, start});
    }
  } else if (std::optional<std::uint32_t> child = EndedChild(text)) {
    // The child named in the text is the one that ended, not the pid that wrote the line. If "done
    // (" has ended its session already, nothing is found.
    Settle(*child);
    auto found = open_.find(*child);
    if (found != open_.end()) {
      Stamp(found->second.session, line, end);
      End(found);
    }
    return;
  }
  // A session begun just above passes here as well and gets its first stamp. Lines of a pid with
  // no open session, such as those after "done (", are dropped.
  auto found = open_.find(line.pid);
  if (found == open_.end()) return;
  Open& open = found->second;
  BinkdSession& session = open.session;
  Stamp(session, line, end);
  if (Take(text, "addr: ")) {
    // The first address that can be read stays; later ones do not replace it.
    if (session.address.empty()) {
      if (std::optional<std::string> address = FullAddress(NameBefore(text, ' '))) session.address = *address;
    }
  } else if (Take(text, "receiving ")) {
    if (!Starts(text, "of ")) Remember(open.receiving, NameBefore(text, ' ', '('));
  } else if (Take(text, "rcvd: ") || Take(text, "skipping ") || Take(text, "already have ")) {
    // Received, skipped or already had: the file is settled, so a later failure of the session
    // does not count it as broken.
    Forget(open.receiving, NameBefore(text, ' ', '('));
  } else if (Take(text, "sending ")) {
    std::size_t as = text.find(" as ");
    if (as != std::string_view::npos) {
      std::string_view name = NameBefore(text.substr(as + 4), ' ', '(');
      // A file sent again replaces its old entry, so it cannot be told as broken twice.
      ForgetSent(open.sending, text.substr(0, as), name);
      if (open.sending.size() == kMostPending) open.sending.erase(open.sending.begin());
      open.sending.emplace_back(text.substr(0, as), name);
    }
  } else if (Take(text, "sent: ")) {
    // "sent: PATH (...)": the path of "sending PATH as NAME".
    ForgetSent(open.sending, NameBefore(text, ' ', '('), {});
  } else if (Take(text, "remote already has ")) {
    ForgetSent(open.sending, {}, NameBefore(text, ' ', '('));
  } else if (Ends(text, " skipped by remote")) {
    // 18 is the length of " skipped by remote"; what stands before it is the name.
    ForgetSent(open.sending, {}, text.substr(0, text.size() - 18));
  } else if (Take(text, "done (")) {
    // "done (to 2:1/2@fidonet, OK, S/R: ...)" or "from".
    if (Take(text, "to ") || Take(text, "from ")) {
      std::size_t comma = FindPair(text, ',', ' ');
      if (comma != std::string_view::npos) {
        if (session.address.empty()) {
          if (std::optional<std::string> address = FullAddress(text.substr(0, comma))) session.address = *address;
        }
        // "to 2:1/2@fidonet, OK, S/R: ..." is cut at the first comma, and the rest begins with
        // "OK,", so the session has not failed. Any other word there leaves it failed.
        session.failed = !Starts(text.substr(comma + 2), "OK,");
      }
    }
    End(found);
  } else if (Starts(text, "session closed")) {
    // Closed with no "done (" line, the session is still failed, and its pending files are told as
    // broken.
    End(found);
  }
}
