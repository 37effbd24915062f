// A preload library for the fault-injection tests. Loaded before libfiu's
// own preload libraries, it names the file behind each call, counts the
// calls of every failure point, and makes libfiu fail exactly one of them:
//
//   XFERWAT_FAULT_POINT  a libfiu point name, such as posix/io/rw/write
//   XFERWAT_FAULT_CALL   which call of that point fails, counted from 1
//   XFERWAT_FAULT_ERRNO  the errno that the failing call sets
//   XFERWAT_FAULT_SHORT  which write writes only half its bytes, as a disk
//                        that fills during it does, counted from 1
//   XFERWAT_FAULT_TRACE  a file that gets one line per call of every point:
//                        "<point> <n> <target>", with " FAILED" on the one
//                        that failed and " SHORT" on the one cut short
//
// The failing itself is libfiu's: its posix preload asks fiu_fail() before
// each call and sets errno from the failinfo our callback hands it. Our
// wrappers only remember the target and pass the call on, but for the one
// write they cut short themselves. The rename that
// never replaces reaches the kernel through syscall(), which libfiu does not
// wrap, so that one is asked here, under libfiu's name for rename.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fiu-control.h>
#include <fiu.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every point the program's file operations pass, as libfiu names them.
constexpr const char* kPoints[] = {
    "posix/io/oc/open",     "posix/io/oc/close",     "posix/io/rw/read",
    "posix/io/rw/pread",    "posix/io/rw/write",     "posix/io/rw/ftruncate",
    "posix/io/sync/fsync",  "posix/io/dir/unlink",   "posix/io/dir/rename",
    "posix/io/dir/opendir", "posix/io/dir/readdir",
};
constexpr int kPointCount = sizeof kPoints / sizeof kPoints[0];
constexpr int kTraceHandle = 250;  // far above the program's own handles

long calls[kPointCount];
const char* failPoint = nullptr;
long failCall = 0;
long failErrno = 0;
long shortWrite = 0;
int traceHandle = -1;
char target[600] = "?";

using SyscallFunction = long (*)(long, ...);

SyscallFunction RealSyscall() {
  static SyscallFunction real = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
  return real;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Raw system calls only: nothing here may pass a point itself.
void Trace(const char* line) {
  if (traceHandle >= 0) RealSyscall()(SYS_write, traceHandle, line, std::strlen(line));
}

void NameTarget(const char* what, const char* path) {
  std::snprintf(target, sizeof target, "%s %s", what, path == nullptr ? "(null)" : path);
}

// "what fd<n> <path>", or for a write "write <size> fd<n> <path>".
void NameHandle(const char* what, int handle, long size = -1) {
  char link[64];
  char path[512];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
  long length = RealSyscall()(SYS_readlink, link, path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
  if (size < 0) {
    std::snprintf(target, sizeof target, "%s fd%d %s", what, handle, path);
  } else {
    std::snprintf(target, sizeof target, "%s %ld fd%d %s", what, size, handle, path);
  }
}

int PointIndex(const char* name) {
  for (int i = 0; i < kPointCount; ++i) {
    if (std::strcmp(kPoints[i], name) == 0) return i;
  }
  return -1;
}

int Decide(const char* name, int*, void** failinfo, unsigned int*) {
  int index = PointIndex(name);
  if (index < 0) return 0;
  long n = ++calls[index];
  bool fail = failPoint != nullptr && std::strcmp(name, failPoint) == 0 && n == failCall;
  char line[800];
  std::snprintf(line, sizeof line, "%s %ld %s%s\n", name, n, target, fail ? " FAILED" : "");
  Trace(line);
  if (!fail) return 0;
  *failinfo = reinterpret_cast<void*>(failErrno);
  return 1;
}

long EnvironmentNumber(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::atol(value);
}

__attribute__((constructor)) void StartPlan() {
  fiu_init(0);
  const char* point = std::getenv("XFERWAT_FAULT_POINT");
  if (point != nullptr && *point != '\0') failPoint = point;
  failCall = EnvironmentNumber("XFERWAT_FAULT_CALL");
  failErrno = EnvironmentNumber("XFERWAT_FAULT_ERRNO");
  shortWrite = EnvironmentNumber("XFERWAT_FAULT_SHORT");
  if (const char* trace = std::getenv("XFERWAT_FAULT_TRACE")) {
    long handle = RealSyscall()(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (handle >= 0) {
      traceHandle = static_cast<int>(RealSyscall()(SYS_fcntl, handle, F_DUPFD_CLOEXEC, kTraceHandle));
      RealSyscall()(SYS_close, handle);
    }
  }
  for (const char* name : kPoints) fiu_enable_external(name, 1, nullptr, 0, Decide);
}

}  // namespace

// The wrappers: name the target, then hand the call on to libfiu's.
extern "C" {

int open(const char* path, int flags, ...) {
  unsigned mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, unsigned);
    va_end(arguments);
  }
  NameTarget("open", path);
  static auto next = Next<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}

int close(int handle) {
  NameHandle("close", handle);
  static auto next = Next<int (*)(int)>("close");
  return next(handle);
}

ssize_t read(int handle, void* buffer, size_t size) {
  NameHandle("read", handle);
  static auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return next(handle, buffer, size);
}

ssize_t pread(int handle, void* buffer, size_t size, off_t offset) {
  NameHandle("pread", handle);
  static auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return next(handle, buffer, size, offset);
}

// libfiu's own reduce point cuts by a random amount; half is the same every run.
ssize_t write(int handle, const void* buffer, size_t size) {
  NameHandle("write", handle, static_cast<long>(size));
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static const int index = PointIndex("posix/io/rw/write");
  if (calls[index] + 1 == shortWrite) {
    std::strncat(target, " SHORT", sizeof target - std::strlen(target) - 1);
    size /= 2;
  }
  return next(handle, buffer, size);
}

int ftruncate(int handle, off_t length) {
  NameHandle("ftruncate", handle);
  static auto next = Next<int (*)(int, off_t)>("ftruncate");
  return next(handle, length);
}

int fsync(int handle) {
  NameHandle("fsync", handle);
  static auto next = Next<int (*)(int)>("fsync");
  return next(handle);
}

int unlink(const char* path) {
  NameTarget("unlink", path);
  static auto next = Next<int (*)(const char*)>("unlink");
  return next(path);
}

DIR* opendir(const char* path) {
  NameTarget("opendir", path);
  static auto next = Next<DIR* (*)(const char*)>("opendir");
  return next(path);
}

struct dirent* readdir(DIR* directory) {
  NameHandle("readdir", dirfd(directory));
  static auto next = Next<struct dirent* (*)(DIR*)>("readdir");
  return next(directory);
}

// Six words are what the kernel takes; the C library's own syscall reads
// them the same way whatever the caller passed.
long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long a[6];
  for (long& word : a) word = va_arg(arguments, long);
  va_end(arguments);
  if (number == SYS_renameat2) {
    std::snprintf(target, sizeof target, "renameat2 %s %s", reinterpret_cast<const char*>(a[1]),
                  reinterpret_cast<const char*>(a[3]));
    if (fiu_fail("posix/io/dir/rename")) {
      errno = static_cast<int>(reinterpret_cast<long>(fiu_failinfo()));
      return -1;
    }
  }
  return RealSyscall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
