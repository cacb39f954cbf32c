/*
 * Runs the message loop and the Windows work around it: quitting and relaunching, idle time,
 * registry entries and opening links. The shared shell record ties these together, so its
 * program_path, nt_family and main_window must be set before the functions that read them run.
 * Each message passes through the filters, then the standard dialogs' own key handling, and only
 * then normal dispatch. quit_program ends the loop by posting the quit message, and
 * relaunch_program goes the same way after starting a second process.
 */
#include "app/shell.h"

#include <shellapi.h>

#include "app/links.h"
#include "app/settings.h"
#include "chat/conversation_window_seam.h"
#include "foundation/text.h"
#include "foundation/wide_binding.h"
#include "platform/platform.h"
#include "protocol/session.h"

ShellState shell;

const char* system_name() { return shell.system_name; }

// ---- The message loop --------------------------------------------------------------------

static const int MAX_MESSAGE_FILTERS = 8;
static MessageFilter message_filters[MAX_MESSAGE_FILTERS];
static int message_filter_count;

// A filter already present is not added twice; a null one, or a ninth, is dropped silently.
void add_message_filter(MessageFilter filter) {
  for (int i = 0; i < message_filter_count; i++) {
    if (message_filters[i] == filter) return;
  }
  if (filter && message_filter_count < MAX_MESSAGE_FILTERS) message_filters[message_filter_count++] = filter;
}

static bool is_standard_dialog(HWND window) {
  char name[16];
  // Longer class names arrive cut to 15 characters, which cannot turn them into this 6-character
  // name of the system's dialog class.
  return GetClassNameA(window, name, sizeof name) > 0 && text_equal(name, "#32770");
}

void run_message_loop() {
  MSG message;
  for (;;) {
    // The wide form where it is bound, so that typed characters reach the
    // system controls as UTF-16 whatever the system's ANSI code page is.
    BOOL got = wide_get_message(&message, nullptr, 0, 0);
    // GetMessage gives 0 for WM_QUIT and -1 on failure; a plain truth test would go on with an
    // unfilled message after -1.
    if (got == 0 || got == -1) break;
    bool handled = false;
    for (int i = 0; i < message_filter_count && !handled; i++) handled = message_filters[i](&message);
    if (handled) continue;
    // The message may be for a control inside a dialog, so the test needs the top-level window;
    // thread messages have no window at all.
    HWND top = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (top && is_standard_dialog(top)) {
      // A message taken here has already been translated and dispatched, so dispatching it below
      // would deliver it twice.
      if (wide_is_dialog_message(top, &message)) continue;
    }
    TranslateMessage(&message);
    wide_dispatch_message(&message);
  }
}

// ---- Quitting --------------------------------------------------------------------------------

void quit_program() {
  save_settings();
  if (session.state != Offline) sign_out();
  close_all_conversation_windows();
  // Done while main_window is still set, because tray_remove identifies the icon by that window.
  if (tray_is_shown()) tray_remove();
  if (shell.main_window) {
    HWND window = shell.main_window;
    // Cleared before the destruction, so handlers that run during it find no main window to use.
    shell.main_window = nullptr;
    DestroyWindow(window);
  }
  PostQuitMessage(0);
}

void relaunch_program() {
  ShellExecuteA(nullptr, "open", shell.program_path, "/relaunch", nullptr, SW_SHOWNORMAL);
  quit_program();
}

// ---- Idle time -------------------------------------------------------------------------------

struct LastInput {
  UINT size;
  DWORD time;
};

