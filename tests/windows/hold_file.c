/* Holds a file open the way another program on Windows can: without sharing
   it at all, or with --share-rw sharing its reading and writing but not its
   deletion (nor its renaming). Prints "held" once the file is open, then
   keeps it until its standard input ends or it is killed. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char** argv) {
  DWORD share = 0;
  if (argc == 3 && strcmp(argv[1], "--share-rw") == 0) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    argv[1] = argv[2];
    argc = 2;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: hold_file [--share-rw] <path>\n");
    return 2;
  }
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, share, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  char buffer[64];
  DWORD got;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, NULL) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
