// The mailer's log: the last 100 lines of a log that only grows, held in a
// ring, and the judgement of the newest transfer end.
#include "mailer/mailer_log.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/platform.h"
#include "toolkit/strings.h"

namespace {

constexpr std::size_t kSlots = kLogRingLines;
constexpr dos::LineRules kLogLines{.capacity = 78, .lineFeedEnds = true};

constexpr std::string_view kDayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// The two letters after the first full stop name a day of the week.
bool HasDayCodeExtension(std::string_view line) {
  std::size_t stop = line.find('.');
  if (stop == std::string_view::npos) return false;
  std::string_view code = line.substr(stop + 1, 2);
  return std::find(std::begin(kDayCodes), std::end(kDayCodes), code) != std::end(kDayCodes);
}

platform::Status ShowIncompleteFile(const TransferFinding& finding, std::string_view direction) {
  return platform::ConsoleLine("Incomplete file " + finding.fileName.String() + std::string(direction));
}

void TakeLine(void* ring, std::string_view line) { PushLogLine(*static_cast<LogRing*>(ring), line); }

}  // namespace

void PushLogLine(LogRing& ring, std::string_view line) {
  if (ring.heldLines > 0) ring.newestSlot = static_cast<std::uint16_t>((ring.newestSlot + 1) % kSlots);
  ring.slots[ring.newestSlot].Assign(line);
  if (ring.heldLines < kSlots) ++ring.heldLines;
}

std::string_view HeldLine(const LogRing& ring, std::uint16_t age) {
  return ring.slots[(ring.newestSlot + kSlots - age) % kSlots].View();
}

int ReadLogTail(const TailSource& source, char* buffer, std::size_t bufferSize, LogRing& ring,
                std::uint64_t sharedFrom) {
  return ReadTextTail(source, buffer, bufferSize, kSlots, kLogLines, TailLines{&ring, TakeLine}, sharedFrom);
}

platform::Status FillLogRing(platform::File& file, LogRing& ring, std::uint64_t sharedFrom) {
  // A read that fails leaves the file to the end of the process.
  if (platform::Status read = ReadFileTail(file, kSlots, kLogLines, TailLines{&ring, TakeLine}, sharedFrom);
      !read.ok()) {
    return read;
  }
  return platform::CloseFile(file);
}

TransferFinding FindLastTransfer(const LogRing& ring) {
  TransferFinding finding;
  std::uint16_t age = 0;
  while (age < ring.heldLines && !Holds(HeldLine(ring, age), kTransferEndLine)) ++age;
  if (age == ring.heldLines) return finding;
  if (age + 1 < ring.heldLines) finding.line.Assign(HeldLine(ring, static_cast<std::uint16_t>(age + 1)));

  std::string_view line = finding.line.View();
  if (!Holds(line, "incomplete")) {
    finding.state = TransferState::kComplete;
    return finding;
  }
  finding.state = TransferState::kIncomplete;
  finding.received = Holds(line, "Rcvd");
  finding.sent = Holds(line, "Sent");
  finding.mailPacket = HasDayCodeExtension(line);
  finding.fileName = TransferFileName(line);
  return finding;
}

platform::Status ScanMailerLog(const PathText& mailerLogPath, std::optional<TransferFinding>& finding,
                               platform::Status& notOpened) {
  finding.reset();
  notOpened = platform::Status::Ok();
  if (platform::Status shown = platform::ConsoleLine("Checking: " + mailerLogPath.String()); !shown.ok()) {
    return shown;
  }
  LogRing ring;
  platform::File file;
  notOpened = platform::OpenReadOnly(mailerLogPath.View(), file);
  if (!notOpened.ok()) return platform::Status::Ok();
  if (platform::Status filled = FillLogRing(file, ring, SharedSearchFrom()); !filled.ok()) return filled;
  if (platform::Status shown = platform::ConsoleLine("Searching for last transfer"); !shown.ok()) return shown;
  finding = FindLastTransfer(ring);
  // Told whatever the direction of the call; the outcome decides what to do.
  platform::Status shown = platform::Status::Ok();
  if (finding->received) shown = ShowIncompleteFile(*finding, " received!");
  if (shown.ok() && finding->sent) shown = ShowIncompleteFile(*finding, " sent!");
  return shown;
}

// A line that holds both words reports one file, and its name follows the
// word that stands first: the other lies within that name or after it
// ("Sent Rcvd.txt" names Rcvd.txt), and joining the two names names no file.
Text TransferFileName(std::string_view line) {
  Text name;
  std::size_t word = std::min(line.find("Rcvd"), line.find("Sent"));
  if (word == std::string_view::npos || word + 5 >= line.size()) return name;
  std::string_view rest = line.substr(word + 5);
  name.Assign(rest.substr(0, rest.find(' ')));
  return name;
}
