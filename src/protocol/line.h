// The wire line: fields separated by one TAB, ended by LF. Owns the field
// escaping (TAB, LF, CR and backslash become two-character escapes), the
// builder of outgoing lines (`OutgoingLine` and the add_* operations) and
// the in-place splitter of received lines. Pure functions: no I/O.
#pragma once

#include <cstdint>

const int LINE_CAPACITY = 16384;   // bytes of OutgoingLine::text, terminator included
const int LINE_MAX_FIELDS = 80;    // fields read from one received line

struct OutgoingLine {
  char text[LINE_CAPACITY];  // the line without its final LF, zero-terminated
  int32_t length;
  int32_t tag;               // 0 for an untagged line
};

// Empties the line and writes the command word and the tag field: "t<n>"
// with a fresh tag when tagged, "0" otherwise.
void begin_line(OutgoingLine* line, const char* command, bool tagged);
// Appends one escaped field (null counts as empty). A field that starts
// past the limit is dropped; the last one that starts below it is cut there,
// never inside an escape pair.
void add_field(OutgoingLine* line, const char* text);
// Converts Windows-1251 text to UTF-8 first.
void add_text_field(OutgoingLine* line, const char* text);
void add_number_field(OutgoingLine* line, int32_t n);

// Splits a received line in place at TABs and unescapes every field. At
// most max_fields are returned; the last one ends at the next TAB and the
// rest of the line is dropped. Returns the field count: 0 for an empty line.
int split_line(char* line, char** fields, int max_fields);

// Number reading of a received field: leading spaces, an optional "-",
// then digits up to the first other byte; nothing numeric reads as 0. A
// value beyond 32 bits saturates (a server cannot wrap a UIN around).
int32_t field_number(const char* field);

// The field escaping on its own, for other files that store text the same
// way (history files). escape_text writes at most size - 1 bytes, never
// splits an escape pair, always terminates, and returns the bytes written.
int escape_text(const char* src, char* dst, int size);
// Turns the four escapes back, in place; any other backslash stays.
void unescape_in_place(char* text);
