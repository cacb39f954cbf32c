// Owner-drawn popup menus: every context and drop-down menu of the program
// is built fresh, measured and painted here (gradient icon column, rounded
// highlight, bold default item, amber check boxes, own submenu arrow),
// tracked modally and destroyed; the chosen command comes back.
#pragma once

#include <windows.h>

#include "ui/menu_records.h"

HMENU create_popup_menu();
// icon: below 100 a menu_icons cell, 100 + s a status_icons cell, -1 none.
// text: "Label\tShortcut". flags: MF_GRAYED, MF_CHECKED, MENU_FLAG_DEFAULT (0x1000).
void append_menu_item(HMENU menu, int command, int icon, const char* text, unsigned flags);
void append_menu_separator(HMENU menu);
// Returns the new submenu, to which the caller appends its items.
HMENU append_submenu(HMENU menu, int icon, const char* text, unsigned flags);
// Tracks the menu at screen point (x, y) for owner (the main window when
// null), destroys it and returns the chosen command, 0 when dismissed.
// align: 0 or TPM_BOTTOMALIGN for menus opened upwards from a button.
int track_popup_menu(HMENU menu, HWND owner, int x, int y, unsigned align);

// The measure and draw handling for a window that owns its menus itself
// (track_popup_menu installs it for its owner while it runs). True when the
// item was one of ours.
bool measure_popup_item(MEASUREITEMSTRUCT* item);
bool draw_popup_item(const DRAWITEMSTRUCT* item);
