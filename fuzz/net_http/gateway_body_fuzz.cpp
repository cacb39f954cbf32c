// The gateway's body rule and open reply on arbitrary bytes. The first four
// bytes give the ack the poll starts from. Every line passed on must be
// non-empty, hold no LF, not be a "SID" line, and ack may only grow; an
// open reply that is accepted has a non-empty sid of at most 60 bytes and
// a rest offset inside the body.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/gateway.h"

static void check_line(void* context, const char* line, int length) {
  const char* body = (const char*)context;
  (void)body;
  if (length <= 0 || memchr(line, '\n', length)) __builtin_trap();
  if (length >= 4 && memcmp(line, "SID\t", 4) == 0) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t ack = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
  const char* body = (const char*)data + 4;
  int length = (int)(size - 4);
  uint32_t before = ack;
  process_gateway_body(body, length, &ack, check_line, (void*)body);
  if (ack < before) __builtin_trap();

  char sid[GATEWAY_SID_SIZE];
  int rest = -1;
  if (parse_gateway_open(body, length, sid, sizeof sid, &rest)) {
    size_t n = strlen(sid);
    if (n == 0 || n > 60 || rest < 0 || rest > length) __builtin_trap();
    uint32_t open_ack = 0;
    process_gateway_body(body + rest, length - rest, &open_ack, check_line, (void*)body);
  }
  return 0;
}
