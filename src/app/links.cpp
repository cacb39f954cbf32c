#include "app/links.h"

#include "foundation/text.h"

char pending_link[PENDING_LINK_SIZE];

static bool starts_with_nocase(const char* text, const char* prefix) {
  int n = text_length(prefix);
  if (text_length(text) < n) return false;
  for (int i = 0; i < n; i++) {
    if (fold_case((unsigned char)text[i]) != fold_case((unsigned char)prefix[i])) return false;
  }
  return true;
}

// Control bytes never belong in an address; a text with one is not opened
// (it could smuggle a second line or argument into the receiving program).
static bool has_control_byte(const char* text) {
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (*p < 0x20 || *p == 0x7F) return true;
  }
  return false;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes turned into their bytes, repeatedly, so that a doubly
// escaped name reads the same way a lenient receiver might read it.
static void percent_decode(const char* src, char* dst, int size) {
  text_copy(dst, src, size);
  for (bool changed = true; changed;) {
    changed = false;
    int n = 0;
    for (int i = 0; dst[i]; i++) {
      int high = dst[i] == '%' && dst[i + 1] ? hex_value(dst[i + 1]) : -1;
      int low = high >= 0 && dst[i + 2] ? hex_value(dst[i + 2]) : -1;
      if (low >= 0 && (high << 4 | low) != 0) {
        dst[n++] = (char)(high << 4 | low);
        i += 2;
        changed = true;
      } else {
        dst[n++] = dst[i];
      }
    }
    dst[n] = 0;
  }
}

OpenLinkKind classify_open_link(const char* text, char* out, int size) {
  if (size <= 0) return OPEN_LINK_IGNORE;
  out[0] = 0;
  if (!text) return OPEN_LINK_IGNORE;
  char link[LINK_TEXT_LIMIT + 1];
  text_copy(link, text, sizeof link);
  if (starts_with_nocase(link, "www.")) {
    char with_scheme[LINK_TEXT_LIMIT + 8];
    text_copy(with_scheme, "http://", sizeof with_scheme);
    text_append(with_scheme, link, sizeof with_scheme);
    text_copy(link, with_scheme, sizeof link);
  }
  if (has_control_byte(link)) return OPEN_LINK_IGNORE;
  OpenLinkKind kind = OPEN_LINK_IGNORE;
  if (starts_with_nocase(link, "zorvi://")) {
    kind = OPEN_LINK_PROGRAM;
  } else if (starts_with_nocase(link, "http://") || starts_with_nocase(link, "https://")) {
    kind = OPEN_LINK_SHELL;
  } else if (starts_with_nocase(link, "mailto:")) {
    // Some mail programs attach a local file named in the link's fields,
    // and field names may be written with percent escapes ("%61ttach").
    const char* fields = text_find_byte(link, '?');
    char decoded[LINK_TEXT_LIMIT + 1];
    if (fields) percent_decode(fields, decoded, sizeof decoded);
    if (!fields || !text_find_nocase(decoded, "attach")) kind = OPEN_LINK_SHELL;
  }
  if (kind == OPEN_LINK_PROGRAM) text_copy(out, link, size);
  if (kind == OPEN_LINK_SHELL) {
    // The browser or mail program gets the address as one quoted argument;
    // a quote or space in it must not end that argument.
    int n = 0;
    for (const char* p = link; *p && n < size - 1; p++) {
      if (*p == '"' || *p == ' ') {
        if (n + 3 > size - 1) break;
        out[n++] = '%';
        out[n++] = '2';
        out[n++] = *p == '"' ? '2' : '0';
      } else {
        out[n++] = *p;
      }
    }
    out[n] = 0;
  }
  return kind;
}

void cut_link(const char* src, char* dst, int size) {
  if (size <= 0) return;
  int n = 0;
  if (src) {
    while (src[n] && src[n] != ' ' && src[n] != '"' && n < size - 1) n++;
    mem_copy(dst, src, n);
  }
  dst[n] = 0;
}

static bool number_at(const char* text, int32_t* uin, bool any_end) {
  int digits = 0;
  uint64_t value = 0;
  while (text[digits] >= '0' && text[digits] <= '9') {
    if (digits == 10) return false;
    value = value * 10 + (uint64_t)(text[digits] - '0');
    digits++;
  }
  if (digits == 0) return false;
  char end = text[digits];
  if (end != 0 && !(any_end && (end == '/' || end == ' ' || end == '"'))) return false;
  if (value == 0 || value > 0x7FFFFFFFu) return false;
  *uin = (int32_t)value;
  return true;
}

bool parse_link_number(const char* text, int32_t* uin) { return text && number_at(text, uin, true); }
bool parse_uin_text(const char* text, int32_t* uin) { return text && number_at(text, uin, false); }

ZorviLink parse_zorvi_link(const char* text) {
  ZorviLink link = {ZORVI_LINK_NONE, 0};
  if (!text || !starts_with_nocase(text, "zorvi:")) return link;
  const char* p = text + 6;
  while (*p == '/') p++;
  static const struct {
    const char* word;
    ZorviLinkKind kind;
  } words[] = {{"msg/", ZORVI_LINK_MSG}, {"add/", ZORVI_LINK_ADD}, {"info/", ZORVI_LINK_INFO}};
  for (const auto& w : words) {
    if (!starts_with_nocase(p, w.word)) continue;
    int32_t uin = 0;
    if (parse_link_number(p + text_length(w.word), &uin)) {
      link.kind = w.kind;
      link.uin = uin;
    }
    break;
  }
  return link;
}

void set_pending_link(const char* link) { cut_link(link, pending_link, sizeof pending_link); }
