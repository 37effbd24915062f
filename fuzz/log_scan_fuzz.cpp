// The mailer-log scan on arbitrary bytes: the ring that FillLogRing fills from
// a real file, and ReadLogTail through small buffers, must hold exactly the
// newest 100 lines of a plain byte-by-byte reading; the search for the last
// transfer must then keep its own promises.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "mailer/mailer_log.h"
#include "platform/platform.h"
#include "toolkit/strings.h"

namespace {

constexpr std::size_t kHeld = 100;
constexpr std::size_t kWidth = 78;

struct MemoryLog {
  std::string_view bytes;
};

int ReadMemory(void* context, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  std::string_view bytes = static_cast<MemoryLog*>(context)->bytes;
  got = offset < bytes.size() ? bytes.copy(buffer, size, offset) : 0;
  return 0;
}

// Newest first, as the ring is read.
std::vector<std::string> NewestLines(std::string_view bytes) {
  std::vector<std::string> lines = fuzz::MailerLogLines(bytes, kWidth);
  std::reverse(lines.begin(), lines.end());
  if (lines.size() > kHeld) lines.resize(kHeld);
  return lines;
}

std::vector<std::string> Held(const LogRing& ring) {
  std::vector<std::string> lines;
  for (std::uint16_t age = 0; age < ring.heldLines; ++age) lines.emplace_back(HeldLine(ring, age));
  return lines;
}

void ExpectHeld(const LogRing& ring, const std::vector<std::string>& expected, const char* how) {
  std::vector<std::string> held = Held(ring);
  if (held == expected) return;
  std::size_t age = 0;
  while (age < held.size() && age < expected.size() && held[age] == expected[age]) ++age;
  fuzz::Fail(std::string(how) + ": holds " + std::to_string(held.size()) + " lines, the plain reading " +
             std::to_string(expected.size()) + "; first difference at age " + std::to_string(age));
}


void CheckTransfer(const LogRing& ring) {
  TransferFinding found = FindLastTransfer(ring);
  const BoundedText<78>& line = found.line;
  if (found.Incomplete()) {
    if (!Holds(line.View(), "incomplete")) fuzz::Fail("incomplete without the word");
  } else if (found.received || found.sent || found.mailPacket) {
    fuzz::Fail("a direction or kind without an incomplete transfer");
  }
  if (found.state == TransferState::kComplete && Holds(line.View(), "incomplete"))
    fuzz::Fail("complete with the word incomplete");
  if (found.state == TransferState::kNoEndLine && !line.Empty()) {
    fuzz::Fail("no end line found, yet a transfer line");
  }
  for (std::uint16_t age = 0; age < ring.heldLines; ++age) {
    Text name = TransferFileName(HeldLine(ring, age));
    if (name.View().find(' ') != std::string_view::npos) fuzz::Fail("a file name with a blank");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = fuzz::Bytes(data, size);
  const std::vector<std::string> expected = NewestLines(bytes);

  static LogRing ring;
  ring = LogRing{};
  std::string path = fuzz::WriteScratchFile("FD.LOG", bytes);
  platform::File file;
  if (!platform::OpenReadOnly(path, file).ok()) fuzz::Fail("the log could not be opened");
  if (!FillLogRing(file, ring).ok()) fuzz::Fail("the log could not be read");
  ExpectHeld(ring, expected, "FillLogRing");
  CheckTransfer(ring);

  // Piece borders anywhere: a buffer of 1 to 300 bytes, chosen by the input
  // itself so that a crash reproduces.
  std::size_t sum = 0;
  for (char c : bytes) sum += static_cast<std::uint8_t>(c);
  static LogRing small;
  small = LogRing{};
  MemoryLog log{bytes};
  std::vector<char> buffer(1 + sum % 300);
  if (ReadLogTail(TailSource{&log, ReadMemory}, buffer.data(), buffer.size(), small) != 0) {
    fuzz::Fail("ReadLogTail failed on bytes in memory");
  }
  ExpectHeld(small, expected, "ReadLogTail");
  return 0;
}
