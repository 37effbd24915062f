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
    SIGTERM,   SIGINT,  SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU,   SIGABRT, SIGILL, SIGTRAP, SIGBUS,  SIGFPE,  SIGSEGV, SIGSYS,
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
char guardedPath[4096];
volatile sig_atomic_t guarding = 0;
struct sigaction previous[kMostSignals];
bool takenOver[kMostSignals];
// The mask before the outermost DeferEndingRequests.
int deferDepth = 0;
sigset_t maskBeforeDeferral;

void RemoveGuardedFileAndEnd(int signalNumber) {
  if (guarding) unlink(guardedPath);
  guarding = 0;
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
    action.sa_handler = RemoveGuardedFileAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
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
// default: deferred, they are blocked, and the first of them arrives once
// they are released.
void NativeHost::DeferEndingRequests() {
  if (deferDepth++ > 0) return;
  sigset_t set = EndingSignalSet();
  sigprocmask(SIG_BLOCK, &set, &maskBeforeDeferral);
}

void NativeHost::ResumeEndingRequests() {
  if (--deferDepth > 0) return;
  sigprocmask(SIG_SETMASK, &maskBeforeDeferral, nullptr);
}

Status NativeHost::CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath, File& file,
                                       const FileAccess& noWiderThan) {
  if (hostPath.size() >= sizeof guardedPath) return HostFailure(kPathNotFound, std::strerror(ENAMETOOLONG));
  DeferEndingRequests();
  Status created = CreateNewFile(dosPath, hostPath, file, noWiderThan);
  if (created.ok()) {
    if (guarding) RestoreHandlers();
    std::memcpy(guardedPath, hostPath.c_str(), hostPath.size() + 1);
    guarding = 1;
    InstallHandlers();
  }
  ResumeEndingRequests();
  return created;
}

void NativeHost::ReleaseTemporaryFile() {
  DeferEndingRequests();
  if (guarding) {
    guarding = 0;
    RestoreHandlers();
  }
  ResumeEndingRequests();
}

}  // namespace platform
