/* The floor of a run with /A: what such a run cannot do without, written
 * plainly. It reads the node's three small files (SETUP.FD, LASTCALL.FD and
 * the mailer's log), appends an entry to the activity log, makes one message
 * durable (a temporary name, the write, fsync, the rename) and prints a line.
 *
 *   durable_message <system directory> <netmail directory>
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int ReadWhole(const char* directory, const char* name, char* buffer, size_t size) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", directory, name);
  int file = open(path, O_RDONLY);
  if (file < 0) return -1;
  while (read(file, buffer, size) > 0) {
  }
  return close(file);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  static char buffer[16384];
  if (ReadWhole(argv[1], "SETUP.FD", buffer, sizeof buffer) != 0 ||
      ReadWhole(argv[1], "LASTCALL.FD", buffer, sizeof buffer) != 0 ||
      ReadWhole(argv[1], "FD.LOG", buffer, sizeof buffer) != 0)
    return 1;
  char path[4096], temporary[4096], message[4096];
  snprintf(path, sizeof path, "%s/XFERWAT.LOG", argv[1]);
  int log = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  static const char kEntry[] = "R 10:00:00  New Request from 2:246/1.0 initiated\r\n";
  if (log < 0 || write(log, kEntry, sizeof kEntry - 1) != (ssize_t)(sizeof kEntry - 1)) return 1;
  snprintf(temporary, sizeof temporary, "%s/%08X.$$$", argv[2], (unsigned)getpid());
  /* Not a *.MSG name, so that the program's own numbers stay small. */
  snprintf(message, sizeof message, "%s/%u.FLR", argv[2], (unsigned)getpid());
  int file = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
  memset(buffer, 0, 240);
  if (file < 0 || write(file, buffer, 240) != 240 || fsync(file) != 0 || close(file) != 0) return 1;
  if (rename(temporary, message) != 0 || close(log) != 0) return 1;
  return puts("Request-Message for NODELIST.Z51 from 2:246/1.0 initiated!") < 0;
}
