/* Preloaded into a run: malloc fails for every request of at least
   XFERWAT_TEST_FAIL_MALLOC_FROM bytes, as on a host out of memory, and
   serves the rest from the C library. */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);

static size_t FailFrom(void) {
  static int known = 0;
  static size_t from = 0;
  if (!known) {
    const char* text = getenv("XFERWAT_TEST_FAIL_MALLOC_FROM");
    from = text != NULL ? (size_t)strtoull(text, NULL, 10) : 0;
    known = 1;
  }
  return from;
}

void* malloc(size_t size) {
  size_t from = FailFrom();
  if (from != 0 && size >= from) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(size);
}
