// The stored message writer: one FTS-0001 message file per request.
#include "netmail/netmail.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mailer/setup.h"
#include "netmail/numbers.h"
#include "mailer/node_address.h"
#include "toolkit/stamps.h"
#include "toolkit/strings.h"

namespace {

// Names follow one another from a random start, so a run meets another's
// leftover name only by a rare chance, and then many times over can pass it.
constexpr std::uint32_t kTemporaryNameAttempts = 4096;

using KludgeLine = BoundedText<71>;

// The layout covers the header once, field after field, in HeaderField's order.
constexpr bool LayoutIsWhole() {
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(kHeaderLayout); ++i) {
    if (kHeaderLayout[i].field != static_cast<HeaderField>(i) || kHeaderLayout[i].offset != at) return false;
    at += kHeaderLayout[i].width;
  }
  return at == kMessageHeaderSize;
}
static_assert(LayoutIsWhole());

// The header as kHeaderLayout places it: each text cut to leave its NUL.
std::string Header(const NetmailRequest& request, const NodeAddress& origin, const NodeAddress& destination,
                   const Text& dateText) {
  auto text = [&](HeaderField field) -> std::string_view {
    switch (field) {
      case HeaderField::kFrom: return request.fromName.View();
      case HeaderField::kTo: return request.toName.View();
      case HeaderField::kSubject: return request.subject.View();
      case HeaderField::kDate: return dateText.View();
      default: return {};
    }
  };
  auto word = [&](HeaderField field) -> std::uint16_t {
    switch (field) {
      case HeaderField::kDestNode: return destination.node;
      case HeaderField::kOrigNode: return origin.node;
      case HeaderField::kOrigNet: return origin.net;
      case HeaderField::kDestNet: return destination.net;
      case HeaderField::kAttributes: return request.attributes;
      default: return 0;
    }
  };
  std::string header(kMessageHeaderSize, '\0');
  for (const HeaderSlot& slot : kHeaderLayout) {
    if (slot.kind == HeaderSlot::kText) {
      std::string_view value = text(slot.field).substr(0, slot.width - 1);
      header.replace(slot.offset, value.size(), value);
    } else if (slot.kind == HeaderSlot::kWord) {
      std::uint16_t value = word(slot.field);
      header[slot.offset] = static_cast<char>(value & 0xFF);
      header[slot.offset + 1] = static_cast<char>(value >> 8);
    }
  }
  return header;
}

// The byte 0x01, the text and CR LF, cut as the mailer's line buffer cuts it.
std::string Kludge(const Text& text) {
  KludgeLine line("\x01");
  line += text;
  line += "\r\n";
  return line.String();
}

// Not the process number alone: in a container every run may have the same.
std::uint32_t TemporaryNameSeed() {
  try {
    return std::random_device{}();
  } catch (const std::exception&) {
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return platform::ProcessId() ^ static_cast<std::uint32_t>(ticks) ^ static_cast<std::uint32_t>(ticks >> 32);
  }
}

// The host's words for a failure, or its number where it has none.
std::string Reason(const platform::Status& failure) {
  if (failure.detail() != nullptr && !failure.detail()->reason.empty()) return failure.detail()->reason;
  return "error " + std::to_string(failure.error());
}

// One look at a directory's names kept while the writer numbers and renames
// there, let go however the writer's work ends.
struct KeptDirectoryNames {
  explicit KeptDirectoryNames(const Text& directory) : directory_(directory) { LookAgain(); }
  ~KeptDirectoryNames() { platform::ForgetDirectoryNames(directory_.View()); }
  // A new look takes the place of the last; it is read on first use.
  void LookAgain() { platform::KeepDirectoryNames(directory_.View()); }
  KeptDirectoryNames(const KeptDirectoryNames&) = delete;
  KeptDirectoryNames& operator=(const KeptDirectoryNames&) = delete;

 private:
  Text directory_;
};

// Where the run's own file cannot be removed (an append-only directory), it
// is left empty, so that no password stays in a file the run made. Returns
// the words that tell what is left: empty when the file is gone.
std::string RemoveOrEmpty(const Text& path) {
  platform::Status removed = platform::DeleteFile(path.View());
  if (removed.ok() || removed.error() == platform::kFileNotFound || removed.error() == platform::kPathNotFound) {
    platform::ReleaseTemporaryFile();
    return "";
  }
  std::string left = "; its temporary file " + path.String() + " could not be removed (" + Reason(removed) + ")";
  platform::Status emptied = platform::EmptyTemporaryFile(path.View());
  platform::ReleaseTemporaryFile();
  return left + (emptied.ok() ? " and is left empty" : " nor emptied (" + Reason(emptied) + ")");
}

// A failed write must not leave a half-written message for the next scan.
platform::Status Discard(const Text& path, platform::File& file, platform::Status error) {
  if (file.IsOpen()) (void)platform::CloseFile(file);
  (void)RemoveOrEmpty(path);
  return error;
}

