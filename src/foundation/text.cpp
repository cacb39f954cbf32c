#include "foundation/text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// ---- Memory ------------------------------------------------------------------
// Growth is zero-filled without a size header: every block keeps the bytes
// past its requested size (up to what the allocator really gave) at zero, so
// a later grow only has to clear what the allocator adds. Blocks therefore
// stay interchangeable with malloc/free, which the platform backends use.

static size_t usable_size(void* block) {
#if defined(_WIN32)
  return _msize(block);
#else
  return malloc_usable_size(block);
#endif
}

void* mem_alloc(int size) {
  size_t n = size <= 0 ? 1 : static_cast<size_t>(size);
  void* block = malloc(n);
  if (block) memset(block, 0, usable_size(block));
  return block;
}

void* mem_realloc(void* block, int size) {
  if (!block) return mem_alloc(size);
  size_t n = size <= 0 ? 1 : static_cast<size_t>(size);
  size_t old_usable = usable_size(block);
  // Shrinking: clear the dropped tail first, so that growing again later
  // never shows old bytes.
  if (n < old_usable) memset(static_cast<char*>(block) + n, 0, old_usable - n);
  void* grown = realloc(block, n);
  if (!grown) return nullptr;
  size_t new_usable = usable_size(grown);
  if (new_usable > old_usable) memset(static_cast<char*>(grown) + old_usable, 0, new_usable - old_usable);
  return grown;
}

void mem_free(void* block) { free(block); }

void mem_copy(void* dst, const void* src, int n) {
  if (n > 0) memcpy(dst, src, static_cast<size_t>(n));
}
void mem_move(void* dst, const void* src, int n) {
  if (n > 0) memmove(dst, src, static_cast<size_t>(n));
}
void mem_fill(void* dst, int value, int n) {
  if (n > 0) memset(dst, value, static_cast<size_t>(n));
}
int mem_compare(const void* a, const void* b, int n) {
  return n > 0 ? memcmp(a, b, static_cast<size_t>(n)) : 0;
}

// ---- Strings -----------------------------------------------------------------

void text_copy(char* dst, const char* src, int size) {
  if (!dst || size <= 0) return;
  int i = 0;
  if (src) {
    for (; i < size - 1 && src[i]; i++) dst[i] = src[i];
  }
  dst[i] = 0;
}

void text_append(char* dst, const char* src, int size) {
  if (!dst || size <= 0) return;
  int used = 0;
  while (used < size && dst[used]) used++;
  if (used >= size - 1) return;  // full already (or not even terminated within size)
  text_copy(dst + used, src, size - used);
}

char* text_dup(const char* src) {
  int n = text_length(src);
  char* copy = static_cast<char*>(mem_alloc(n + 1));
  if (copy && n) memcpy(copy, src, static_cast<size_t>(n));
  return copy;
}

int text_length(const char* text) { return text ? static_cast<int>(strlen(text)) : 0; }

static const char* or_empty(const char* text) { return text ? text : ""; }

bool text_equal(const char* a, const char* b) { return strcmp(or_empty(a), or_empty(b)) == 0; }
int text_compare(const char* a, const char* b) { return strcmp(or_empty(a), or_empty(b)); }
int text_compare_n(const char* a, const char* b, int n) {
  return n > 0 ? strncmp(or_empty(a), or_empty(b), static_cast<size_t>(n)) : 0;
}

const char* text_find_byte(const char* text, char byte) {
  if (!text) return nullptr;
  return strchr(text, byte);
}

unsigned char fold_case(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<unsigned char>(byte + 0x20);
  if (byte >= 0xC0 && byte <= 0xDF) return static_cast<unsigned char>(byte + 0x20);
  if (byte == 0xA8) return 0xB8;
  return byte;
}

static unsigned char fold_at(const char* p) { return fold_case(static_cast<unsigned char>(*p)); }

const char* text_find_nocase(const char* text, const char* word) {
  if (!text) return nullptr;
  if (!word || !*word) return text;
  unsigned char first = fold_at(word);
  for (const char* start = text; *start; start++) {
    if (fold_at(start) != first) continue;
    const char* t = start + 1;
    const char* w = word + 1;
    while (*w && *t && fold_at(t) == fold_at(w)) {
      t++;
      w++;
    }
    if (!*w) return start;
    if (!*t) return nullptr;  // the rest of the text is shorter than the word
  }
  return nullptr;
}

