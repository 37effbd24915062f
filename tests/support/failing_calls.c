/* Preloaded into a run: fails one kind of call late in a run, where the
   fault sweep's counting is too coarse to aim. A write to standard output
   whose bytes hold XFERWAT_TEST_FAIL_STDOUT_HOLDING fails with EIO, and so
   does every later one, as a terminal that went away; the close of a file
   whose path ends in XFERWAT_TEST_FAIL_CLOSE_OF closes it and then reports
   EIO, as a network file system that loses the last write; a write to any
   other file whose bytes hold XFERWAT_TEST_FAIL_FILE_WRITE_HOLDING fails
   with ENOSPC, as on a full disk. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*WriteCall)(int, const void*, size_t);
typedef int (*CloseCall)(int);

static int stdoutFailed = 0;

/* The C library's own call; copied, since ISO C casts no object pointer to a function. */
static void* NextCall(const char* name, size_t size, void* into) {
  void* found = dlsym(RTLD_NEXT, name);
  memcpy(into, &found, size);
  return found;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static WriteCall next = NULL;
  if (next == NULL) NextCall("write", sizeof next, &next);
  const char* holding = getenv("XFERWAT_TEST_FAIL_STDOUT_HOLDING");
  const char* fileHolding = getenv("XFERWAT_TEST_FAIL_FILE_WRITE_HOLDING");
  if (fd > STDERR_FILENO && fileHolding != NULL && *fileHolding != '\0' &&
      memmem(buffer, size, fileHolding, strlen(fileHolding)) != NULL) {
    errno = ENOSPC;
    return -1;
  }
  if (fd == STDOUT_FILENO && holding != NULL && *holding != '\0') {
    if (!stdoutFailed && memmem(buffer, size, holding, strlen(holding)) != NULL) stdoutFailed = 1;
    if (stdoutFailed) {
      errno = EIO;
      return -1;
    }
  }
  return next(fd, buffer, size);
}

int close(int fd) {
  static CloseCall next = NULL;
  if (next == NULL) NextCall("close", sizeof next, &next);
  const char* of = getenv("XFERWAT_TEST_FAIL_CLOSE_OF");
  int fail = 0;
  if (of != NULL && *of != '\0') {
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    size_t ofLength = strlen(of);
    if (length >= 0 && (size_t)length >= ofLength && memcmp(path + length - ofLength, of, ofLength) == 0) fail = 1;
  }
  int closed = next(fd);
  if (closed == 0 && fail) {
    errno = EIO;
    return -1;
  }
  return closed;
}
