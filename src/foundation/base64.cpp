// Base64 with "=" padding on the way out; on the way in both the standard
// and the URL-safe alphabet, with anything else (padding, line breaks,
// spaces) skipped, so that wrapped or URL-carried text decodes the same.
#include "foundation/text.h"

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built by the compiler: ready before any static initialiser could decode.
struct DecodeTable {
  signed char value[256] = {};
  constexpr DecodeTable() {
    for (int i = 0; i < 256; i++) value[i] = -1;
    for (int i = 0; i < 64; i++) value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    value[static_cast<unsigned char>('-')] = 62;
    value[static_cast<unsigned char>('_')] = 63;
  }
};
constexpr DecodeTable decode_table;

}  // namespace

int base64_encode(const void* bytes, int n, char* dst, int size) {
  if (!dst || size <= 0) return 0;
  const unsigned char* in = static_cast<const unsigned char*>(bytes);
  if (!in) n = 0;
  int written = 0;
  for (int i = 0; i < n; i += 3) {
    if (written + 4 > size - 1) break;  // the next group of four would not fit
    uint32_t group = static_cast<uint32_t>(in[i]) << 16;
    if (i + 1 < n) group |= static_cast<uint32_t>(in[i + 1]) << 8;
    if (i + 2 < n) group |= in[i + 2];
    dst[written++] = alphabet[(group >> 18) & 63];
    dst[written++] = alphabet[(group >> 12) & 63];
    dst[written++] = i + 1 < n ? alphabet[(group >> 6) & 63] : '=';
    dst[written++] = i + 2 < n ? alphabet[group & 63] : '=';
  }
  dst[written] = 0;
  return written;
}

int base64_decode(const char* text, void* dst, int size) {
  if (!text || !dst || size <= 0) return 0;
  unsigned char* out = static_cast<unsigned char*>(dst);
  int written = 0;
  uint32_t bits = 0;
  int bit_count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && written < size; p++) {
    int v = decode_table.value[*p];
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out[written++] = static_cast<unsigned char>(bits >> bit_count);
      bits &= (1u << bit_count) - 1;
    }
  }
  return written;
}
