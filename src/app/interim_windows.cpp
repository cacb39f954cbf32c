// Stand-ins for the windows that arrive with their own issues: the sign-in
// window, toasts, conversation windows, history views, the contact list
// view, the add-contact dialog and the profile window. Each keeps zorvi.exe
// whole and quiet until then; delete a group when its real window lands
// (the linker names any group that was forgotten).
#include <windows.h>

#include "app/link_seam.h"
#include "chat/conversation_window_seam.h"
#include "chat/history_view_seam.h"
#include "contacts/contact_list_seam.h"
#include "mainwindow/main_window.h"
#include "notify/toast_seam.h"
#include "signin/signin_window_seam.h"

// ---- Sign-in window: its message goes under the main window's status.
void show_sign_in(const char* message) {
  set_main_window_notice(message);
  show_main_window(true);
}
void close_sign_in() { set_main_window_notice(""); }
bool sign_in_window_exists() { return false; }

// ---- Toasts: the text goes under the main window's status.
void show_toast(const char* title, const char* text, int icon, int kind, int key) {
  set_main_window_notice(text);
}

// ---- Conversation windows: none is ever open.
MessageWindow* newest_message_window() { return nullptr; }
MessageWindow* create_message_window() { return nullptr; }
void add_conversation_tab(MessageWindow* window, Conversation* conversation) {}
int window_tab_count(MessageWindow* window) { return 0; }
Conversation* active_conversation(MessageWindow* window) { return nullptr; }
void activate_conversation_tab(MessageWindow* window, Conversation* conversation) {}
void bring_window_to_front(MessageWindow* window) {}
void show_window_quietly(MessageWindow* window) {}
void raise_window(MessageWindow* window) {}
bool is_foreground_window(MessageWindow* window) { return false; }
void flash_window(MessageWindow* window) {}
void start_shake(MessageWindow* window) {}
void layout_window(MessageWindow* window) {}
void update_window_title(MessageWindow* window) {}
void repaint_window(MessageWindow* window) {}
void relayout_all_windows() {}
void close_all_conversation_windows() {}
void start_offer_check(MessageWindow* window) {}

// ---- History views and the contact list view.
void refresh_history_view(void* view, bool to_bottom) {}
void update_list_scroll() {}
void repaint_list() {}

// ---- The add-contact dialog and the profile window.
void link_open_add_contact(int32_t uin) {}
void link_open_profile(int32_t uin) {}