// A name of this run's own, so that two runs at once never share the file;
// the bytes reach the disk before the mailer can see a ".MSG" name. Sets
// path to its name; when the file cannot be created, notCreated holds why.
// The failure of a write, flush or close is returned once the file is gone.
platform::Status WriteTemporaryFile(const Text& netmailDir, const std::string& bytes,
                                    const platform::FileAccess& access, Text& path, platform::Status& notCreated) {
  platform::File file;
  notCreated = CreateTemporaryMessageFile(netmailDir, TemporaryNameSeed(), access, file, path);
  if (!notCreated.ok()) return platform::Status::Ok();
  platform::Status error = platform::WriteBytes(file, bytes);
  if (error.ok()) error = platform::FlushToDisk(file);
  if (!error.ok()) return Discard(path, file, error);
  error = platform::CloseFile(file);
  if (!error.ok()) return Discard(path, file, error);
  return platform::Status::Ok();
}

// How many of the highest-numbered messages the look for an identical
// request reads.
constexpr std::size_t kNewestLookedAt = 32;

// Whether stored is the message bytes would be but for its date: the same
// request, still unsent (a mailer that keeps a sent message marks it sent,
// which changes its attributes).
bool SameRequest(std::string_view stored, std::string_view bytes) {
  if (stored.size() != bytes.size() || bytes.size() < kMessageHeaderSize) return false;
  const HeaderSlot& date = SlotOf(HeaderField::kDate);
  return stored.substr(0, date.offset) == bytes.substr(0, date.offset) &&
         stored.substr(date.offset + date.width) == bytes.substr(date.offset + date.width);
}

// What the stored messages tell before a new one is named. A second run
// after the same session writes the same request again; the sysop learns of
// the first one, which the mailer has not sent yet. Only read: what the run
// writes stays as it is. Returns whether the messages there are in small
// letters: some message carries a number and every one that does is named
// ".msg" (as a tosser on a tree in small letters keeps its "1.msg"); an
// empty directory, or one in capitals or of both, keeps ".MSG".
bool LookAtStoredMessages(const Text& netmailDir, const std::string& bytes) {
  Text pattern = JoinDosPath(netmailDir, "*.MSG");
  // The highest numbers met so far, the lowest of them first: a crowded
  // directory is gone through once and only these are kept.
  using Numbered = std::pair<std::uint32_t, std::string>;
  auto higher = [](const Numbered& a, const Numbered& b) { return a.first > b.first; };
  std::vector<Numbered> numbered;
  numbered.reserve(kNewestLookedAt + 1);
  int small = 0;
  int capital = 0;
  // Names alone: a directory or a device among them does not open for reading.
  platform::VisitNames(pattern.View(), [&](const std::string& name) {
    std::size_t digits = name.size() - 4;
    if (digits == 0 || digits > 5) return;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (name[i] < '0' || name[i] > '9') return;
      number = number * 10 + static_cast<std::uint32_t>(name[i] - '0');
    }
    (name.ends_with(".msg") ? small : capital) += 1;
    // A second run after one session stands among the newest numbers; a
    // crowded directory is not read message by message.
    if (numbered.size() == kNewestLookedAt) {
      if (number <= numbered.front().first) return;
      std::pop_heap(numbered.begin(), numbered.end(), higher);
      numbered.pop_back();
    }
    numbered.emplace_back(number, name);
    std::push_heap(numbered.begin(), numbered.end(), higher);
  });
  std::uint32_t newest = 0;
  std::string newestName;
  int found = 0;
  for (const auto& [number, name] : numbered) {
    platform::File file;
    Text path = JoinDosPath(netmailDir, name);
    if (!platform::OpenReadOnly(path.View(), file).ok()) continue;
    std::string stored(bytes.size() + 1, '\0');
    std::size_t length = 0;
    std::size_t got = 1;
    platform::Status error;
    while (error.ok() && got != 0 && length < stored.size()) {
      error = platform::ReadBlock(file, stored.data() + length, stored.size() - length, got);
      length += got;
    }
    (void)platform::CloseFile(file);
    if (!error.ok() || !SameRequest(std::string_view(stored).substr(0, length), bytes)) continue;
    ++found;
    if (number >= newest) {
      newest = number;
      newestName = name;
    }
  }
  bool smallLetters = small > 0 && capital == 0;
  if (found == 0) return smallLetters;
  Text path = JoinDosPath(netmailDir, newestName);
  platform::PathProbe probe = platform::Probe(path.View());
  std::string line = "an identical request stands unsent already: " + path.String() +
                     (probe.resolved ? " (" + probe.hostPath + ")" : std::string(" (no host path)"));
  if (found > 1) line += ", and " + std::to_string(found - 1) + " more";
  platform::ErrorLine(line);
  return smallLetters;
}

}  // namespace

std::string HeaderText(std::string_view bytes, HeaderField field) {
  const HeaderSlot& slot = SlotOf(field);
  std::string_view text = bytes.substr(slot.offset, slot.width);
  return std::string(text.substr(0, text.find('\0')));
}

