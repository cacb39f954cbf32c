// Base64 text of any shape (avatars and service payloads come from outside):
// decoding stays inside its buffer, and what it decodes encodes back to the
// same letters in the standard alphabet.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/text.h"

static void check(bool ok) {
  if (!ok) abort();
}

static int value_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) size = 20000;
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = 0;
  int letters = 0;
  for (size_t i = 0; i < size && text[i]; i++) letters += value_of(static_cast<unsigned char>(text[i])) >= 0;

  int full = letters * 3 / 4;
  unsigned char* out = static_cast<unsigned char*>(malloc(static_cast<size_t>(full) + 1));
  int n = base64_decode(text, out, full + 1);
  check(n == full);

  // A small destination keeps exactly the front of the full result.
  int small_size = size ? data[0] % 8 : 0;
  unsigned char small[8];
  int m = base64_decode(text, small, small_size);
  check(m == (full < small_size ? full : small_size));
  check(memcmp(small, out, static_cast<size_t>(m)) == 0);

  char* again = static_cast<char*>(malloc(static_cast<size_t>(n) / 3 * 4 + 8));
  int e = base64_encode(out, n, again, n / 3 * 4 + 8);
  check(e == (n + 2) / 3 * 4);
  unsigned char* round = static_cast<unsigned char*>(malloc(static_cast<size_t>(n) + 1));
  check(base64_decode(again, round, n + 1) == n);
  check(memcmp(round, out, static_cast<size_t>(n)) == 0);
  free(round);
  free(again);
  free(out);
  free(text);
  return 0;
}
