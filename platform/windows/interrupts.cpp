// The run's temporary file and the console events that end a process: a run
// stopped by Ctrl+C, Ctrl+Break or the closing of its console window while
// it writes its message takes the half-made file with it, one stopped once
// the message stands ends with its verdict, and one stopped while it removes
// an entry ends once the entry is gone or back.
#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/windows/host.h"

namespace platform {
namespace {

// Read by the handler, which Windows runs on a thread of its own.
wchar_t guardedPath[32768];
volatile LONG guarding = 0;
CRITICAL_SECTION guard;
INIT_ONCE guardReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK StartGuard(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&guard);
  return TRUE;
}

// Removes the guarded file, then lets the next handler, in the end the default
// one, end the process as that event ends it: with STATUS_CONTROL_C_EXIT
// (0xC000013A) for Ctrl+C and Ctrl+Break, or by closing it.
BOOL WINAPI RemoveGuardedFileAndEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
      event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  EnterCriticalSection(&guard);
  // Every handle of ours shares deletion: the name goes, the data with the
  // process's end.
  if (guarding) DeleteFileW(guardedPath);
  guarding = 0;
  LeaveCriticalSection(&guard);
  return FALSE;
}

// Runs while the ending events are deferred for a step: it waits for the
// step, then lets the next handler end the process.
BOOL WINAPI WaitForDeferredStep(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
      event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  EnterCriticalSection(&guard);
  LeaveCriticalSection(&guard);
  return FALSE;
}

}  // namespace

// The ending requests of Windows are console events (Ctrl+C, Ctrl+Break,
// closing the window): deferred, each waits on its handler's thread until
// the step ends, then ends the process as it would have. The critical
// section may be entered again by the thread that holds it, so deferrals nest.
void NativeHost::DeferEndingRequests() {
  InitOnceExecuteOnce(&guardReady, StartGuard, nullptr, nullptr);
  EnterCriticalSection(&guard);
  SetConsoleCtrlHandler(WaitForDeferredStep, TRUE);
}

void NativeHost::ResumeEndingRequests() {
  SetConsoleCtrlHandler(WaitForDeferredStep, FALSE);
  LeaveCriticalSection(&guard);
}

// The access limit is left to the directory's inheritable entries (AccessOf).
Status NativeHost::CreateTemporaryFile(std::string_view dosPath, const std::string& hostPath,
                                       const FileAccess& noWiderThan, std::unique_ptr<OpenedFile>& file) {
  InitOnceExecuteOnce(&guardReady, StartGuard, nullptr, nullptr);
  std::wstring wide = windows::WidePath(hostPath);
  if (wide.size() >= sizeof guardedPath / sizeof guardedPath[0])
    return HostFailure(kPathNotFound, "the path is too long");
  EnterCriticalSection(&guard);
  Status error = CreateNewFile(dosPath, hostPath, noWiderThan, file);
  if (error.ok()) {
    std::wmemcpy(guardedPath, wide.c_str(), wide.size() + 1);
    if (!guarding) SetConsoleCtrlHandler(RemoveGuardedFileAndEnd, TRUE);
    guarding = 1;
  }
  LeaveCriticalSection(&guard);
  return error;
}

// The console events wait on the section from the rename on: one that came
// before has taken the file along and is ending the process.
void NativeHost::StartStoringTemporaryFile() {
  InitOnceExecuteOnce(&guardReady, StartGuard, nullptr, nullptr);
  EnterCriticalSection(&guard);
}

// Stored, the section is never left: an event waits until the process ends
// with the run's verdict (the system ends it anyway once its closing
// window's time is up).
void NativeHost::EndStoringTemporaryFile(bool stored) {
  if (stored) {
    guarding = 0;
    return;
  }
  LeaveCriticalSection(&guard);
}

void NativeHost::ReleaseTemporaryFile() {
  InitOnceExecuteOnce(&guardReady, StartGuard, nullptr, nullptr);
  EnterCriticalSection(&guard);
  if (guarding) SetConsoleCtrlHandler(RemoveGuardedFileAndEnd, FALSE);
  guarding = 0;
  LeaveCriticalSection(&guard);
}

}  // namespace platform
