#include "protocol/line.h"

#include "foundation/text.h"
#include "protocol/pending.h"

namespace {

// A field is dropped whole once the line is past this length; the cut of
// a field keeps the line within LINE_CAPACITY - 1 bytes plus the zero.
const int FIELD_START_LIMIT = LINE_CAPACITY - 3;
const int LINE_MAX_LENGTH = LINE_CAPACITY - 1;

char escape_letter(unsigned char byte) {
  switch (byte) {
    case '\t': return 't';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\\': return '\\';
    default: return 0;
  }
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Copies src escaped into dst[0..room) and returns the bytes written; stops
// before an escape pair that does not fit, and a text cut short does not
// end in the first bytes of a UTF-8 character either.
int escape_into(const char* src, char* dst, int room) {
  int out = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  for (; *p; p++) {
    char letter = escape_letter(*p);
    if (letter) {
      if (out + 2 > room) break;
      dst[out++] = '\\';
      dst[out++] = letter;
    } else {
      if (out + 1 > room) break;
      dst[out++] = static_cast<char>(*p);
    }
  }
  if (*p && is_continuation(*p)) {
    int back = out;
    while (back > 0 && out - back < 3 && is_continuation(static_cast<unsigned char>(dst[back - 1]))) back--;
    if (back > 0 && static_cast<unsigned char>(dst[back - 1]) >= 0xC0) out = back - 1;
  }
  return out;
}

void append_raw(OutgoingLine* line, const char* text) {
  int n = text_length(text);
  if (line->length + n > LINE_MAX_LENGTH) n = LINE_MAX_LENGTH - line->length;
  if (n <= 0) return;
  mem_copy(line->text + line->length, text, n);
  line->length += n;
  line->text[line->length] = 0;
}

}  // namespace

void begin_line(OutgoingLine* line, const char* command, bool tagged) {
  line->length = 0;
  line->text[0] = 0;
  line->tag = 0;
  append_raw(line, command);
  if (tagged) {
    line->tag = take_next_tag();
    char tag[16] = "\tt";
    int_to_text(line->tag, tag + 2, static_cast<int>(sizeof tag) - 2);
    append_raw(line, tag);
  } else {
    append_raw(line, "\t0");
  }
}

void add_field(OutgoingLine* line, const char* text) {
  if (line->length > FIELD_START_LIMIT) return;
  line->text[line->length++] = '\t';
  line->length += escape_into(text ? text : "", line->text + line->length,
                              LINE_MAX_LENGTH - line->length);
  line->text[line->length] = 0;
}

void add_text_field(OutgoingLine* line, const char* text) {
  // Only the first LINE_CAPACITY characters can reach the line (each gives
  // at least one byte), and the conversion stops when its buffer is full,
  // so a bounded buffer is enough for any text.
  int n = text_length(text);
  if (n > LINE_CAPACITY) n = LINE_CAPACITY;
  int size = n * 3 + 4;
  char small[1024];
  char* utf8 = size <= static_cast<int>(sizeof small) ? small : static_cast<char*>(mem_alloc(size));
  int written = local_to_utf8(utf8, size, text);
  add_field(line, utf8);
  // The text may be a password (LOGIN, PASSWD): no copy of it stays behind.
  mem_fill(utf8, 0, written);
  if (utf8 != small) mem_free(utf8);
}

void add_number_field(OutgoingLine* line, int32_t n) {
  char digits[16];
  int_to_text(n, digits, static_cast<int>(sizeof digits));
  add_field(line, digits);
}

void unescape_in_place(char* text) {
  char* out = text;
  for (const char* p = text; *p; p++) {
    if (*p == '\\') {
      char c = 0;
      switch (p[1]) {
        case '\\': c = '\\'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
      }
      if (c) {
        *out++ = c;
        p++;
        continue;
      }
    }
    *out++ = *p;
  }
  *out = 0;
}

int split_line(char* line, char** fields, int max_fields) {
  if (!line || !line[0] || max_fields <= 0) return 0;
  // One pass: fields are cut at TABs and unescaped as they are read; the
  // write position never passes the read position.
  int count = 1;
  fields[0] = line;
  char* w = line;
  for (const char* r = line; *r; r++) {
    char c = *r;
    if (c == '\\') {
      char decoded = 0;
      switch (r[1]) {
        case '\\': decoded = '\\'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
      }
      if (decoded) {
        *w++ = decoded;
        r++;
        continue;
      }
    } else if (c == '\t') {
      *w++ = 0;
      if (count == max_fields) return count;  // the rest of the line is dropped
      fields[count++] = w;
      continue;
    }
    *w++ = c;
  }
  *w = 0;
  return count;
}

int32_t field_number(const char* field) { return parse_int(field); }

int escape_text(const char* src, char* dst, int size) {
  if (size <= 0) return 0;
  int n = escape_into(src ? src : "", dst, size - 1);
  dst[n] = 0;
  return n;
}
