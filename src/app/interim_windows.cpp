// Stand-ins for the windows that arrive with their own issues: the sign-in
// window, the contact list view, the add-contact dialog and the profile
// window. Each keeps zorvi.exe whole and quiet until then; delete a group
// when its real window lands (the linker names any group that was
// forgotten).
#include <windows.h>

#include "app/link_seam.h"
#include "contacts/contact_list_seam.h"
#include "mainwindow/main_window.h"
#include "signin/signin_window_seam.h"

// ---- Sign-in window: its message goes under the main window's status.
void show_sign_in(const char* message) {
  set_main_window_notice(message);
  show_main_window(true);
}
void close_sign_in() { set_main_window_notice(""); }
bool sign_in_window_exists() { return false; }

// ---- The contact list view.
void update_list_scroll() {}
void repaint_list() {}

// ---- The add-contact dialog and the profile window.
void link_open_add_contact(int32_t uin) {}
void link_open_profile(int32_t uin) {}
