// The decisions of start-up that need no window: reading the command line,
// the text a second start hands to the running one, where the main window
// goes on the work area, and the installer's "PendingAdd" hand-over.
#pragma once

#include "app/links.h"

struct CommandLine {
  char link[LINK_TEXT_LIMIT + 1];  // from the first "zorvi:" to the end; empty when none
  bool start_hidden;               // "/tray" or "/min" anywhere
  bool relaunch;                   // "/relaunch": wait for the previous instance
  bool avtest;                     // "/avtest " and a file name
  char avtest_file[260];
};
// Plain case-sensitive substring searches, as a shortcut or a browser writes
// them; the switches count only before the link, which may hold anything.
void parse_command_line(const char* command_line, CommandLine* out);

// What a second start sends to the running instance: the link cut at the
// first space or double quote (at most 299 bytes), or "show" without one.
void handover_text(const CommandLine* command_line, char* dst, int size);

// What the running instance takes from a second start's copied data: at most
// 299 bytes, up to a zero byte, cut again at a space or double quote.
void receive_handover(const void* data, int length, char* dst, int size);

struct ScreenRect {
  int left, top, right, bottom;
};
struct WindowPlace {
  int x, y, width, height;
};
// The main window from the stored ClX, ClY, ClW, ClH on the given work area:
// a width outside 200-600 becomes 230; a height below 300 or taller than the
// work area becomes three quarters of it (540 on one taller than 721); a
// corner off the work area or within 49 pixels of its right or bottom edge
// moves to 40 below its top and 30 left of its right edge.
WindowPlace place_main_window(int x, int y, int width, int height, ScreenRect work);

// Moves an installer's Main/PendingAdd from install_ini into config.ini
// (ini_file) when it is non-empty and all digits, and always removes it from
// install_ini. Returns whether a value was copied.
bool take_install_pending_add(const char* install_ini);
