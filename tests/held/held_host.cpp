// The program as it ships, with a FaultHost in the place of the system's
// host before main runs: the end-to-end tests use it where another program
// must act at the exact call of a run, or one call must fail. The rules come
// from XFERWAT_TEST_HOST, separated by ';', each
//
//   OPERATION[#N][+][=ERROR[:WORDS]][@PATH]
//
// the N-th call (1 when not given) of a Host call on a host path that holds
// PATH; '+' once it has returned; "=ERROR" fails it with that DOS error
// instead, told in WORDS ("failed by the test" when not given). A rule without an error holds the run there: it writes
// "OPERATION <pid>\n" to the descriptor XFERWAT_TEST_HOST_FD and waits for
// one byte back, or for that descriptor's end. XFERWAT_TEST_HOST_TRACE names
// a file that gets one line per call, "<operation> <host path>" ("WriteBytes
// <bytes> <host path>" for a write), with "FAILED " after the operation for
// one that a rule fails, for a sweep.
// XFERWAT_TEST_SHARED_FROM is the size in bytes from which the mailer's log
// is shared among readers, so that a test reaches them with a small log.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mailer/text_tail.h"
#include "platform/common/backend.h"
#include "tests/support/fault_host.h"

namespace {

int HoldHandle() {
  const char* text = std::getenv("XFERWAT_TEST_HOST_FD");
  return text != nullptr ? std::atoi(text) : -1;
}

// Tells the test where the run stands and waits until it lets the run go on.
void Hold(const std::string& operation) {
  int handle = HoldHandle();
  if (handle < 0) return;
  std::string line = operation + " " + std::to_string(getpid()) + "\n";
  if (write(handle, line.data(), line.size()) < 0) return;
  char go = 0;
  while (read(handle, &go, 1) < 0 && errno == EINTR) {
  }
}

fixtures::FaultHost::Rule ParseRule(std::string_view text) {
  fixtures::FaultHost::Rule rule;
  if (std::size_t at = text.find('@'); at != std::string_view::npos) {
    rule.pathHolding = text.substr(at + 1);
    text = text.substr(0, at);
  }
  if (std::size_t equals = text.find('='); equals != std::string_view::npos) {
    std::string_view failure = text.substr(equals + 1);
    std::string_view words = "failed by the test";
    if (std::size_t colon = failure.find(':'); colon != std::string_view::npos) {
      words = failure.substr(colon + 1);
      failure = failure.substr(0, colon);
    }
    rule.fail = platform::HostFailure(std::atoi(std::string(failure).c_str()), words);
    text = text.substr(0, equals);
  }
  if (text.ends_with('+')) {
    rule.after = true;
    text.remove_suffix(1);
  }
  if (std::size_t hash = text.find('#'); hash != std::string_view::npos) {
    rule.call = std::atoi(std::string(text.substr(hash + 1)).c_str());
    text = text.substr(0, hash);
  }
  rule.operation = text;
  if (rule.fail.ok()) rule.meanwhile = [name = rule.operation] { Hold(name); };
  return rule;
}

struct HeldHost {
  fixtures::FaultHost host;
  std::FILE* trace = nullptr;

  HeldHost() {
    if (const char* rules = std::getenv("XFERWAT_TEST_HOST")) {
      std::string_view all = rules;
      while (!all.empty()) {
        std::size_t end = all.find(';');
        std::string_view one = all.substr(0, end);
        if (!one.empty()) host.Add(ParseRule(one));
        all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
      }
    }
    if (const char* path = std::getenv("XFERWAT_TEST_HOST_TRACE")) {
      trace = std::fopen(path, "a");
      if (trace != nullptr) {
        host.seen = [this](std::string_view operation, const std::string& hostPath, bool failed, std::size_t bytes) {
          std::string size = operation == "WriteBytes" ? std::to_string(bytes) + " " : "";
          std::fprintf(trace, "%.*s %s%s%s\n", static_cast<int>(operation.size()), operation.data(),
                       failed ? "FAILED " : "", size.c_str(), hostPath.c_str());
          std::fflush(trace);
        };
      }
    }
    if (const char* bytes = std::getenv("XFERWAT_TEST_SHARED_FROM")) SetSharedSearchFrom(std::strtoull(bytes, nullptr, 10));
    platform::UseHost(&host);
  }
};

HeldHost held;

}  // namespace
