// The system-message list of the main window's bottom bar: the last ten
// notifications the client showed or would have shown, oldest first, what
// the bar shows and how the list reads as a menu. UI thread only; the
// window repaints through the change observer.
#pragma once

#include <cstdint>

const int SYSTEM_MESSAGE_LIMIT = 10;
const int SYSTEM_MESSAGE_TEXT_SIZE = 200;
const int SYSTEM_MENU_TEXT_LIMIT = 70;  // longer menu lines are cut to 67 and "..."

struct SystemMessage {
  char text[SYSTEM_MESSAGE_TEXT_SIZE];  // display code page, one line
  int32_t icon;  // 0-7 a status, 1000 + k a menu_icons cell
  int32_t kind;  // the toast kind and its key: what a click does
  int32_t arg;
  uint32_t time;  // unix seconds
};

struct SystemMessages {
  SystemMessage entries[SYSTEM_MESSAGE_LIMIT];
  int count;
  void (*changed)();  // the main window's repaint; null when it does not exist
};
extern SystemMessages system_messages;

// Title and body joined by ": " when both are there; line breaks become
// spaces; the eleventh entry drops the oldest.
void add_system_message(const char* title, const char* body, int icon, int kind, int arg);
void clear_system_messages();
const SystemMessage* newest_system_message();  // null when empty

// "<time>   <text>", cut to 67 characters and "..." beyond 70.
void system_message_menu_text(const SystemMessage* entry, char* dst, int size);
// The menu icon of an entry: a menu_icons cell below 100 (icon - 1000), a
// status icon 100 + code for codes 0-7, the online status icon otherwise.
int system_message_menu_icon(int icon);

// The list as a menu, built when it opens: one item per entry, newest
// first (id 100 + position, oldest 100), then a separator and "Clear list"
// (id 2); for an empty list one disabled item (id 1) with the server notice
// or "No new system messages". Each item carries a copy of its entry's
// action, so a notification arriving while the menu is open changes nothing.
struct SystemMenuItem {
  int id;    // 0: separator
  int icon;  // a popup menu icon number
  char text[128];
  bool disabled;
  int kind, arg;
};
struct SystemMenu {
  SystemMenuItem items[SYSTEM_MESSAGE_LIMIT + 2];
  int count;
};
// notice: the server notice in display text, may be empty.
void build_system_menu(const char* notice, SystemMenu* menu);
// The action of a chosen id: true with kind and arg for an entry.
bool system_menu_action(const SystemMenu* menu, int id, int* kind, int* arg);

void reset_system_messages();  // tests
