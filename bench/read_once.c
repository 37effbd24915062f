/* The floor of the log scan: one thread reads the file once, in large
 * reads, and looks for a 0x1A in each.
 *
 *   read_once <file>
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  enum { kRead = 1 << 20 };
  char* buffer = malloc(kRead);
  int file = open(argv[1], O_RDONLY);
  if (buffer == NULL || file < 0) return 1;
  long marks = 0;
  for (;;) {
    ssize_t got = read(file, buffer, kRead);
    if (got < 0) return 1;
    if (got == 0) break;
    if (memchr(buffer, 0x1A, (size_t)got) != NULL) ++marks;
  }
  close(file);
  free(buffer);
  return printf("%ld\n", marks) < 0;
}
