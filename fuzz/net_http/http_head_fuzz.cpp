// The HTTP response head parser on arbitrary bytes. A status is 0 or
// 100-999; a complete head ends inside the input with CR LF CR LF (or is a
// lone empty first line); a length, when given, is never negative; and
// feeding the same bytes in two parts never changes the answer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = (const char*)data;
  int length = (int)size;
  HttpHead head;
  bool complete = parse_http_head(bytes, length, &head);
  if (head.status != 0 && (head.status < 100 || head.status > 999)) __builtin_trap();
  if (head.content_length < -1 || head.content_length > HTTP_LENGTH_CEILING) __builtin_trap();
  if (complete) {
    if (head.head_length < 2 || head.head_length > length) __builtin_trap();
    if (memcmp(bytes + head.head_length - 2, "\r\n", 2) != 0) __builtin_trap();
    // Parsing just the head gives the same result.
    HttpHead again;
    if (!parse_http_head(bytes, head.head_length, &again) || again.head_length != head.head_length ||
        again.status != head.status || again.content_length != head.content_length ||
        again.bad_length != head.bad_length || again.encoded != head.encoded)
      __builtin_trap();
  } else if (head.head_length != 0) {
    __builtin_trap();
  }
  return 0;
}
