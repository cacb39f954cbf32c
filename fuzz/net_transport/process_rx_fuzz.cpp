// The receive path on arbitrary bytes: the input is cut into segments (each
// first byte gives the next segment's length, times 331 so that segments
// reach past the 40 000-byte limit) and fed to process_rx as FD_READ would.
// Every dispatched line must be non-empty, hold no LF and be terminated;
// after each segment no complete line may be left behind and nothing over
// the limit may be kept.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/transport.h"

static void check_line(const char* line, int length) {
  if (length <= 0 || memchr(line, '\n', length) || line[length] != 0)
    __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  transport_links = TransportLinks{check_line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  size_t at = 0;
  while (at < size) {
    size_t length = (size_t)data[at++] * 331 % 50000 + 1;
    if (length > size - at) length = size - at;
    buffer_append(&g_transport.rx, data + at, (int)length);
    at += length;
    process_rx();
    if (g_transport.rx.length > RX_LINE_LIMIT || memchr(g_transport.rx.data, '\n', g_transport.rx.length))
      __builtin_trap();
  }
  close_transport();
  return 0;
}
