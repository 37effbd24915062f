/* The floor of a whole run: a C program that prints one line. */
#include <stdio.h>

int main(void) { return puts("exiting with errorlevel 0") < 0; }