// Takes the smaller of two measures: this function's own check, which sees input only when called,
// and the system's. With own input 60 seconds ago and the system's 5 seconds ago the result is 5.
int idle_seconds() {
  DWORD now = GetTickCount();
  POINT cursor;
  if (GetCursorPos(&cursor) && (cursor.x != shell.last_cursor.x || cursor.y != shell.last_cursor.y)) {
    shell.last_cursor = cursor;
    shell.last_input_tick = now;
  } else {
    // Starts at VK_BACK, past the mouse buttons, and ends at VK_RMENU.
    for (int key = 8; key <= 165; key++) {
      // High bit: down now; low bit: pressed since the last query.
      if (GetAsyncKeyState(key) & 0x8001) {
        shell.last_input_tick = now;
        break;
      }
    }
  }
  // The unsigned difference stays right when the tick count wraps.
  DWORD idle = (now - shell.last_input_tick) / 1000;
  if (shell.get_last_input_info) {
    LastInput info = {sizeof info, 0};
    if (shell.get_last_input_info(&info)) {
      DWORD system_idle = (now - info.time) / 1000;
      if (system_idle < idle) idle = system_idle;
    }
  }
  return (int)idle;
}

// ---- Registry entries ----------------------------------------------------------------------

void register_link_scheme() {
  int root = shell.nt_family ? REGISTRY_USER : REGISTRY_CLASSES;
  const char* key = shell.nt_family ? "Software\\Classes\\zorvi" : "zorvi";
  char command[MAX_PATH + 16];
  char icon[MAX_PATH + 8];
  text_copy(command, "\"", sizeof command);
  text_append(command, shell.program_path, sizeof command);
  // Both parts are quoted because the path may hold spaces: C:\My Apps\p.exe gives "C:\My
  // Apps\p.exe" "%1".
  text_append(command, "\" \"%1\"", sizeof command);
  text_copy(icon, shell.program_path, sizeof icon);
  text_append(icon, ",0", sizeof icon);
  char subkey[64];
  write_registry_string(root, key, nullptr, "URL:Zorvi Protocol");
  // Windows recognises a link scheme by the presence of this value.
  write_registry_string(root, key, "URL Protocol", "");
  text_copy(subkey, key, sizeof subkey);
  text_append(subkey, "\\DefaultIcon", sizeof subkey);
  write_registry_string(root, subkey, nullptr, icon);
  text_copy(subkey, key, sizeof subkey);
  text_append(subkey, "\\shell\\open\\command", sizeof subkey);
  write_registry_string(root, subkey, nullptr, command);
}

static const char* const RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Turning the setting off deletes the value; "/tray" makes parse_command_line set start_hidden.
void set_autostart() {
  if (settings.autostart) {
    char command[MAX_PATH + 16];
    text_copy(command, "\"", sizeof command);
    text_append(command, shell.program_path, sizeof command);
    text_append(command, "\" /tray", sizeof command);
    write_registry_string(REGISTRY_USER, RUN_KEY, "Zorvi", command);
  } else {
    platform_registry_delete_value(REGISTRY_USER, RUN_KEY, "Zorvi");
  }
}

// ---- Links -----------------------------------------------------------------------------------

void open_link(const char* text) {
  char link[LINK_TEXT_LIMIT + 8];
  switch (classify_open_link(text, link, sizeof link)) {
    case OPEN_LINK_SHELL:
      if (wide_enabled) {
        // A web address may hold Cyrillic letters, which the ANSI call would
        // read in the system's code page.
        wchar_t wide[LINK_TEXT_LIMIT + 8];
        ansi_to_wide(link, -1, wide, LINK_TEXT_LIMIT + 8);
        ShellExecuteW(nullptr, L"open", wide, nullptr, nullptr, SW_SHOWNORMAL);
      } else {
        ShellExecuteA(nullptr, "open", link, nullptr, nullptr, SW_SHOWNORMAL);
      }
      break;
    case OPEN_LINK_PROGRAM:
      // Stored before posting, since the message carries only the command number; without a main
      // window the link just stays pending.
      set_pending_link(link);
      if (shell.main_window) PostMessageA(shell.main_window, MSG_COMMAND, 3, 0);
      break;
    case OPEN_LINK_IGNORE:
      break;
  }
}
