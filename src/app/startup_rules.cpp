/*
 * Turns start-up input into plain decisions: the command line into switches and a link, a second
 * start's data into a link text, and stored window numbers into a usable place. handover_text
 * prepares what receive_handover later reads in the running instance, and both cut the link with
 * cut_link.
 */
#include "app/startup_rules.h"

#include <cstring>

#include "foundation/files.h"
#include "foundation/text.h"
#include "platform/platform.h"

static const char* find_text(const char* text, const char* word) { return std::strstr(text, word); }

void parse_command_line(const char* command_line, CommandLine* out) {
  mem_fill(out, 0, (int)sizeof *out);
  if (!command_line) return;
  // A browser passes the link quoted, but a link may carry a quote of its
  // own; whatever follows "zorvi:" is the link's and never a switch.
  char switches[LINK_TEXT_LIMIT + 1];
  text_copy(switches, command_line, sizeof switches);
  const char* link = find_text(command_line, "zorvi:");
  if (link) {
    text_copy(out->link, link, sizeof out->link);
    int before = (int)(link - command_line);
    // For p.exe /tray "zorvi:ab" the link starts at offset 13, so the switches end after the
    // opening quote.
    if (before < (int)sizeof switches) switches[before] = 0;
  }
  out->start_hidden = find_text(switches, "/tray") || find_text(switches, "/min");
  out->relaunch = find_text(switches, "/relaunch") != nullptr;
  const char* avtest = find_text(switches, "/avtest ");
  if (avtest) {
    // Skips the 8 characters of "/avtest ". A quoted name ends at the next quote, an unquoted one
    // at the end of the text without trailing spaces.
    const char* name = avtest + 8;
    while (*name == ' ') name++;
    int n = 0;
    if (*name == '"') {
      name++;
      while (name[n] && name[n] != '"') n++;
    } else {
      n = text_length(name);
      while (n > 0 && name[n - 1] == ' ') n--;
    }
    if (n >= (int)sizeof out->avtest_file) n = (int)sizeof out->avtest_file - 1;
    mem_copy(out->avtest_file, name, n);
    out->avtest_file[n] = 0;
    out->avtest = n > 0;
  }
}

void handover_text(const CommandLine* command_line, char* dst, int size) {
  if (size > HANDOVER_TEXT_SIZE) size = HANDOVER_TEXT_SIZE;
  if (command_line->link[0]) {
    cut_link(command_line->link, dst, size);
  } else {
    text_copy(dst, "show", size);
  }
}

void receive_handover(const void* data, int length, char* dst, int size) {
  if (size <= 0) return;
  dst[0] = 0;
  if (!data || length <= 0) return;
  if (length > HANDOVER_TEXT_SIZE - 1) length = HANDOVER_TEXT_SIZE - 1;
  char text[HANDOVER_TEXT_SIZE];
  int n = 0;
  const char* bytes = (const char*)data;
  // The sender's data may lack a terminator, so the copy stops at length and adds its own.
  while (n < length && bytes[n]) {
    text[n] = bytes[n];
    n++;
  }
  text[n] = 0;
  cut_link(text, dst, size);
}

WindowPlace place_main_window(int x, int y, int width, int height, ScreenRect work) {
  WindowPlace place = {x, y, width, height};
  if (place.width < 200 || place.width > 600) place.width = 230;
  int work_height = work.bottom - work.top;
  if (place.height < 300 || place.height > work_height) {
    // A work area 600 high gives 450, one 1040 high gives 540.
    place.height = work_height > 721 ? 540 : work_height * 3 / 4;
  }
  if (x < work.left || y < work.top || x > work.right - 50 || y > work.bottom - 50) {
    place.y = work.top + 40;
    // Uses the corrected width: a right edge of 1024 and width 230 give 764.
    place.x = work.right - place.width - 30;
  }
  return place;
}

bool take_install_pending_add(const char* install_ini) {
  if (!install_ini || !platform_file_exists(install_ini)) return false;
  char value[32] = "";
  platform_ini_read_string(install_ini, "Main", "PendingAdd", "", value, sizeof value);
  bool copy = value[0] && is_all_digits(value);
  if (copy) ini_write_string("Main", "PendingAdd", value);
  // Null deletes the entry even when its value was rejected, so the next start does not meet it
  // again.
  platform_ini_write_string(install_ini, "Main", "PendingAdd", nullptr);
  return copy;
}
