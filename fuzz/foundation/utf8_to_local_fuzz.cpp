// Server text of any shape: the conversion must stay inside its buffer,
// always terminate, and give local text that survives a round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/text.h"

static void check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) size = 20000;
  char* src = static_cast<char*>(malloc(size + 1));
  memcpy(src, data, size);
  src[size] = 0;

  // The first byte picks a small destination size too, so the cut paths run.
  int sizes[2] = {8200, size ? 1 + data[0] % 16 : 1};
  for (int dst_size : sizes) {
    char* dst = static_cast<char*>(malloc(static_cast<size_t>(dst_size)));
    int n = utf8_to_local(dst, dst_size, src);
    check(n >= 0 && n <= dst_size - 1);
    check(dst[n] == 0);
    check(static_cast<int>(strlen(dst)) == n);
    // Local text never holds 0x98 (no character), so local -> UTF-8 -> local
    // gives the same bytes.
    char* wire = static_cast<char*>(malloc(static_cast<size_t>(n) * 3 + 1));
    int w = local_to_utf8(wire, n * 3 + 1, dst);
    check(w <= n * 3 && wire[w] == 0);
    check(utf8_length(wire) == n);
    char* back = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    int b = utf8_to_local(back, n + 1, wire);
    check(b == n && memcmp(back, dst, static_cast<size_t>(n)) == 0);
    free(back);
    free(wire);
    free(dst);
  }
  free(src);
  return 0;
}