bool text_equal_nocase(const char* a, const char* b) {
  a = or_empty(a);
  b = or_empty(b);
  while (*a && *b && fold_at(a) == fold_at(b)) {
    a++;
    b++;
  }
  return *a == 0 && *b == 0;
}

void text_lower(char* text) {
  if (!text) return;
  for (; *text; text++) *text = static_cast<char>(fold_at(text));
}

int parse_int(const char* text) {
  if (!text) return 0;
  while (*text == ' ') text++;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    text++;
  }
  // Saturates instead of overflowing: a server number too large for 32 bits
  // reads as the nearest representable value.
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool is_all_digits(const char* text) {
  if (!text || !*text) return false;
  for (; *text; text++) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

void int_to_text(int value, char* dst, int size) {
  char digits[12];
  int n = 0;
  // Works on the unsigned magnitude so that INT_MIN has one.
  unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  char text[13];
  int length = 0;
  if (value < 0) text[length++] = '-';
  while (n) text[length++] = digits[--n];
  text[length] = 0;
  text_copy(dst, text, size);
}

// ---- Growable byte buffer ------------------------------------------------------

void buffer_append(ByteBuffer* buffer, const void* data, int n) {
  if (!buffer || n <= 0 || !data) return;
  long long needed = static_cast<long long>(buffer->length) + n + 1;
  if (needed > INT_MAX) return;  // cannot be held by an int-sized buffer at all
  if (needed > buffer->capacity) {
    // Data taken from the buffer's own storage moves with it.
    const char* bytes = static_cast<const char*>(data);
    bool inside = buffer->data && bytes >= buffer->data && bytes < buffer->data + buffer->capacity;
    long long offset = inside ? bytes - buffer->data : 0;
    long long capacity = buffer->capacity ? buffer->capacity : 256;
    while (capacity < needed) capacity *= 2;
    if (capacity > INT_MAX) capacity = INT_MAX;
    char* grown = static_cast<char*>(mem_realloc(buffer->data, static_cast<int>(capacity)));
    if (!grown) return;
    buffer->data = grown;
    buffer->capacity = static_cast<int>(capacity);
    if (inside) data = grown + offset;
  }
  memmove(buffer->data + buffer->length, data, static_cast<size_t>(n));
  buffer->length += n;
  buffer->data[buffer->length] = 0;
}

void buffer_append_text(ByteBuffer* buffer, const char* text) { buffer_append(buffer, text, text_length(text)); }

// Bytes a buffer no longer holds are zeroed, not just left behind: the
// send buffers carry the sign-in line with its password, and nothing of it
// may stay in memory once it is sent.
void buffer_consume(ByteBuffer* buffer, int n) {
  if (!buffer || n <= 0 || !buffer->data) return;
  if (n >= buffer->length) {
    memset(buffer->data, 0, static_cast<size_t>(buffer->length));
    buffer->length = 0;
  } else {
    memmove(buffer->data, buffer->data + n, static_cast<size_t>(buffer->length - n));
    memset(buffer->data + buffer->length - n, 0, static_cast<size_t>(n));
    buffer->length -= n;
  }
  buffer->data[buffer->length] = 0;
}

void buffer_clear(ByteBuffer* buffer) {
  if (!buffer) return;
  if (buffer->data) memset(buffer->data, 0, static_cast<size_t>(buffer->length) + 1);
  buffer->length = 0;
}

void buffer_free(ByteBuffer* buffer) {
  if (!buffer) return;
  if (buffer->data) memset(buffer->data, 0, static_cast<size_t>(buffer->length));
  mem_free(buffer->data);
  buffer->data = nullptr;
  buffer->length = 0;
  buffer->capacity = 0;
}

void text_copy_utf8(char* dst, const char* src, int size) {
  text_copy(dst, src, size);
  if (size <= 0) return;
  int n = text_length(dst);
  if (n >= text_length(src)) return;
  int end = n;
  while (end > 0 && (static_cast<unsigned char>(dst[end - 1]) & 0xC0) == 0x80) end--;
  if (end > 0 && static_cast<unsigned char>(dst[end - 1]) >= 0xC0) {
    unsigned char lead = static_cast<unsigned char>(dst[end - 1]);
    int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (n - (end - 1) < need) dst[end - 1] = 0;
  }
}
