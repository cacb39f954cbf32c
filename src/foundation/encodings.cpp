// Windows-1251 inside, UTF-8 on the wire. Both directions work in one pass
// with no allocation; no literal here depends on the compiler's execution
// character set (the fuzz build compiles with clang, which keeps UTF-8).
#include "foundation/text.h"

#include <cstring>

namespace {

// Code points of bytes 0x80-0xBF; 0 marks 0x98, which has no character.
constexpr uint16_t upper_half[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

const int ROTATING_SIZE = 8200;

struct EncodingState {
  char local_buffers[8][ROTATING_SIZE];  // from_utf8
  char utf8_buffers[4][ROTATING_SIZE];   // to_utf8
  int next_local = 0;
  int next_utf8 = 0;
};
EncodingState state;

constexpr int code_page_byte(uint32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  if (code_point >= 0x0410 && code_point <= 0x044F) return static_cast<int>(code_point - 0x0410 + 0xC0);
  if (code_point < 0xA0 || code_point > 0x2122) return -1;
  for (int i = 0; i < 64; i++) {
    if (upper_half[i] == code_point) return 0x80 + i;
  }
  return -1;
}

// The byte for one decoded code point.
constexpr unsigned char local_byte_of(uint32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<unsigned char>(cp - 0x0410 + 0xC0);
  if (cp == 0x2028 || cp == 0x2029) return '\n';
  int byte = code_page_byte(cp);
  if (byte >= 0) return static_cast<unsigned char>(byte);
  if (cp == 0x2015) return 0x97;
  if ((cp >= 0x2600 && cp <= 0x27FF) || cp > 0x1EFFF) return '*';
  if (cp == 0x2192) return '>';
  if (cp == 0x2190) return '<';
  if (cp == 0x2212) return '-';
  return '?';
}

// The ranges where nearly all non-ASCII chat text falls (Latin-1 signs,
// Cyrillic, general punctuation and letter-like signs, arrows, the minus)
// come from tables. The compiler builds them, so they are ready before any
// static initialiser elsewhere could convert a text.
struct CodePointTables {
  unsigned char latin[0x40] = {};        // U+0080-U+00BF
  unsigned char cyrillic[0x80] = {};     // U+0400-U+047F
  unsigned char punctuation[0x240] = {}; // U+2000-U+223F
  constexpr CodePointTables() {
    for (uint32_t i = 0; i < 0x40; i++) latin[i] = local_byte_of(0x0080 + i);
    for (uint32_t i = 0; i < 0x80; i++) cyrillic[i] = local_byte_of(0x0400 + i);
    for (uint32_t i = 0; i < 0x240; i++) punctuation[i] = local_byte_of(0x2000 + i);
  }
};
constexpr CodePointTables tables;

unsigned char map_code_point(uint32_t cp) {
  if (cp - 0x0400 < 0x80) return tables.cyrillic[cp - 0x0400];
  if (cp - 0x2000 < 0x240) return tables.punctuation[cp - 0x2000];
  if (cp - 0x0080 < 0x40) return tables.latin[cp - 0x0080];
  return local_byte_of(cp);
}

}  // namespace

int cp1251_to_unicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  uint16_t cp = upper_half[byte - 0x80];
  return cp ? cp : -1;
}

int unicode_to_cp1251(uint32_t code_point) { return code_page_byte(code_point); }

int utf8_to_local(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return 0;
  int written = 0;
  const int limit = size - 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src ? src : "");
  while (*p && written < limit) {
    unsigned char lead = *p;
    if (lead < 0x80) {
      dst[written++] = static_cast<char>(lead);
      p++;
      continue;
    }
    // Russian letters (D0 xx, D1 xx: U+0400-U+047F) are most of the
    // non-ASCII text; they come from a table.
    if ((lead == 0xD0 || lead == 0xD1) && (p[1] & 0xC0) == 0x80) {
      dst[written++] = static_cast<char>(tables.cyrillic[((lead & 1) << 6) | (p[1] & 0x3F)]);
      p += 2;
      continue;
    }
    int extra;
    uint32_t cp;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      dst[written++] = '?';  // a continuation byte or 0xF8-0xFF where a character should start
      p++;
      continue;
    }
    p++;
    int taken = 0;
    while (taken < extra && (*p & 0xC0) == 0x80) {
      cp = (cp << 6) | (*p & 0x3F);
      p++;
      taken++;
    }
    if (taken < extra) {
      // The byte that broke the sequence starts the next character.
      dst[written++] = '?';
      continue;
    }
    // An over-long form (such as C0 AF for "/") would smuggle ASCII, even a
    // zero, past anything that checked the UTF-8 bytes: it reads as invalid.
    static const uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
    dst[written++] = cp < smallest[extra] ? '?' : static_cast<char>(map_code_point(cp));
  }
  dst[written] = 0;
  return written;
}

namespace {

// The UTF-8 form of every local byte: up to three bytes and then its
// length, so that one 4-byte copy writes any character.
struct Utf8Table {
  unsigned char form[256][4] = {};
  constexpr Utf8Table() {
    for (int b = 0; b < 256; b++) {
      uint32_t cp = b < 0x80 ? b : b >= 0xC0 ? 0x0410 + (b - 0xC0) : upper_half[b - 0x80];
      if (cp == 0) cp = '?';  // 0x98 has no character
      unsigned char* f = form[b];
      if (cp < 0x80) {
        f[0] = static_cast<unsigned char>(cp);
        f[3] = 1;
      } else if (cp < 0x800) {
        f[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        f[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        f[3] = 2;
      } else {
        f[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        f[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        f[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        f[3] = 3;
      }
    }
  }
};
constexpr Utf8Table utf8_table;

}  // namespace

int local_to_utf8(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return 0;
  char* out = dst;
  char* const end = dst + size - 1;  // where the zero goes at the latest
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src ? src : "");
  for (; *p; p++) {
    const unsigned char* form = utf8_table.form[*p];
    ptrdiff_t n = form[3];
    ptrdiff_t room = end - out;
    if (room >= 4) {
      memcpy(out, form, 4);  // the spare fourth byte is overwritten by the next character or the zero
    } else {
      if (room < n) break;  // a character that does not fit ends the output
      for (ptrdiff_t i = 0; i < n; i++) out[i] = static_cast<char>(form[i]);
    }
    out += n;
  }
  *out = 0;
  return static_cast<int>(out - dst);
}

const char* from_utf8(const char* src) {
  char* out = state.local_buffers[state.next_local];
  state.next_local = (state.next_local + 1) % 8;
  utf8_to_local(out, ROTATING_SIZE, src);
  return out;
}

const char* to_utf8(const char* src) {
  char* out = state.utf8_buffers[state.next_utf8];
  state.next_utf8 = (state.next_utf8 + 1) % 4;
  local_to_utf8(out, ROTATING_SIZE, src);
  return out;
}

int utf8_length(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if ((*p & 0xC0) != 0x80) count++;
  }
  return count;
}