std::uint16_t HeaderWord(std::string_view bytes, HeaderField field) {
  const HeaderSlot& slot = SlotOf(field);
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[slot.offset]) |
                                    static_cast<unsigned char>(bytes[slot.offset + 1]) << 8);
}

std::string MessageBytes(const NetmailRequest& request, const NodeAddress& origin, const NodeAddress& destination,
                         const Text& dateText) {
  std::string bytes = Header(request, origin, destination, dateText);
  bytes += Kludge("INTL " + ZoneNetNode(destination) + " " + ZoneNetNode(origin));
  if (origin.point != 0) bytes += Kludge("FMPT " + WordToText(origin.point));
  if (destination.point != 0) bytes += Kludge("TOPT " + WordToText(destination.point));
  bytes += Kludge("PID: " + request.pidText);
  if (!request.flagsText.Empty()) bytes += Kludge("FLAGS " + request.flagsText);
  return bytes;
}

Text TemporaryFileName(const Text& directory, std::uint32_t seed, std::uint32_t attempt) {
  // Digits alone have no case to match the messages' names in.
  std::string digits = std::to_string((std::uint64_t{seed} + attempt) % 100000000);
  return JoinDosPath(directory, std::string(8 - digits.size(), '0') + digits + ".$$$");
}

platform::Status CreateTemporaryMessageFile(const Text& directory, std::uint32_t seed,
                                            const platform::FileAccess& access, platform::File& file, Text& path) {
  platform::Status error = platform::Status::Error(platform::kFileExists);
  for (std::uint32_t attempt = 0; attempt < kTemporaryNameAttempts && error.error() == platform::kFileExists;
       ++attempt) {
    path = TemporaryFileName(directory, seed, attempt);
    error = platform::CreateTemporaryFile(path.View(), file, access);
  }
  return error;
}

platform::Status NetmailWriter::WriteNetmail(NetmailRequest request, NetmailResult& result) {
  result = {};
  if (platform::Status read = LoadMailerSetup(result.setup); !read.ok()) return read;
  if (!result.setup.ok()) {
    result.failure = NetmailFailure::kNoSetup;
    return platform::Status::Ok();
  }
  const MailerSetup& setup = result.setup.setup;
  request.fromName = setup.sysopName;
  // Without a zone the destination keeps the previous one.
  ParseNodeAddress(request.destAddress, destination_);
  Text netmailDir = setup.netmailDir;
  Text dateText = MessageDate();
  std::string bytes = MessageBytes(request, setup.ownAddress, destination_, dateText);
  Text temporaryPath;
  platform::Status written = WriteTemporaryFile(netmailDir, bytes, request.access, temporaryPath, result.cause);
  // One look once the file is complete serves the notice of an identical
  // request, the case of the name and the number; a crowded directory is
  // read again only when another program took the number meanwhile. A run
  // whose file failed still tells of the request that stands.
  KeptDirectoryNames kept(netmailDir);
  // A tosser on a tree in small letters opens "N.msg" by that very name.
  bool smallLetters = LookAtStoredMessages(netmailDir, bytes);
  if (!written.ok()) return written;
  if (!result.cause.ok()) {
    result.failure = NetmailFailure::kNoTemporaryFile;
    result.path = temporaryPath;
    return platform::Status::Ok();
  }

  for (;;) {
    std::uint32_t number = NextMessageNumber(netmailDir, highestNumber_);
    Text numberText(std::to_string(number));
    Text fullMessagePath = JoinDosPath(netmailDir, (numberText + (smallLetters ? ".msg" : ".MSG")).View());
    // Cut to 71 characters the name is no ".MSG" the mailer would ever act on.
    std::optional<PathText> messagePath = Fit<kPathRoom>(fullMessagePath.View());
    bool numbered = number <= kHighestMessageNumber;
    // Stored, the message holds the run to its verdict: a request to end the
    // process that comes later waits until the run has told it.
    platform::Status error = numbered && messagePath
                                 ? platform::StoreTemporaryFile(temporaryPath.View(), messagePath->View())
                                 : platform::Status::Error(platform::kAccessDenied);
    if (error.ok()) return platform::Status::Ok();
    if (error.error() == platform::kFileExists) {
      // Never replaced: the message goes on above the number taken.
      highestNumber_ = static_cast<std::uint16_t>(number);
      kept.LookAgain();
      continue;
    }
    std::string reason = !numbered      ? "no message number is left"
                         : !messagePath ? "the path is longer than 71 characters"
                                        : Reason(error);
    // Removed by its name alone, whatever its permissions, before the one
    // line tells what failed and what is left.
    result.failure = NetmailFailure::kNotStored;
    result.reason = reason + RemoveOrEmpty(temporaryPath);
    result.path = fullMessagePath;
    result.numberText = numberText;
    result.smallLetters = smallLetters;
    return platform::Status::Ok();
  }
}
