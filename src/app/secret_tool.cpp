// zorvi-secret: reads a secret from standard input (one line) and prints the
// stored form config.ini keeps (the scrambled "X:" form where the system has
// no per-user protection). Scripts that prepare a data folder use it so that
// a password never lands in a file or on a command line in the clear.
#include <cstdio>
#include <cstring>

#include "app/settings.h"

int main() {
  char secret[512];
  if (!fgets(secret, sizeof secret, stdin)) return 1;
  secret[strcspn(secret, "\r\n")] = 0;
  char stored[SECRET_TEXT_SIZE];
  protect_secret(secret, stored, sizeof stored);
  memset(secret, 0, sizeof secret);
  if (!stored[0]) return 1;
  puts(stored);
  return 0;
}
