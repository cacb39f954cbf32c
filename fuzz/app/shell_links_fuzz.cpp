// Everything the shell takes from outside as text: a command line (a
// browser or a web page writes it), the copied data of a second start, a
// link clicked in a message, a stored secret from config.ini. Whatever the
// bytes, no call reads or writes out of bounds, and the checks hold: only
// web, mail and program links pass, a hand-over is at most 299 bytes without
// a space or a quote, a program link names a number above 0.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/links.h"
#include "app/settings.h"
#include "app/startup_rules.h"
#include "foundation/text.h"

static bool starts_nocase(const char* text, const char* prefix) {
  for (int i = 0; prefix[i]; i++) {
    if (fold_case((unsigned char)text[i]) != fold_case((unsigned char)prefix[i])) return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  char* text = (char*)mem_alloc((int)size + 1);
  mem_copy(text, data, (int)size);
  text[size] = 0;

  char out[LINK_TEXT_LIMIT + 16];
  OpenLinkKind kind = classify_open_link(text, out, sizeof out);
  if (kind == OPEN_LINK_IGNORE && out[0]) abort();
  if (kind == OPEN_LINK_SHELL && !starts_nocase(out, "http://") && !starts_nocase(out, "https://") &&
      !starts_nocase(out, "mailto:"))
    abort();
  if (kind == OPEN_LINK_PROGRAM && !starts_nocase(out, "zorvi://")) abort();
  for (const unsigned char* p = (const unsigned char*)out; *p; p++) {
    if (*p < 0x20) abort();
    if (kind == OPEN_LINK_SHELL && (*p == ' ' || *p == '"')) abort();
  }

  ZorviLink link = parse_zorvi_link(text);
  if (link.kind != ZORVI_LINK_NONE && link.uin <= 0) abort();

  CommandLine command_line;
  parse_command_line(text, &command_line);
  char handover[HANDOVER_TEXT_SIZE];
  handover_text(&command_line, handover, sizeof handover);
  receive_handover(data, (int)size, handover, sizeof handover);
  if (text_length(handover) > HANDOVER_TEXT_SIZE - 1 || strchr(handover, ' ') || strchr(handover, '"')) abort();

  char secret[128];
  unprotect_secret(text, secret, sizeof secret);
  if (text_length(secret) > 127) abort();

  mem_free(text);
  return 0;
}
