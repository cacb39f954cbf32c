// Memory, strings, case folding, numbers, the two text encodings
// (Windows-1251 inside, UTF-8 on the wire), Base64 and the growable byte
// buffer. Pure functions: no windows, no system calls.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Memory ------------------------------------------------------------------
void* mem_alloc(int size);                 // zero-filled; size <= 0 is treated as 1
void* mem_realloc(void* block, int size);  // keeps contents, zero-fills growth
void mem_free(void* block);                // accepts null
void mem_copy(void* dst, const void* src, int n);
void mem_move(void* dst, const void* src, int n);
void mem_fill(void* dst, int value, int n);
int mem_compare(const void* a, const void* b, int n);

// ---- Strings (local text, zero-terminated) -------------------------------------
void text_copy(char* dst, const char* src, int size);    // truncates, always terminates
void text_append(char* dst, const char* src, int size);
// text_copy for UTF-8 text: a cut never leaves half a character behind,
// which would show as garbage after conversion.
void text_copy_utf8(char* dst, const char* src, int size);  // within a total size
char* text_dup(const char* src);                         // mem_alloc'd; null gives ""
int text_length(const char* text);                       // null gives 0
bool text_equal(const char* a, const char* b);
int text_compare(const char* a, const char* b);
int text_compare_n(const char* a, const char* b, int n);
const char* text_find_byte(const char* text, char byte);  // like strchr; null text gives null
const char* text_find_nocase(const char* text, const char* word);
bool text_equal_nocase(const char* a, const char* b);
void text_lower(char* text);
unsigned char fold_case(unsigned char byte);
// Leading spaces, an optional "-", decimal digits up to the first other
// byte; no digits give 0, and a number beyond 32 bits gives INT_MAX/INT_MIN.
int parse_int(const char* text);
bool is_all_digits(const char* text);
void int_to_text(int value, char* dst, int size);

// ---- Encodings -------------------------------------------------------------------
// Both write at most size bytes, always terminate and return the bytes
// written before the zero. Characters local text cannot hold become "?" (or
// "*" for symbols and emoji); broken or over-long UTF-8 becomes "?".
int utf8_to_local(char* dst, int size, const char* src);
int local_to_utf8(char* dst, int size, const char* src);  // stops before a character that does not fit
// Rotating buffers for short-lived display text, UI thread only: a result
// lasts until 8 (from_utf8) or 4 (to_utf8) further calls of the same one.
const char* from_utf8(const char* src);
const char* to_utf8(const char* src);
int utf8_length(const char* text);
// Unicode code point of a Windows-1251 byte, or -1 for 0x98.
int cp1251_to_unicode(unsigned char byte);
// Windows-1251 byte for a code point, or -1 when the code page has none.
int unicode_to_cp1251(uint32_t code_point);

// ---- Base64 ------------------------------------------------------------------------
int base64_encode(const void* bytes, int n, char* dst, int size);  // returns length
int base64_decode(const char* text, void* dst, int size);          // returns byte count

// ---- Growable byte buffer ------------------------------------------------------------
struct ByteBuffer {
  char* data = nullptr;
  int length = 0;
  int capacity = 0;
};
void buffer_append(ByteBuffer* buffer, const void* data, int n);
void buffer_append_text(ByteBuffer* buffer, const char* text);
void buffer_consume(ByteBuffer* buffer, int n);  // drops n bytes from the front
void buffer_clear(ByteBuffer* buffer);           // length 0, keeps storage
void buffer_free(ByteBuffer* buffer);            // releases and zeroes all fields
