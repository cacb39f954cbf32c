// The application shell's Windows side: the values start-up settles (the
// instance, the main window, the system name, the program path), the message
// loop and its keyboard filters, quitting and relaunching, idle time, the
// tray icon, the caption, autostart, the "zorvi:" scheme and opening links.
// Sounds are app/sound_seam.h, the tray refresh app/tray_seam.h and the
// caption refresh app/title_seam.h.
#pragma once

#include <windows.h>

#include "app/system_name.h"

struct ShellState {
  HINSTANCE instance;
  HWND main_window;
  char program_path[MAX_PATH];
  char system_name[SYSTEM_NAME_SIZE];
  bool nt_family;          // the top bit of GetVersion is clear
  bool start_hidden;       // "/tray" or "/min"
  UINT taskbar_created;    // the shell's "TaskbarCreated" broadcast
  DWORD last_input_tick;   // idle_seconds' own check
  POINT last_cursor;
  BOOL(WINAPI* get_last_input_info)(void* info);  // null on systems without it
};
extern ShellState shell;

const char* system_name();

// Offered every message before it is dispatched, in the order added; a filter
// that returns true has handled it (a dialog's keyboard navigation).
typedef bool (*MessageFilter)(MSG* message);
void add_message_filter(MessageFilter filter);  // up to 8
void run_message_loop();

void quit_program();
void relaunch_program();
int idle_seconds();

// HKEY_CURRENT_USER\Software\Classes\zorvi (HKEY_CLASSES_ROOT\zorvi on 9x).
void register_link_scheme();
// The Run value "Zorvi" from the Autostart setting.
void set_autostart();
// Web and mail addresses go to the user's programs, "zorvi://" links to the
// main window (internal command 3); anything else is ignored.
void open_link(const char* text);

void tray_remove();
void tray_recreate();
bool tray_is_shown();
