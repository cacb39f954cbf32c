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

void reset_system_messages();  // tests
