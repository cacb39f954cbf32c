// Links: which texts may leave the program for the user's browser or mail
// program (web and mail addresses only, never a path, a UNC name or another
// scheme), the program's own "zorvi:" links ("msg/", "add/", "info/" and a
// number) and the link that waits for the next sign-in. The rules are pure;
// the shell call is the windows layer's (open_link in app/shell.h).
#pragma once

#include <cstdint>

const int LINK_TEXT_LIMIT = 999;      // bytes of a link open_link looks at
const int PENDING_LINK_SIZE = 256;    // 255 bytes and the terminator
const int HANDOVER_TEXT_SIZE = 300;   // a second start sends at most 299 bytes

enum OpenLinkKind {
  OPEN_LINK_IGNORE = 0,   // anything the program does not open
  OPEN_LINK_SHELL = 1,    // http, https or mailto: the system's default program
  OPEN_LINK_PROGRAM = 2,  // "zorvi://": acted on inside the program
};
// Decides what open_link does with text; out (size bytes) receives the text
// to open: "www." gains "http://".
OpenLinkKind classify_open_link(const char* text, char* out, int size);

// Copies src up to the first space or double quote, at most size - 1 bytes.
void cut_link(const char* src, char* dst, int size);

enum ZorviLinkKind { ZORVI_LINK_NONE = 0, ZORVI_LINK_MSG, ZORVI_LINK_ADD, ZORVI_LINK_INFO };
struct ZorviLink {
  ZorviLinkKind kind;
  int32_t uin;  // above 0 whenever kind is not NONE
};
// "zorvi:" (any case), any number of "/", then "msg/", "add/" or "info/"
// (any case) and a valid number. Anything else gives ZORVI_LINK_NONE.
ZorviLink parse_zorvi_link(const char* text);
// A UIN as links and the installer write it: 1 to 10 digits ended by the end
// of the text, "/", a space or a double quote, above 0 and within 32 bits.
bool parse_link_number(const char* text, int32_t* uin);
// The whole text is such a number (no terminator allowed but the end).
bool parse_uin_text(const char* text, int32_t* uin);

// ---- The link that waits for the next sign-in --------------------------------------
extern char pending_link[PENDING_LINK_SIZE];
void set_pending_link(const char* link);  // cut at a space or double quote
