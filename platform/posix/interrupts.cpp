// The run's temporary file and the signals that end a process: a run asked
// to end while it writes its message takes the half-made file with it, and
// one asked while it removes an entry ends once the entry is gone or back.
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/host.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Every signal whose default action ends the process and that can be
// caught: the requests to end, the timers', the users' and the host's, the
// real-time ones, and those of faults and limits, which another process may
// send as well. SIGPIPE and SIGXFSZ are ignored from the start: the failed
// write tells instead.
constexpr int kFixedEndingSignals[] = {
    SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
    SIGABRT, SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
constexpr std::size_t kMostSignals = 128;

struct EndingSignals {
  int numbers[kMostSignals];
  std::size_t count = 0;
};

EndingSignals ListEndingSignals() {
  EndingSignals list;
  for (int s : kFixedEndingSignals) list.numbers[list.count++] = s;
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX && list.count < kMostSignals; ++s) list.numbers[list.count++] = s;
#endif
  return list;
}

// The real-time signals are known only at run time.
const EndingSignals& Ending() {
  static const EndingSignals list = ListEndingSignals();
  return list;
}

// Read by the handler: a fixed buffer, since nothing else is safe there.
char heldPath[4096];
volatile sig_atomic_t holding = 0;
struct sigaction previous[kMostSignals];
bool takenOver[kMostSignals];
// The mask before the outermost HoldEndingRequests.
int holdDepth = 0;
sigset_t maskBeforeHold;

void RemoveHeldFileAndEnd(int signalNumber) {
  if (holding) unlink(heldPath);
  holding = 0;
  // SA_RESETHAND restored the default action: the signal ends the process
  // as it would have, so a shell sees 128 plus its number.
  raise(signalNumber);
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  const EndingSignals& ending = Ending();
  for (std::size_t i = 0; i < ending.count; ++i) sigaddset(&set, ending.numbers[i]);
  return set;
}

bool EndsByDefault(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void InstallHandlers() {
  const EndingSignals& ending = Ending();
  for (std::size_t i = 0; i < ending.count; ++i) {
    struct sigaction action {};
    action.sa_handler = RemoveHeldFileAndEnd;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // Only a signal that would end the process is taken: one the caller
    // chose to ignore stays ignored, a handler of the process's own (a
    // sanitizer's) stays its.
    takenOver[i] = sigaction(ending.numbers[i], nullptr, &previous[i]) == 0 && EndsByDefault(previous[i]);
    if (takenOver[i]) sigaction(ending.numbers[i], &action, nullptr);
  }
}

void RestoreHandlers() {
  const EndingSignals& ending = Ending();
  for (std::size_t i = 0; i < ending.count; ++i) {
    if (takenOver[i]) sigaction(ending.numbers[i], &previous[i], nullptr);
  }
}

}  // namespace

// The ending requests of POSIX are the signals that end a process by
// default: held back, they are blocked, and the first of them arrives once
// they are released.
void HoldEndingRequests() {
  if (holdDepth++ > 0) return;
  sigset_t set = EndingSignalSet();
  sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
}

void ReleaseEndingRequests() {
  if (--holdDepth > 0) return;
  sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

Status CreateTemporaryFile(std::string_view dosPath, File& file, const FileAccess& noWiderThan) {
  if (HoldingBack()) return CreateOwnFile(dosPath, file, noWiderThan);
  std::string hostPath;
  if (int error = HostPathAsGiven(dosPath, hostPath)) return Failed(error, "creating", dosPath, hostPath);
  if (hostPath.size() >= sizeof heldPath) {
    NoteReason(std::strerror(ENAMETOOLONG));
    return Failed(kPathNotFound, "creating", dosPath, hostPath);
  }
  EndingRequestsHeldBack heldBack;
  if (Status error = CreateOwnFile(dosPath, file, noWiderThan)) return error;
  if (holding) RestoreHandlers();
  std::memcpy(heldPath, hostPath.c_str(), hostPath.size() + 1);
  holding = 1;
  InstallHandlers();
  return kOk;
}

void ReleaseTemporaryFile() {
  EndingRequestsHeldBack heldBack;
  if (!holding) return;
  holding = 0;
  RestoreHandlers();
}

}  // namespace platform
