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

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Read by the handler: a fixed buffer, since nothing else is safe there.
char guardedPath[4096];
volatile sig_atomic_t guarding = 0;
struct sigaction previous[kSignalCount];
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
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

void InstallHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction action {};
    action.sa_handler = RemoveGuardedFileAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    sigaction(kEndingSignals[i], nullptr, &previous[i]);
    // A signal that the caller chose to ignore stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void RestoreHandlers() {
  for (std::size_t i = 0; i < kSignalCount; ++i) sigaction(kEndingSignals[i], &previous[i], nullptr);
}

}  // namespace

// The ending requests of POSIX are SIGTERM, SIGINT and SIGHUP: deferred,
// they are blocked, and the first of them arrives once they are released.
void PosixHost::DeferEndingRequests() {
  if (deferDepth++ > 0) return;
  sigset_t set = EndingSignalSet();
  sigprocmask(SIG_BLOCK, &set, &maskBeforeDeferral);
}

void PosixHost::ResumeEndingRequests() {
  if (--deferDepth > 0) return;
  sigprocmask(SIG_SETMASK, &maskBeforeDeferral, nullptr);
}

Status PosixHost::CreateTemporary(std::string_view dosPath, const std::string& hostPath, File& file,
                                  const FileAccess& noWiderThan) {
  if (hostPath.size() >= sizeof guardedPath) return HostFailure(kPathNotFound, std::strerror(ENAMETOOLONG));
  DeferEndingRequests();
  Status created = CreateExclusive(dosPath, hostPath, file, noWiderThan);
  if (created.ok()) {
    if (guarding) RestoreHandlers();
    std::memcpy(guardedPath, hostPath.c_str(), hostPath.size() + 1);
    guarding = 1;
    InstallHandlers();
  }
  ResumeEndingRequests();
  return created;
}

void PosixHost::ReleaseTemporary() {
  DeferEndingRequests();
  if (guarding) {
    guarding = 0;
    RestoreHandlers();
  }
  ResumeEndingRequests();
}

}  // namespace platform
