// The run's temporary file and the signals that end a process: a run asked
// to end while it writes its message takes the half-made file with it, one
// asked once the message stands ends with its verdict, and one asked while
// it removes an entry ends once the entry is gone or back.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// The signals that report a fault of the program itself (also when another
// process sends them): held, a fault would end the process at once and
// leave the file, so they are caught instead, once per process, and take it
// along.
constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

bool IsFault(int signalNumber) {
  for (int fault : kFaultSignals) {
    if (fault == signalNumber) return true;
  }
  return false;
}

// Read by the handler: a fixed buffer, since nothing else is safe there.
char guardedPath[4096];
volatile sig_atomic_t guarding = 0;
// A second descriptor of the guarded file, so that a file that cannot be
// removed can still be emptied, whatever its mode; -1 when none.
int guardedHandle = -1;
bool faultsTakenOver = false;
// Each deferral's mask before it; the run nests two at most.
constexpr int kMostDeferrals = 8;
sigset_t maskBefore[kMostDeferrals];
int deferDepth = 0;
// The mask before the guard: a signal it blocked already was blocked by
// whoever started the run, and waits for it, not for the run's message.
sigset_t maskBeforeGuard;

// Whether the guarded name still holds the very file of guardedHandle: once
// renamed, the descriptor is the stored message's.
bool GuardedNameHoldsItsFile() {
  struct stat held;
  struct stat named;
  return guardedHandle >= 0 && fstat(guardedHandle, &held) == 0 && lstat(guardedPath, &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The run's own name taken away; where it stays, no byte of the file does.
void RemoveOrEmptyGuardedFile() {
  if (unlink(guardedPath) != 0 && GuardedNameHoldsItsFile()) (void)ftruncate(guardedHandle, 0);
}

void LetGoOfGuardedHandle() {
  if (guardedHandle >= 0) close(guardedHandle);
  guardedHandle = -1;
}

void RemoveGuardedFileAndEnd(int signalNumber) {
  if (guarding) RemoveOrEmptyGuardedFile();
  guarding = 0;
  // SA_RESETHAND restored the default action: the signal ends the process
  // as it would have, so a shell sees 128 plus its number.
  raise(signalNumber);
}

// Every ending signal but the faults: those that wait while the message is
// written and, once it stands, until the process ends.
sigset_t HeldSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  const EndingSignals& ending = Ending();
  for (std::size_t i = 0; i < ending.count; ++i) {
    if (!IsFault(ending.numbers[i])) sigaddset(&set, ending.numbers[i]);
  }
  return set;
}

sigset_t EndingSignalSet() {
  sigset_t set = HeldSignalSet();
  for (int fault : kFaultSignals) sigaddset(&set, fault);
  return set;
}

bool EndsByDefault(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// One call a signal, once per process: set and the earlier action read at
// once, and only a signal the caller chose to ignore, or a handler of the
// process's own (a sanitizer's), put back.
void TakeOverFaults() {
  if (faultsTakenOver) return;
  faultsTakenOver = true;
  struct sigaction action {};
  action.sa_handler = RemoveGuardedFileAndEnd;
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  sigemptyset(&action.sa_mask);
  for (int fault : kFaultSignals) {
    struct sigaction previous {};
    if (sigaction(fault, &action, &previous) == 0 && !EndsByDefault(previous)) sigaction(fault, &previous, nullptr);
  }
}

void Block(const sigset_t& set) {
  sigset_t& before = maskBefore[deferDepth < kMostDeferrals ? deferDepth : kMostDeferrals - 1];
  sigprocmask(SIG_BLOCK, &set, &before);
  ++deferDepth;
}

// A held signal that ends the process is delivered here, and ends it.
void Unblock() {
  --deferDepth;
  sigprocmask(SIG_SETMASK, &maskBefore[deferDepth < kMostDeferrals ? deferDepth : kMostDeferrals - 1], nullptr);
}

// Whether a held signal waits that would end the process once delivered;
// the actions are read only for signals that wait.
bool EndingSignalWaits() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  const EndingSignals& ending = Ending();
  for (std::size_t i = 0; i < ending.count; ++i) {
    int number = ending.numbers[i];
    if (IsFault(number) || !sigismember(&waiting, number) || sigismember(&maskBeforeGuard, number)) continue;
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) == 0 && EndsByDefault(action)) return true;
  }
  return false;
}

}  // namespace

// The ending requests of POSIX are the signals that end a process by
// default: deferred, they are blocked, and the first of them arrives once
// they are released.
void NativeHost::DeferEndingRequests() { Block(EndingSignalSet()); }

void NativeHost::ResumeEndingRequests() { Unblock(); }

// The ending signals wait from before the create, so that no file is left
// between the create and its guard, and the file is made without a mask
// change more; the faults stay caught.
Status NativeHost::CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath,
                                       const FileAccess& noWiderThan, std::unique_ptr<OpenedFile>& file) {
  if (hostPath.size() >= sizeof guardedPath) return HostFailure(kPathNotFound, std::strerror(ENAMETOOLONG));
  bool held = guarding;
  if (!held) {
    Block(HeldSignalSet());
    maskBeforeGuard = maskBefore[deferDepth <= kMostDeferrals ? deferDepth - 1 : kMostDeferrals - 1];
  }
  Status created = CreateNewFile(dosPath, hostPath, noWiderThan, file);
  if (!created.ok()) {
    // A file guarded before keeps its guard, and the signals their hold.
    if (!held) Unblock();
    return created;
  }
  TakeOverFaults();
  guarding = 0;  // the handler never reads a name half copied
  LetGoOfGuardedHandle();
  guardedHandle = fcntl(static_cast<PosixFile&>(*file).handle(), F_DUPFD_CLOEXEC, 0);
  std::memcpy(guardedPath, hostPath.c_str(), hostPath.size() + 1);
  guarding = 1;
  return created;
}

// The file is gone: a signal that waited meanwhile ends the process now.
void NativeHost::ReleaseTemporaryFile() {
  LetGoOfGuardedHandle();
  if (!guarding) return;
  guarding = 0;
  Unblock();
}

// A signal that came while the message was written ends the run before it
// stores anything: the file goes, and the signal, released, ends the process.
void NativeHost::StartStoringTemporaryFile() {
  if (!guarding || !EndingSignalWaits()) return;
  RemoveOrEmptyGuardedFile();
  guarding = 0;
  Unblock();
}

// Stored, the signals stay held: the process ends with the run's verdict,
// and what waits is dropped with it.
void NativeHost::EndStoringTemporaryFile(bool stored) {
  if (!stored) return;
  guarding = 0;
  // The descriptor is the stored message's now.
  LetGoOfGuardedHandle();
}

// Through the descriptor kept since its creation; the cut is made durable,
// so that the bytes do not come back after a crash.
Status NativeHost::EmptyTemporaryFile(std::string_view dosPath, const std::string& hostPath) {
  if (!guarding || guardedHandle < 0 || hostPath != guardedPath) return Host::EmptyTemporaryFile(dosPath, hostPath);
  if (!GuardedNameHoldsItsFile()) return HostFailure(kFileNotFound, "the name holds another file by now");
  if (ftruncate(guardedHandle, 0) != 0 || fsync(guardedHandle) != 0) return DosErrorFromErrno(errno);
  return Status::Ok();
}

}  // namespace platform
